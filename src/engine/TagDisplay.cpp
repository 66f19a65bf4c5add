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
// Years up to this one in a trailer or block count as missing.
constexpr qint64 kNoYearBefore = 1901;

constexpr qint64 kMidiHeadSize = 512;
constexpr int kMidiEventLimit = 5;
constexpr quint8 kMetaEvent = 0xFF;
constexpr quint8 kTextEvent = 0x01;
constexpr quint8 kNameEvent = 0x03;

const QByteArray kAsfHeaderGuid = QByteArrayLiteral("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C");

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

// The text without control characters: those of ASCII, DEL and the C1 range, which Latin-1 bytes
// 128-159 stand for; the letters of Latin-1 (160-255) stay.
QString withoutControls(QString text)
{
    text.removeIf([](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0); });
    return text;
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

QString blockField(const QByteArray& block, int at, int size)
{
    return BlockText(block, at, size);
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

// The genre named by the tag object, or "Other".
QString readerGenre(const Mp3TagReader& reader)
{
    const int genre = reader.Genre();
    return genreName(genre >= 0 && genre <= kLastGenre ? genre : CommonRoutines::OtherGenre);
}

// Labels from the tag object alone: no trailer, or the file could not be read.
PanelTexts fromTagObject(const Mp3TagReader& reader)
{
    PanelTexts t;
    t.title = reader.Title();
    t.author = reader.Artist();
    t.album = reader.Album();
    t.year = YearText(reader.Year());
    const qint64 track = LeadingNumber(reader.Track());
    t.track = track > 0 ? TrackText(track) : QString();
    t.category = readerGenre(reader);
    return t;
}

// The tag object's decoded ID3v2 frames, and the trailer's fields where the tag has no value.
// The raw bytes of the file's head would show an encoding byte, a byte-order mark or UTF-16 zero
// bytes as letters; the trailer holds at most 30 characters of a text and only its printable
// ASCII ones survive reading it, so it does not hide the tag's full texts.
PanelTexts fromTrailer(const QByteArray& trailer, const Mp3TagReader& reader)
{
    PanelTexts t;
    auto text = [&](int at, const QString& fromTag) {
        return fromTag.isEmpty() ? blockField(trailer, at, kTextSize) : fromTag;
    };
    t.title = text(kTitleAt, reader.Title());
    t.author = text(kArtistAt, reader.Artist());
    t.album = text(kAlbumAt, reader.Album());

    QString year = reader.Year();
    if (LeadingNumber(year) < kNoYearBefore) {
        const QString fromTrailer = blockField(trailer, kYearAt, kYearSize);
        if (LeadingNumber(fromTrailer) >= kNoYearBefore)
            year = fromTrailer;
    }
    t.year = YearText(year);

    qint64 track = trackNumber(reader.Track());
    if (track <= 0) {
        const int fromTrailer = quint8(trailer.at(kTrailerTrackAt));
        track = fromTrailer >= 1 && fromTrailer <= kLastTrack ? fromTrailer : 0;
    }
    t.track = track > 0 ? TrackText(track) : QString();

    const int genre = quint8(trailer.at(kTrailerGenreAt));
    if (reader.Genre() >= 0 && reader.Genre() <= kLastGenre)
        t.category = genreName(reader.Genre());
    else
        t.category = genre <= kLastGenre ? genreName(genre) : readerGenre(reader);

    // The year is shown on the album line.
    if (!t.year->isEmpty() && *t.year != QLatin1String("Unknown")) {
        if (t.album->isEmpty())
            t.album = QStringLiteral("Unknown");
        if (!t.album->contains(*t.year))
            *t.album += QStringLiteral("  (") + *t.year + QLatin1Char(')');
    }
    return t;
}

quint64 littleEndian(const QByteArray& bytes, qsizetype at, int count)
{
    quint64 value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

// A UTF-16LE string of the header, up to its terminator, without control characters.
QString asfString(const QByteArray& bytes, qsizetype at, qsizetype length)
{
    QString text;
    text.reserve(length / 2);
    for (qsizetype i = at; i + 1 < at + length; i += 2) {
        const char16_t unit = char16_t(quint8(bytes.at(i)) | quint8(bytes.at(i + 1)) << 8);
        if (unit == 0)
            break;
        if (unit >= 0x20 && unit != 0x7F)
            text.append(QChar(unit));
    }
    return text;
}

// The text of an extended descriptor's value: a string as it is, a number in decimal.
QString descriptorValue(const QByteArray& bytes, qsizetype at, qsizetype length, int type)
{
    switch (type) {
    case 0: // Unicode string
        return asfString(bytes, at, length);
    case 3: // DWORD
        return length >= 4 ? QString::number(littleEndian(bytes, at, 4)) : QString();
    case 4: // QWORD
        return length >= 8 ? QString::number(littleEndian(bytes, at, 8)) : QString();
    case 5: // WORD
        return length >= 2 ? QString::number(littleEndian(bytes, at, 2)) : QString();
    default: // byte arrays and flags name nothing shown
        return {};
    }
}

void readContentDescription(const QByteArray& bytes, qsizetype at, qsizetype end, AsfTags& tags)
{
    constexpr qsizetype kLengths = 10;
    if (end - at < kLengths)
        return;
    const qsizetype titleLength = qsizetype(littleEndian(bytes, at, 2));
    const qsizetype authorLength = qsizetype(littleEndian(bytes, at + 2, 2));
    const qsizetype titleAt = at + kLengths;
    if (titleAt + titleLength > end)
        return;
    tags.title = asfString(bytes, titleAt, titleLength);
    if (titleAt + titleLength + authorLength <= end)
        tags.author = asfString(bytes, titleAt + titleLength, authorLength);
}

void readExtendedDescription(const QByteArray& bytes, qsizetype at, qsizetype end, AsfTags& tags)
{
    if (end - at < 2)
        return;
    const int count = int(littleEndian(bytes, at, 2));
    qsizetype pos = at + 2;
    for (int n = 0; n < count && pos + 2 <= end; ++n) {
        const qsizetype nameLength = qsizetype(littleEndian(bytes, pos, 2));
        const qsizetype nameAt = pos + 2;
        if (nameAt + nameLength + 4 > end)
            return;
        const QString name = asfString(bytes, nameAt, nameLength);
        const int type = int(littleEndian(bytes, nameAt + nameLength, 2));
        const qsizetype valueLength = qsizetype(littleEndian(bytes, nameAt + nameLength + 2, 2));
        const qsizetype valueAt = nameAt + nameLength + 4;
        if (valueAt + valueLength > end)
            return;
        QString* field = nullptr;
        if (name == u"WM/AlbumTitle")
            field = &tags.album;
        else if (name == u"WM/Year")
            field = &tags.year;
        else if (name == u"WM/Genre")
            field = &tags.genre;
        else if (name == u"WM/TrackNumber")
            field = &tags.track;
        if (field && field->isEmpty())
            *field = descriptorValue(bytes, valueAt, valueLength, type);
        pos = valueAt + valueLength;
    }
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

QString BlockText(const QByteArray& block, int at, int size)
{
    QByteArray bytes = block.mid(at, size);
    if (const qsizetype end = bytes.indexOf('\0'); end >= 0)
        bytes.truncate(end);
    return trimTrailingBlanks(withoutControls(latin1(bytes)));
}

QString MidiEventText(const QByteArray& bytes)
{
    // A text event may hold several lines, or a C string with its terminator: its first line is
    // the field, as a tag's text ends at its terminator.
    qsizetype end = bytes.size();
    for (char stop : {'\0', '\r', '\n'}) {
        if (const qsizetype at = bytes.indexOf(stop); at >= 0)
            end = std::min(end, at);
    }
    return withoutControls(latin1(bytes.left(end)));
}

AsfTags ReadAsfTags(const QByteArray& header)
{
    static const QByteArray contentDescription
        = QByteArrayLiteral("\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C");
    static const QByteArray extendedDescription
        = QByteArrayLiteral("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50");
    constexpr qsizetype kHeaderObjectSize = 30;
    constexpr qsizetype kObjectHeaderSize = 24;
    AsfTags tags;
    if (header.size() < kHeaderObjectSize || !header.startsWith(kAsfHeaderGuid))
        return tags;
    const qsizetype end = qsizetype(std::min<quint64>(littleEndian(header, 16, 8), quint64(header.size())));
    const quint64 objects = littleEndian(header, 24, 4);
    qsizetype at = kHeaderObjectSize;
    for (quint64 n = 0; n < objects && at + kObjectHeaderSize <= end; ++n) {
        const quint64 size = littleEndian(header, at + 16, 8);
        if (size < quint64(kObjectHeaderSize) || size > quint64(end - at))
            break;
        const QByteArray guid = header.mid(at, 16);
        const qsizetype objectEnd = at + qsizetype(size);
        if (guid == contentDescription)
            readContentDescription(header, at + kObjectHeaderSize, objectEnd, tags);
        else if (guid == extendedDescription)
            readExtendedDescription(header, at + kObjectHeaderSize, objectEnd, tags);
        at = objectEnd;
    }
    return tags;
}

std::optional<AsfTags> ReadAsfFile(const QString& path)
{
    QFile file(path);
    if (!openRegularFile(file))
        return std::nullopt;
    return ReadAsfTags(readWmaHeader(file));
}

bool openRegularFile(QFile& file)
{
    return QFileInfo(file.fileName()).isFile() && file.open(QIODevice::ReadOnly);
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
        return fromTagObject(reader);
    const qint64 size = file.size();
    if (size < kTrailerSize)
        return {};
    const std::optional<QByteArray> trailer = readAt(file, size - kTrailerSize, kTrailerSize);
    file.close();
    if (!trailer || trailer->left(3).toUpper() != "TAG")
        return fromTagObject(reader);
    return fromTrailer(*trailer, reader);
}

PanelTexts ReadWma(const QString& path)
{
    // Only what the header's description objects hold is shown; a file without them shows no
    // text rather than bytes of other objects.
    PanelTexts t;
    const AsfTags tags = ReadAsfFile(path).value_or(AsfTags {});
    if (!tags.title.isEmpty())
        t.title = tags.title;
    if (!tags.author.isEmpty())
        t.author = tags.author;
    if (!tags.album.isEmpty())
        t.album = tags.album;
    if (!tags.year.isEmpty())
        t.year = YearText(tags.year);
    if (!tags.genre.isEmpty())
        t.category = tags.genre.left(1).toUpper() + tags.genre.mid(1).toLower();
    if (const qint64 track = LeadingNumber(tags.track); track >= 1 && track <= kLastTrack)
        t.track = TrackText(track);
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
        const QString text = MidiEventText(head.mid(i + 3, length));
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
    if (const QString title = blockField(*block, kTitleAt, kTextSize); !title.isEmpty())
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
