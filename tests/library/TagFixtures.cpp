#include "TagFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "Slowdown.h"
#include "TestSupport.h"

namespace fx {

// Highest byte first: 300 becomes 00 00 01 2C.
QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

// Seven bits go into each byte, leaving the top bit clear: 300 = 2 * 128 + 44 becomes 00 00 02 2C.
// Values of 2^28 and above lose their upper bits.
QByteArray synchSafe(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (21 - 7 * i)) & 0x7F);
    return bytes;
}

// The size counts the data only, not the 10 header bytes. The ID must have four characters.
QByteArray frame(const QByteArray& id, const QByteArray& data)
{
    return id + be32(quint32(data.size())) + QByteArray(2, '\0') + data;
}

// The version 2.2 form has a three-character ID, three size bytes and no flags, so the header is 6
// bytes.
QByteArray frame22(const QByteArray& id, const QByteArray& data)
{
    return id + be32(quint32(data.size())).mid(1) + data;
}

// The leading zero byte marks Latin-1 and counts towards the frame size.
QByteArray textFrame(const QByteArray& id, const QByteArray& text)
{
    return frame(id, QByteArray(1, '\0') + text);
}

// The caller encodes the size, plain or synch-safe, and it is not checked against the body.
QByteArray tag(int version, const QByteArray& sizeBytes, const QByteArray& body, int flags)
{
    return QByteArray("ID3") + char(version) + '\0' + char(flags) + sizeBytes + body;
}

// Here the size is plain and covers the whole tag, header included. With 20 bytes of frames and
// size 2048, 34 bytes are followed by 2014 zeros. A size that is too small cuts nothing.
QByteArray ownTag(const QByteArray& frames, quint32 size)
{
    QByteArray bytes = tag(3, be32(size), frames + QByteArray(4, '\0'));
    return bytes + QByteArray(int(size) - bytes.size(), '\0');
}

namespace {

// Longer text is cut, so a field has exactly the given size.
QByteArray padded(const QByteArray& text, int size, char pad)
{
    return text.left(size) + QByteArray(std::max<qsizetype>(0, size - text.size()), pad);
}

} // namespace

QByteArray trailer(const QByteArray& title, const QByteArray& artist, const QByteArray& album, const QByteArray& year,
    int track, int genre, char pad)
{
    // Adds up to 3 + 3 * 30 + 4 + 29 + 2 = 128 bytes, with the track at offset 126 and the genre
    // at 127.
    QByteArray bytes = "TAG" + padded(title, 30, pad) + padded(artist, 30, pad) + padded(album, 30, pad)
        + padded(year, 4, pad) + QByteArray(29, '\0');
    bytes.append(char(track)).append(char(genre));
    return bytes;
}

QByteArray wavBlock(const QByteArray& title, const QByteArray& artist, const QByteArray& album, const QByteArray& year,
    int track, int genre)
{
    // Has no comment field, so it is 99 bytes long, and padding is blanks.
    QByteArray bytes
        = "TAG" + padded(title, 30, ' ') + padded(artist, 30, ' ') + padded(album, 30, ' ') + padded(year, 4, ' ');
    bytes.append(char(track)).append(char(genre));
    return bytes;
}

QByteArray audio(int count)
{
    QByteArray bytes;
    // Blocks of 417 bytes, the last one cut: 1000 bytes take three blocks.
    while (bytes.size() < count)
        bytes += QByteArray("\xFF\xFB\x90\x64") + QByteArray(413, '\x55');
    return bytes.left(count);
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString makeMp3(const QTemporaryDir& dir, const QString& name, double seconds)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QString path = dir.filePath(name);
    const int rc = testsupport::runProgram(ffmpeg,
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), QStringLiteral("-c:a"),
            QStringLiteral("libmp3lame"), QStringLiteral("-id3v2_version"), QStringLiteral("0"),
            QStringLiteral("-write_xing"), QStringLiteral("0"), path});
    return rc == 0 && QFileInfo(path).size() > 0 ? path : QString();
}

QString ffprobeTitle(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("format_tags=title"), QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path});
    // Failure comes back as a text, so it cannot pass for a missing title.
    if (!probe.waitForFinished(60000 * testsupport::slowdown()))
        return QStringLiteral("(ffprobe did not finish)");
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

QString corpusDir()
{
    // An empty variable counts as unset. A set one is final, even if it names no directory.
    const QString corpus = qEnvironmentVariableIsEmpty("ORVALEN_CORPUS_DIR")
        ? testsupport::sourceDir() + QStringLiteral("/../shared/corpus")
        : qEnvironmentVariable("ORVALEN_CORPUS_DIR");
    return QFileInfo(corpus).isDir() ? corpus : QString();
}

int python(const QString& script, const QStringList& args, QByteArray* out)
{
    // With -c, the arguments start at sys.argv[1].
    return testsupport::runProgram(
        QStringLiteral("/usr/bin/python3"), QStringList {QStringLiteral("-c"), script} + args, out);
}

bool hasMutagen()
{
    // Static, so Python is started for this at most once per run.
    static const bool available
        = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) && python(QStringLiteral("import mutagen"), {}) == 0;
    return available;
}

} // namespace fx
