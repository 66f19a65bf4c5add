#include "PlayerText.h"

#include <QFile>

#include "TagDisplay.h"
#include "services/CommonPaths.h"

namespace PlayerText {

namespace {

// Bytes read from the file at a time.
constexpr qint64 kReadChunk = 64 * 1024;

// Two characters that read as a number: blanks around, an optional sign, digits with at most
// one decimal point.
bool isNumberText(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == u'+' || t.at(i) == u'-'))
        ++i;
    bool digit = false, point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c == u'.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

// A lyric line starts with [mm:ss] or [mm:ss.xx]; the hundredths are not looked at.
bool startsWithTimeStamp(const QString& line)
{
    if (line.size() < 7 || line.at(0) != u'[' || line.at(3) != u':')
        return false;
    if (!isNumberText(line.mid(1, 2)) || !isNumberText(line.mid(4, 2)))
        return false;
    return (line.at(6) == u'.' && line.size() >= 10 && line.at(9) == u']') || line.at(6) == u']';
}

// A lyric line as the table takes it: only the characters of codes 32 to 125 (no control
// characters, no "~", nothing above 127, so no byte-order mark either).
QString lyricChars(const QByteArray& raw)
{
    QString kept;
    kept.reserve(raw.size());
    for (char c : raw) {
        const quint8 b = quint8(c);
        if (b >= 32 && b <= 125)
            kept.append(QLatin1Char(c));
    }
    return kept;
}

QString trimLeadingBlanks(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    return text.mid(i);
}

// Takes the first stamp of `line` and its text into the table; returns the rest of the line
// from the next stamp on (empty when there is none).
QString takeFirstStamp(const QString& line, LyricTable& table)
{
    const QString key = line.mid(1, 5);
    const QString rest = line.mid(line.indexOf(u']') + 1);
    const qsizetype next = rest.indexOf(u'[');
    table.keys.append(key);
    table.texts.append(trimLeadingBlanks(next >= 0 ? rest.left(next) : rest));
    return next >= 0 ? rest.mid(next) : QString();
}

} // namespace

QString FormatTime(qint64 seconds)
{
    qint64 minutes = seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
    const qint64 secs = seconds - minutes * 60;
    if (minutes < 60)
        return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
    const qint64 hours = minutes / 60;
    minutes -= hours * 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(secs, 2, 10, QLatin1Char('0'));
}

QString LyricsFileFor(const QString& mediaFile)
{
    return CommonRoutines::GetFilePath(mediaFile) + QLatin1Char('/') + CommonRoutines::GetFileTitle(mediaFile)
        + QStringLiteral(".lrc");
}

LyricTable ReadLyrics(QIODevice& device)
{
    LyricTable table;
    QByteArray line;
    // Takes one whole line into the table: its stamps one after the other, until a part of it
    // does not start with one.
    auto takeLine = [&] {
        QString rest = lyricChars(line);
        while (!rest.isEmpty() && startsWithTimeStamp(rest)) {
            if (table.keys.size() >= kMaxLyrics) {
                table.complete = false;
                return;
            }
            rest = takeFirstStamp(rest, table);
        }
    };
    while (table.complete && !device.atEnd()) {
        const QByteArray chunk = device.read(kReadChunk);
        if (chunk.isEmpty()) {
            // A device at its end reads nothing too; only a read that failed spoils the table.
            if (auto* file = qobject_cast<QFileDevice*>(&device))
                table.complete = file->error() == QFileDevice::NoError;
            break;
        }
        for (char c : chunk) {
            if (c == '\r' || c == '\n') {
                takeLine();
                line.clear();
                if (!table.complete)
                    break;
            } else if (line.size() < kMaxLyricLine) {
                line.append(c);
            }
        }
    }
    if (table.complete && !line.isEmpty())
        takeLine();
    return table;
}

LyricTable ReadLyricsFile(const QString& lyricsFile)
{
    QFile file(lyricsFile);
    if (!TagDisplay::openRegularFile(file)) {
        LyricTable none;
        none.complete = false;
        return none;
    }
    return ReadLyrics(file);
}

} // namespace PlayerText
