#include "TagDisplay.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "Mp3TagReader.h"
#include "services/CommonTables.h"

namespace TagDisplay {

namespace {

// The ID3v1 trailer and the WAV title block share their first 97 bytes: "TAG", title, artist,
// album (30 bytes each), year (4 bytes). Offsets from 0.
constexpr qint64 kTrailerSize = 128;
constexpr qint64 kWavBlockSize = 99;
constexpr int kTitleAt = 3;
constexpr int kArtistAt = 33;
constexpr int kAlbumAt = 63;
constexpr int kYearAt = 93;
constexpr int kTextSize = 30;
constexpr int kYearSize = 4;
constexpr int kTrailerTrackAt = 126;
constexpr int kTrailerGenreAt = 127;
constexpr int kWavTrackAt = 97;
constexpr int kWavGenreAt = 98;
constexpr int kLastTrack = 31;
constexpr int kLastGenre = 125;
// Years up to this one in a trailer, block or head frame count as missing.
constexpr qint64 kNoYearBefore = 1901;

constexpr qint64 kMp3HeadSize = 1028;
constexpr int kHeadTextLength = 30;
constexpr int kHeadYearLength = 4;
constexpr int kHeadTrackLength = 5;
constexpr int kHeadGenreLength = 20;
// Entries of the frame identifier table.
constexpr int kTit2 = 1;
constexpr int kTpe1 = 2;
constexpr int kTalb = 3;
constexpr int kTrck = 4;
constexpr int kTyer = 5;
constexpr int kTcon = 6;

constexpr qint64 kMidiHeadSize = 512;
constexpr int kMidiEventLimit = 5;
constexpr quint8 kMetaEvent = 0xFF;
constexpr quint8 kTextEvent = 0x01;
constexpr quint8 kNameEvent = 0x03;

constexpr qint64 kWmaTitleAt = 64;
// Where a descriptor's value starts after its searched name: the name's last high byte, its
// two-byte terminator, the value type and the value length.
constexpr qint64 kWmaValueAfterName = 7;
const QByteArray kAsfHeaderGuid = QByteArrayLiteral("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C");
const QByteArray kWmaStringEnd(3, '\0');

// Up to `count` bytes at `offset`; an empty result when the read fails.
std::optional<QByteArray> readAt(QFile& file, qint64 offset, qint64 count)
{
    if (!file.seek(offset))
        return std::nullopt;
    QByteArray bytes = file.read(count);
    if (bytes.size() != count)
        return std::nullopt;
    return bytes;
}

QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

QString trimTrailingBlanks(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    return text.left(end);
}

QString trimLeadingBlanks(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == u' ')
        ++start;
    return text.mid(start);
}

// A block's text field: trailing blanks removed, then only the printable characters kept.
QString blockField(const QByteArray& block, int at, int size)
{
    QString text = trimTrailingBlanks(latin1(block.mid(at, size)));
    return CommonRoutines::KeepPrintableChars(text);
}

QString headFrame(const QString& head, int entry, int maxLength)
{
    QString frameId = CommonRoutines::Id3FrameIds.value(entry);
    return CommonRoutines::ParseTrackText(head, frameId, maxLength);
}

QString genreName(int number)
{
    return CommonRoutines::GenreNames.value(number);
}

// The track number of a text: the part before its first "/".
qint64 trackNumber(const QString& text)
{
    const qsizetype slash = text.indexOf(u'/');
    return LeadingNumber(slash >= 0 ? text.left(slash) : text);
}

// Labels from the tag object alone: no trailer, or the file could not be read.
PanelTexts fromTagObject(const Mp3TagReader& reader, const QString& head)
{
    PanelTexts t;
    t.title = reader.Title();
    t.author = reader.Artist();
    t.album = reader.Album();
    t.year = YearText(reader.Year());
    const qint64 track = LeadingNumber(reader.Track());
    t.track = track > 0 ? TrackText(track) : QString();
    const int genre = reader.Genre();
    t.category = genre >= 0 && genre <= kLastGenre
        ? genreName(genre)
        : genreName(CommonRoutines::GetGenreName(headFrame(head, kTcon, kHeadGenreLength)));
    return t;
}

PanelTexts fromTrailer(const QByteArray& trailer, const QString& head, const Mp3TagReader& reader)
{
    PanelTexts t;
    auto text = [&](int at, int headEntry, const QString& fromTag) {
        const QString field = blockField(trailer, at, kTextSize);
        if (!field.isEmpty())
            return field;
        const QString frame = headFrame(head, headEntry, kHeadTextLength);
        return frame.isEmpty() ? fromTag : frame;
    };
    t.title = text(kTitleAt, kTit2, reader.Title());
    t.author = text(kArtistAt, kTpe1, reader.Artist());
    t.album = text(kAlbumAt, kTalb, reader.Album());

    QString year = blockField(trailer, kYearAt, kYearSize);
    if (LeadingNumber(year) < kNoYearBefore) {
        year = headFrame(head, kTyer, kHeadYearLength);
        if (LeadingNumber(year) < kNoYearBefore)
            year = reader.Year();
    }
    t.year = YearText(year);

    qint64 track = quint8(trailer.at(kTrailerTrackAt));
    if (track < 1 || track > kLastTrack) {
        track = trackNumber(headFrame(head, kTrck, kHeadTrackLength));
        if (track <= 0)
            track = LeadingNumber(reader.Track());
    }
    t.track = track > 0 ? TrackText(track) : QString();

    const int genre = quint8(trailer.at(kTrailerGenreAt));
    if (genre <= kLastGenre)
        t.category = genreName(genre);
    else if (reader.Genre() >= 0 && reader.Genre() <= kLastGenre)
        t.category = genreName(reader.Genre());
    else
        t.category = genreName(CommonRoutines::GetGenreName(headFrame(head, kTcon, kHeadGenreLength)));

    // The year is shown on the album line.
    if (!t.year->isEmpty() && *t.year != QLatin1String("Unknown")) {
        if (t.album->isEmpty())
            t.album = QStringLiteral("Unknown");
        if (!t.album->contains(*t.year))
            *t.album += QStringLiteral("  (") + *t.year + QLatin1Char(')');
    }
    return t;
}

// The bytes of a descriptor name as the header stores it: UTF-16LE without the zero byte after
// its last character.
QByteArray wideName(const char* name)
{
    QByteArray bytes;
    for (const char* c = name; *c; ++c)
        bytes.append(*c).append('\0');
    bytes.chop(1);
    return bytes;
}

// Where the value of a named descriptor starts; -1 when the name or its value is not there.
qsizetype descriptorValue(const QByteArray& header, const char* name)
{
    const QByteArray searched = wideName(name);
    const qsizetype at = header.indexOf(searched);
    if (at < 0)
        return -1;
    const qsizetype start = at + searched.size() + kWmaValueAfterName;
    return start < header.size() ? start : -1;
}

// The readable text of a named descriptor's text value; empty when there is none.
QString descriptorText(const QByteArray& header, const char* name)
{
    const qsizetype start = descriptorValue(header, name);
    if (start < 0)
        return {};
    const qsizetype end = header.indexOf(kWmaStringEnd, start);
    if (end < 0)
        return {};
    return ReadAsfField(header.mid(start, end - start));
}

// The part of a WMA file its strings can lie in: the header object when the file starts with
// one, never more than the limit; whatever could be read when the read fails.
QByteArray readWmaHeader(QFile& file)
{
    qint64 limit = std::min(kWmaHeaderLimit, file.size());
    QByteArray header = file.read(24);
    if (header.size() == 24 && header.startsWith(kAsfHeaderGuid)) {
        quint64 declared = 0;
        for (int i = 23; i >= 16; --i)
            declared = (declared << 8) | quint8(header.at(i));
        limit = qint64(std::min<quint64>(declared, quint64(limit)));
    }
    if (limit > header.size())
        header += file.read(limit - header.size());
    return header;
}

} // namespace

bool openRegularFile(QFile& file)
{
    return QFileInfo(file.fileName()).isFile() && file.open(QIODevice::ReadOnly);
}

QString ReadAsfField(const QByteArray& bytes)
{
    QString kept;
    kept.reserve(bytes.size() / 2 + 1);
    for (char c : bytes) {
        const quint8 b = quint8(c);
        if (b >= 32 && b <= 125)
            kept.append(QLatin1Char(c));
    }
    return kept;
}

QString TrackText(qint64 number)
{
    return QStringLiteral("Track ") + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

qint64 LeadingNumber(const QString& text)
{
    // More digits than this cannot be a year or a track; they are not taken, so nothing overflows.
    constexpr int kMostDigits = 18;
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    qint64 value = 0;
    for (int digits = 0; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128 && digits < kMostDigits;
         ++i, ++digits)
        value = value * 10 + (text.at(i).unicode() - u'0');
    return value;
}

QString YearText(const QString& text)
{
    const qint64 value = LeadingNumber(text);
    return value == 0 ? QString() : QString::number(value);
}

PanelTexts ReadMp3(const QString& path, Mp3TagReader& reader)
{
    reader.setMP3File(path);
    QFile file(path);
    if (!openRegularFile(file))
        return fromTagObject(reader, QString());
    const qint64 size = file.size();
    if (size < kTrailerSize)
        return {};
    const std::optional<QByteArray> trailer = readAt(file, size - kTrailerSize, kTrailerSize);
    const std::optional<QByteArray> head = readAt(file, 0, std::min(size, kMp3HeadSize));
    file.close();
    if (!trailer || !head)
        return fromTagObject(reader, head ? latin1(*head) : QString());
    if (trailer->left(3).toUpper() != "TAG")
        return fromTagObject(reader, latin1(*head));
    return fromTrailer(*trailer, latin1(*head), reader);
}

PanelTexts ReadWma(const QString& path)
{
    PanelTexts t;
    QFile file(path);
    if (!openRegularFile(file))
        return t;
    const QByteArray header = readWmaHeader(file);
    file.close();

    const qsizetype titleEnd = header.indexOf(kWmaStringEnd, kWmaTitleAt);
    if (titleEnd >= 0) {
        if (const QString title = ReadAsfField(header.mid(kWmaTitleAt, titleEnd - kWmaTitleAt)); !title.isEmpty())
            t.title = title;
        const qsizetype authorAt = titleEnd + 3;
        const qsizetype authorEnd = header.indexOf(kWmaStringEnd, authorAt);
        if (authorEnd >= 0) {
            if (const QString author = ReadAsfField(header.mid(authorAt, authorEnd - authorAt)); !author.isEmpty())
                t.author = author;
        }
    }
    if (const QString album = descriptorText(header, "WM/AlbumTitle"); !album.isEmpty())
        t.album = album;
    if (const QString year = descriptorText(header, "WM/Year"); !year.isEmpty())
        t.year = YearText(year);
    if (const QString genre = descriptorText(header, "WM/Genre"); !genre.isEmpty())
        t.category = genre.left(1).toUpper() + genre.mid(1).toLower();
    if (const qsizetype at = descriptorValue(header, "WM/TrackNumber"); at >= 0) {
        const int track = quint8(header.at(at));
        if (track >= 1 && track <= kLastTrack)
            t.track = TrackText(track);
    }
    return t;
}

PanelTexts ReadMidi(const QString& path)
{
    PanelTexts t;
    QFile file(path);
    if (!openRegularFile(file))
        return t;
    const QByteArray head = file.read(kMidiHeadSize);
    file.close();

    QString title, author, laterText;
    bool nameSeen = false, textSeen = false;
    int events = 0;
    int length = 0; // the length byte last read stays when the block ends before the next one
    for (qsizetype i = 0; i + 1 < head.size() && events < kMidiEventLimit; ++i) {
        if (i + 2 < head.size())
            length = quint8(head.at(i + 2));
        if (quint8(head.at(i)) != kMetaEvent)
            continue;
        const quint8 kind = quint8(head.at(i + 1));
        if (kind != kTextEvent && kind != kNameEvent)
            continue;
        const QString text = latin1(head.mid(i + 3, length));
        if (kind == kTextEvent) {
            if (!textSeen)
                author = trimLeadingBlanks(text);
            else
                laterText = text;
            textSeen = true;
        } else if (!nameSeen) {
            title = text;
            nameSeen = true;
        }
        ++events;
    }
    if (!title.isEmpty())
        t.title = title;
    else if (!laterText.isEmpty())
        t.title = laterText;
    if (!author.isEmpty())
        t.author = author;
    return t;
}

PanelTexts ReadWav(const QString& path)
{
    PanelTexts t;
    QFile file(path);
    if (!openRegularFile(file))
        return t;
    const qint64 size = file.size();
    if (size < kWavBlockSize)
        return t;
    const std::optional<QByteArray> block = readAt(file, size - kWavBlockSize, kWavBlockSize);
    file.close();
    if (!block || block->left(3).toUpper() != "TAG")
        return t;
    // The title is only cut at its padding; the other fields also lose unprintable characters.
    if (const QString title = trimTrailingBlanks(latin1(block->mid(kTitleAt, kTextSize))); !title.isEmpty())
        t.title = title;
    if (const QString artist = blockField(*block, kArtistAt, kTextSize); !artist.isEmpty())
        t.author = artist;
    if (const QString album = blockField(*block, kAlbumAt, kTextSize); !album.isEmpty())
        t.album = album;
    if (const qint64 year = LeadingNumber(blockField(*block, kYearAt, kYearSize)); year >= kNoYearBefore)
        t.year = QString::number(year);
    if (const int track = quint8(block->at(kWavTrackAt)); track >= 1 && track <= kLastTrack)
        t.track = TrackText(track);
    if (const int genre = quint8(block->at(kWavGenreAt)); genre <= kLastGenre)
        t.category = genreName(genre);
    return t;
}

} // namespace TagDisplay
