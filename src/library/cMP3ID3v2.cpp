#include "cMP3ID3v2.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include "TagFileIo.h"
#include "services/CommonTables.h"

namespace {

constexpr qint64 kChunkSize = 4096;
// Chunks overlap by three bytes so that an "ID3" split between two chunks is still found.
constexpr qint64 kChunkStep = kChunkSize - 3;
constexpr qint64 kHeaderSize = 10;
constexpr qint64 kV22FrameHeaderSize = 6;
constexpr qint64 kFrameHeaderSize = 10;
// Tags grow in steps of this many bytes: whole blocks of the file systems in use, which they
// can insert at a file's start without moving its bytes.
constexpr qint64 kGrowthStep = 4096;
// The tags of earlier versions of this program were padded to a multiple of this many bytes.
constexpr qint64 kOwnLayoutStep = 2048;
// A tag that grows keeps at least this much padding, so that the next edits fit in place.
constexpr qint64 kMinPadding = 1024;
constexpr qint64 kMaxPadding = 64 * 1024;
constexpr int kTerminatorSize = 4;
constexpr quint8 kWrittenVersion = 3;
// The largest number four synch-safe bytes hold.
constexpr qint64 kMaxSynchSafe = (qint64(1) << 28) - 1;

const QByteArray kTagMarker = QByteArrayLiteral("ID3");
const QByteArray kMpegFrameStart = QByteArrayLiteral("\xFF\xFB");

QString executableName()
{
    if (QCoreApplication::instance()) {
        QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("orvalen");
}

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    quint32 value = 0;
    for (qsizetype i = at; i < at + 4; ++i)
        value = (value << 8) | (i < bytes.size() ? quint8(bytes.at(i)) : 0u);
    return value;
}

void putBigEndian32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

// The standard's synch-safe form: seven bits in each of four bytes, the top bit clear.
void putSynchSafe(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (21 - 7 * i)) & 0x7F);
}

quint32 synchSafe(const QByteArray& bytes, qsizetype at)
{
    quint32 value = 0;
    for (qsizetype i = at; i < at + 4; ++i)
        value = (value << 7) | (quint8(bytes.at(i)) & 0x7F);
    return value;
}

bool isSynchSafe(const QByteArray& bytes, qsizetype at)
{
    for (qsizetype i = at; i < at + 4; ++i) {
        if (quint8(bytes.at(i)) & 0x80)
            return false;
    }
    return true;
}

bool allZero(const QByteArray& bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c == 0; });
}

TagError openError(const QFile& file)
{
    const QFileInfo info(file.fileName());
    if (!info.exists())
        return TagError(TagError::FileNotFound, QStringLiteral("File not found"));
    if (file.error() == QFileDevice::PermissionsError)
        return TagError(TagError::PermissionDenied, QStringLiteral("Permission denied"));
    return TagError(TagError::PathAccessError, file.errorString());
}

TagError openError(int systemError)
{
    switch (systemError) {
    case ENOENT:
    case ENOTDIR:
        return TagError(TagError::FileNotFound, QStringLiteral("File not found"));
    case EACCES:
    case EPERM:
        return TagError(TagError::PermissionDenied, QStringLiteral("Permission denied"));
    default:
        return TagError(TagError::PathAccessError, QString::fromLocal8Bit(std::strerror(systemError)));
    }
}

TagError notFound(const QString& what)
{
    return TagError(TagError::InvalidCall, QStringLiteral("%1 is not in the tag").arg(what));
}

QString stripNuls(QString text)
{
    text.remove(QChar(0));
    return text;
}

// Reads up to `count` bytes of the file at a 0-based offset: the reader's window or the writer's
// open file.
using ReadBytes = std::function<QByteArray(qint64 offset, qint64 count)>;

// Whether the bytes start what may follow a tag: MPEG audio (a frame sync), another tag, an
// ID3v1 trailer or the footer of a version 2.4 tag.
bool isStreamStart(const QByteArray& bytes)
{
    if (bytes.size() >= 2 && quint8(bytes.at(0)) == 0xFF && (quint8(bytes.at(1)) & 0xE0) == 0xE0)
        return true;
    const QByteArray three = bytes.left(3);
    return three == kTagMarker || three == "TAG" || three == "3DI";
}

bool zerosBetween(const ReadBytes& read, qint64 from, qint64 to)
{
    for (qint64 at = from; at < to; at += kChunkSize) {
        const qint64 count = std::min(kChunkSize, to - at);
        const QByteArray block = read(at, count);
        if (block.size() < count || !allZero(block))
            return false;
    }
    return true;
}

bool isFrameIdChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether a tag whose frames start at `bodyStart` can end at `end`: `AtStream` at the end of
// the file or where audio or another tag block starts; `AtFrames` where its frames (walked with
// the sizes their version gives them) end, or inside the zero padding behind them.
enum class EndFit { No, AtStream, AtFrames };

EndFit endFits(const ReadBytes& read, qint64 fileSize, int version, qint64 bodyStart, qint64 end)
{
    if (end < bodyStart || end > fileSize)
        return EndFit::No;
    if (end == fileSize || isStreamStart(read(end, 3)))
        return EndFit::AtStream;
    const bool v22 = version == 2;
    const qint64 idLength = v22 ? 3 : 4;
    const qint64 headerLength = v22 ? kV22FrameHeaderSize : kFrameHeaderSize;
    qint64 at = bodyStart;
    while (at < end) {
        const QByteArray header = read(at, std::min(headerLength, end - at));
        if (allZero(header.left(idLength)))
            break; // padding
        if (header.size() < headerLength || !std::all_of(header.cbegin(), header.cbegin() + idLength, isFrameIdChar))
            return EndFit::No;
        qint64 size = 0;
        if (v22)
            size = bigEndian32(QByteArray(1, '\0') + header.mid(3, 3), 0);
        else if (version == 4 && isSynchSafe(header, 4))
            size = synchSafe(header, 4);
        else
            size = bigEndian32(header, 4);
        at += headerLength + size;
    }
    return at <= end && zerosBetween(read, at, end) ? EndFit::AtFrames : EndFit::No;
}

// A tag at `tagStart` as this class writes it, `total` bytes long with its header: version 3
// without flags, a length that is a multiple of 2048, frames whose data start with
// the encoding byte 0, or with 1 and the byte-order mark FF FE of an edited text that needs
// UTF-16, a terminator of four zero bytes and zero padding up to its last byte.
bool isOwnLayout(const ReadBytes& read, const QByteArray& header, qint64 tagStart, qint64 total, qint64 fileSize)
{
    if (quint8(header.at(3)) != kWrittenVersion || header.at(4) != 0 || header.at(5) != 0 || total < kOwnLayoutStep
        || total % kOwnLayoutStep != 0 || tagStart + total > fileSize)
        return false;
    qint64 pos = kHeaderSize;
    for (;;) {
        const QByteArray frame = read(tagStart + pos, kFrameHeaderSize);
        if (frame.size() >= kTerminatorSize && allZero(frame.left(kTerminatorSize)) && pos + kTerminatorSize <= total)
            break;
        if (frame.size() < kFrameHeaderSize || frame.at(8) != 0 || frame.at(9) != 0)
            return false;
        const qint64 dataSize = bigEndian32(frame, 4);
        if (dataSize < 1 || pos + kFrameHeaderSize + dataSize + kTerminatorSize > total)
            return false;
        const QByteArray start = read(tagStart + pos + kFrameHeaderSize, 3);
        if (start.left(1) != QByteArray(1, '\0') && (dataSize < 3 || start != QByteArray("\x01\xFF\xFE", 3)))
            return false;
        pos += kFrameHeaderSize + dataSize;
    }
    return read(tagStart + total - 1, 1) == QByteArray(1, '\0');
}

// How the four size bytes of a tag header are read. Other programs write the standard's form: a
// synch-safe number that counts the tag after its 10-byte header. Earlier versions of this
// program wrote a plain number that counts the header too. A size with a byte that has its top
// bit set can only be the plain form. Otherwise the plain form is taken when only that reading
// ends the tag where the frames end, inside their padding or where something else begins (or
// gives a tag in this program's own layout); and where both do, when the plain one gives a tag
// in this program's own layout and the standard one ends inside it (not where audio or another
// block starts).
struct SizeReading {
    bool plain = false;
    // The frames may take up this many bytes after the header.
    qint64 frameLimit = 0;
    // The walk stops at this 0-based offset: the tag's end after the header and frames (footer
    // not included). For the plain form, the size itself, as the walk has always done.
    qint64 end = 0;
};

SizeReading readTagSize(const ReadBytes& read, qint64 fileSize, qint64 tagStart, const QByteArray& header)
{
    const int version = quint8(header.at(3));
    const quint32 plain = bigEndian32(header, 6);
    if (isSynchSafe(header, 6)) {
        const qint64 bodyStart = tagStart + kHeaderSize;
        const qint64 standard = synchSafe(header, 6);
        EndFit standardFit = endFits(read, fileSize, version, bodyStart, bodyStart + standard);
        // A tag of ours that was rewritten in place keeps old bytes behind its terminator.
        if (standardFit == EndFit::No && isOwnLayout(read, header, tagStart, kHeaderSize + standard, fileSize))
            standardFit = EndFit::AtFrames;
        const EndFit plainFit = endFits(read, fileSize, version, bodyStart, tagStart + plain);
        const bool plainOwn = isOwnLayout(read, header, tagStart, plain, fileSize);
        const bool plainForm = (standardFit == EndFit::No && (plainFit != EndFit::No || plainOwn))
            || (standardFit == EndFit::AtFrames && plainFit != EndFit::No && plainOwn);
        if (!plainForm)
            return {false, standard, bodyStart + standard};
    }
    // Read as a signed 32-bit value, so that a size with the top bit set admits no frame.
    const qint64 signedSize = qint32(plain);
    return {true, signedSize, signedSize};
}

// The size of a version 2.4 frame whose data start at `dataStart`. That version gives it in the
// synch-safe form, but some programs wrote it plain, as version 2.3 has it: the synch-safe
// reading is taken unless only the plain one is followed by another frame, padding or the tag's
// end. A size with a byte that has its top bit set is plain, read as a signed number.
qint64 v24FrameSize(const ReadBytes& read, qint64 dataStart, const QByteArray& frameHeader, qint64 tagEnd)
{
    const qint64 plain = qint32(bigEndian32(frameHeader, 4));
    if (!isSynchSafe(frameHeader, 4))
        return plain;
    const qint64 standard = synchSafe(frameHeader, 4);
    if (standard == plain)
        return plain;
    // What follows the frame for a size: another frame or the tag's end is best, padding next,
    // anything else fits not at all.
    auto fit = [&](qint64 size) {
        const qint64 after = dataStart + size;
        if (after >= tagEnd)
            return after == tagEnd ? 2 : 0;
        const QByteArray id = read(after, 4);
        if (id.size() < 4)
            return 0;
        if (allZero(id))
            return 1;
        return std::all_of(id.cbegin(), id.cend(), isFrameIdChar) ? 2 : 0;
    };
    return fit(standard) >= fit(plain) ? standard : plain;
}

// The text encodings a text frame names in its first byte.
constexpr quint8 kLatin1 = 0;
constexpr quint8 kUtf16 = 1;
constexpr quint8 kUtf16BigEndian = 2;
constexpr quint8 kUtf8 = 3;
constexpr quint8 kUnsynchronisedTag = 0x80;
constexpr quint8 kExtendedHeader = 0x40;
// Inflated frames larger than this are not decoded: no tag text is that long.
constexpr quint32 kMaxInflated = 16 * 1024 * 1024;

bool isWide(quint8 encoding)
{
    return encoding == kUtf16 || encoding == kUtf16BigEndian;
}

// Where the string starting at `from` ends: at its terminator (a zero byte, or a zero 16-bit
// unit for UTF-16), or at the end of the bytes.
qsizetype stringEnd(const QByteArray& bytes, qsizetype from, quint8 encoding)
{
    if (isWide(encoding)) {
        for (qsizetype i = from; i + 1 < bytes.size(); i += 2) {
            if (bytes.at(i) == 0 && bytes.at(i + 1) == 0)
                return i;
        }
        return bytes.size();
    }
    const qsizetype at = bytes.indexOf('\0', from);
    return at < 0 ? bytes.size() : at;
}

// The offset after the terminated string that starts at `from`.
qsizetype afterString(const QByteArray& bytes, qsizetype from, quint8 encoding)
{
    return std::min(bytes.size(), stringEnd(bytes, from, encoding) + (isWide(encoding) ? 2 : 1));
}

QString utf16(const QByteArray& bytes, qsizetype from, qsizetype to, bool bigEndian)
{
    QString text;
    text.reserve((to - from) / 2);
    for (qsizetype i = from; i + 1 < to; i += 2) {
        const quint8 first = quint8(bytes.at(i));
        const quint8 second = quint8(bytes.at(i + 1));
        text.append(QChar(bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first)));
    }
    return text;
}

// The string of `encoding` that starts at `from`, without its terminator and byte-order mark.
QString decodeString(const QByteArray& bytes, qsizetype from, quint8 encoding)
{
    const qsizetype end = stringEnd(bytes, from, encoding);
    QString text;
    switch (encoding) {
    case kUtf16: {
        // The byte-order mark says the order; without one the order of the common writers.
        const bool bigEndian = end - from >= 2 && quint8(bytes.at(from)) == 0xFE && quint8(bytes.at(from + 1)) == 0xFF;
        text = utf16(bytes, from, end, bigEndian);
        break;
    }
    case kUtf16BigEndian:
        text = utf16(bytes, from, end, true);
        break;
    case kUtf8:
        text = QString::fromUtf8(bytes.constData() + from, end - from);
        break;
    default:
        text = QString::fromLatin1(bytes.constData() + from, end - from);
        break;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// A value for display: no control characters (a line break in a title, or stray bytes).
QString withoutControls(QString text)
{
    text.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return text;
}

// The text a frame's content stands for: the value of a text frame, the text of a comment or
// lyrics frame (after its language and description), the address of a link frame, the number of
// a play counter; other frames (pictures, private data) as 8-bit text without NUL bytes.
QString frameText(const QString& frameId, const QByteArray& content)
{
    if (content.isEmpty())
        return {};
    const quint8 encoding = quint8(content.at(0));
    if (frameId == u"TXXX")
        return withoutControls(decodeString(content, afterString(content, 1, encoding), encoding));
    if (frameId.startsWith(u'T'))
        return withoutControls(decodeString(content, 1, encoding));
    if (frameId == u"COMM" || frameId == u"USLT") {
        if (content.size() < 4)
            return {};
        return decodeString(content, afterString(content, 4, encoding), encoding);
    }
    if (frameId == u"WXXX")
        return withoutControls(decodeString(content, afterString(content, 1, encoding), kLatin1));
    if (frameId.startsWith(u'W'))
        return withoutControls(decodeString(content, 0, kLatin1));
    if (frameId == u"PCNT") {
        quint64 count = 0;
        for (char c : content.left(8))
            count = count << 8 | quint8(c);
        return QString::number(count);
    }
    return stripNuls(QString::fromLatin1(content));
}

// Unsynchronisation undone: every FF 00 becomes FF.
QByteArray resynchronised(const QByteArray& bytes)
{
    if (!bytes.contains('\xFF'))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out.append(bytes.at(i));
        if (quint8(bytes.at(i)) == 0xFF && i + 1 < bytes.size() && bytes.at(i + 1) == 0)
            ++i;
    }
    return out;
}

std::optional<QByteArray> inflated(const QByteArray& bytes, quint32 expected)
{
    if (expected > kMaxInflated)
        return std::nullopt;
    QByteArray input(4, '\0');
    putBigEndian32(input, 0, expected);
    input.append(bytes);
    QByteArray out = qUncompress(input);
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// A frame's content once the extra bytes its format flags announce are taken off and its
// compression and unsynchronisation are undone; nothing for an encrypted frame or one that
// does not inflate.
std::optional<QByteArray> frameContent(const QByteArray& data, int version, quint8 format)
{
    if (version == 3) {
        const bool compressed = format & 0x80;
        if (format & 0x40)
            return std::nullopt;
        const qsizetype skip = (compressed ? 4 : 0) + ((format & 0x20) ? 1 : 0);
        if (data.size() < skip)
            return std::nullopt;
        if (compressed)
            return inflated(data.mid(skip), bigEndian32(data, 0));
        return skip == 0 ? data : data.mid(skip);
    }
    if (version == 4) {
        if (format & 0x04)
            return std::nullopt;
        const qsizetype group = (format & 0x40) ? 1 : 0;
        const bool lengthGiven = format & 0x01;
        const qsizetype skip = group + (lengthGiven ? 4 : 0);
        if (data.size() < skip)
            return std::nullopt;
        QByteArray content = skip == 0 ? data : data.mid(skip);
        if (format & 0x02)
            content = resynchronised(content);
        if (format & 0x08)
            return inflated(content, lengthGiven ? synchSafe(data, group) : quint32(content.size()) * 4);
        return content;
    }
    return data;
}

// A version 2.2 picture in the version 2.3 layout: its three-letter image format becomes a MIME
// type.
QByteArray pictureFrom22(const QByteArray& data)
{
    if (data.size() < 4)
        return data;
    const QByteArray format = data.mid(1, 3).toUpper();
    QByteArray mime;
    if (format == "JPG")
        mime = "image/jpeg";
    else if (format == "-->")
        mime = "-->";
    else
        mime = "image/" + format.toLower();
    return data.left(1) + mime + '\0' + data.mid(4);
}

// The data of an edited text: ISO-8859-1 when every character has a byte there, otherwise
// UTF-16 with a byte-order mark, which both written versions read.
QByteArray encodedText(const QString& text)
{
    const bool latin1 = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (latin1)
        return QByteArray(1, char(kLatin1)) + text.toLatin1();
    QByteArray bytes("\x01\xFF\xFE", 3);
    bytes.reserve(3 + text.size() * 2);
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

// The ids of the frames that hold a song's title, artist, album, year, track and genre.
bool isSongField(const QString& frameId)
{
    static const QStringList ids = {QStringLiteral("TIT2"), QStringLiteral("TPE1"), QStringLiteral("TALB"),
        QStringLiteral("TYER"), QStringLiteral("TDRC"), QStringLiteral("TRCK"), QStringLiteral("TCON")};
    return ids.contains(frameId);
}

} // namespace

TagError::TagError(int number, const QString& description)
    : m_number(number)
    , m_description(description)
    , m_source(executableName() + QStringLiteral(".cMP3ID3v2"))
    , m_what(QStringLiteral("%1: error %2: %3").arg(m_source).arg(number).arg(description).toUtf8())
{
}

QString cMP3ID3v2::Frame(int index) const
{
    if (index < 1 || index > m_frameIds.size())
        throw TagError(TagError::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    return m_frameIds.at(index - 1);
}

int cMP3ID3v2::TagsInFrame(const QString& frameId) const
{
    const auto it = m_frameCounts.constFind(frameId);
    if (it == m_frameCounts.cend())
        throw notFound(QStringLiteral("The frame %1").arg(frameId));
    return it.value();
}

QString cMP3ID3v2::FrameData(const QString& key) const
{
    const auto it = m_frameData.constFind(key);
    if (it == m_frameData.cend())
        throw notFound(QStringLiteral("The frame instance %1").arg(key));
    return it->text;
}

void cMP3ID3v2::AddTag(const QString& frameId, const QString& data)
{
    addInstance(frameId, data);
}

cMP3ID3v2::Instance& cMP3ID3v2::addInstance(const QString& frameId, const QString& text)
{
    int& count = m_frameCounts[frameId];
    if (count == 0)
        m_frameIds.append(frameId);
    ++count;
    Instance instance;
    instance.text = text;
    return *m_frameData.insert(frameId + u':' + QString::number(count), instance);
}

void cMP3ID3v2::RemoveFrame(const QString& frameId)
{
    if (!m_frameCounts.contains(frameId))
        throw notFound(QStringLiteral("The frame %1").arg(frameId));
    m_frameIds.removeOne(frameId);
    m_frameCounts.remove(frameId);
    for (int n = 1; m_frameData.remove(frameId + u':' + QString::number(n)) > 0; ++n) { }
}

void cMP3ID3v2::RemoveTag(const QString& frameId, int index)
{
    const QString prefix = frameId + u':';
    if (!m_frameData.remove(prefix + QString::number(index)))
        throw notFound(QStringLiteral("The frame instance %1%2").arg(prefix).arg(index));
    const int count = m_frameCounts.value(frameId);
    for (int n = index + 1; n <= count; ++n)
        m_frameData.insert(prefix + QString::number(n - 1), m_frameData.take(prefix + QString::number(n)));
    if (count > 1) {
        m_frameCounts[frameId] = count - 1;
    } else {
        m_frameIds.removeOne(frameId);
        m_frameCounts.remove(frameId);
    }
}

void cMP3ID3v2::assignFrame(QString& field, const QString& value, const QString& frameId, const QString& data)
{
    field = value;
    if (m_frameCounts.contains(frameId))
        RemoveFrame(frameId);
    AddTag(frameId, data);
}

void cMP3ID3v2::setArtistURL(const QString& value)
{
    assignFrame(m_artistUrl, value, QStringLiteral("WOAR"), value);
}

void cMP3ID3v2::setBuyURL(const QString& value)
{
    assignFrame(m_buyUrl, value, QStringLiteral("WCOM"), value);
}

void cMP3ID3v2::setAudioURL(const QString& value)
{
    assignFrame(m_audioUrl, value, QStringLiteral("WOAF"), value);
}

void cMP3ID3v2::setCopyright(const QString& value)
{
    assignFrame(m_copyright, value, QStringLiteral("TCOP"), value);
}

void cMP3ID3v2::setComposer(const QString& value)
{
    assignFrame(m_composer, value, QStringLiteral("TCOM"), value);
}

void cMP3ID3v2::setOriginalArtist(const QString& value)
{
    assignFrame(m_originalArtist, value, QStringLiteral("TOPE"), value);
}

void cMP3ID3v2::setLinkTo(const QString& value)
{
    assignFrame(m_linkTo, value, QStringLiteral("WXXX"), QChar(0) + value);
}

void cMP3ID3v2::setPlayCounter(const QString& value)
{
    assignFrame(m_playCounter, value, QStringLiteral("PCNT"), value);
}

void cMP3ID3v2::setEncodedBy(const QString& value)
{
    assignFrame(m_encodedBy, value, QStringLiteral("TENC"), value);
}

void cMP3ID3v2::setTitle(const QString& value)
{
    assignFrame(m_title, value, QStringLiteral("TIT2"), value);
}

void cMP3ID3v2::setArtist(const QString& value)
{
    assignFrame(m_artist, value, QStringLiteral("TPE1"), value);
}

void cMP3ID3v2::setAlbum(const QString& value)
{
    assignFrame(m_album, value, QStringLiteral("TALB"), value);
}

void cMP3ID3v2::setYear(const QString& value)
{
    // Version 2.4 has no "TYER": its year is the start of the recording time.
    assignFrame(m_year, value, writtenVersion() == 4 ? QStringLiteral("TDRC") : QStringLiteral("TYER"), value);
    m_yearFromRecordingTime = false;
}

void cMP3ID3v2::setComment(const QString& value)
{
    // An empty description with a language field of "nt", as the tags this program wrote
    // always had.
    assignFrame(m_comment, value, QStringLiteral("COMM"), QChar(0) + QStringLiteral("nt") + QChar(0) + value);
}

void cMP3ID3v2::setLyrics(const QString& value)
{
    assignFrame(m_lyrics, value, QStringLiteral("USLT"), QChar(0) + value);
}

void cMP3ID3v2::setGenre(int value)
{
    if (value < 0 || value > 255)
        throw TagError(6, QStringLiteral("Overflow"));
    m_genre = value;
    const QString frameId = QStringLiteral("TCON");
    if (m_frameCounts.contains(frameId))
        RemoveFrame(frameId);
    AddTag(frameId, GenreName(value));
}

void cMP3ID3v2::setOtherGenreName(const QString& value)
{
    assignFrame(m_otherGenreName, value, QStringLiteral("TCON"), value);
}

void cMP3ID3v2::setTrack(const QString& value)
{
    assignFrame(m_track, value, QStringLiteral("TRCK"), value);
}

QString cMP3ID3v2::GenreName(int genreIndex) const
{
    if (genreIndex < 0 || genreIndex >= CommonRoutines::GenreNames.size())
        throw TagError(TagError::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    return CommonRoutines::GenreNames.at(genreIndex);
}

void cMP3ID3v2::setMP3File(const QString& path)
{
    readFile(path, false);
}

void cMP3ID3v2::ReadSongFields(const QString& path, QByteArray* trailer)
{
    readFile(path, true, trailer);
}

void cMP3ID3v2::readFile(const QString& path, bool songFieldsOnly, QByteArray* trailer)
{
    m_path = path;
    m_songFieldsOnly = songFieldsOnly;
    LoadTag(trailer);
}

int cMP3ID3v2::writtenVersion() const
{
    return m_version == 4 ? 4 : kWrittenVersion;
}

void cMP3ID3v2::reset()
{
    m_frameIds.clear();
    m_frameCounts.clear();
    m_frameData.clear();
    m_tagPosition = 0;
    m_version = 0;
    m_yearFromRecordingTime = false;
    for (QString* field :
        {&m_title, &m_artist, &m_album, &m_year, &m_comment, &m_track, &m_playCounter, &m_encodedBy, &m_otherGenreName,
            &m_linkTo, &m_originalArtist, &m_composer, &m_copyright, &m_audioUrl, &m_buyUrl, &m_artistUrl, &m_lyrics})
        field->clear();
    m_genre = NoGenre;
}

void cMP3ID3v2::LoadTag(QByteArray* trailer)
{
    reset();
    tagio::WindowReader reader(m_path);
    if (!reader.isOpen())
        throw openError(reader.openError());
    if (trailer) {
        const qint64 size = reader.size();
        *trailer = size >= tagio::block::kTrailerSize
            ? reader.read(size - tagio::block::kTrailerSize, tagio::block::kTrailerSize)
            : QByteArray();
    }
    const qint64 position = FindTagStart(reader);
    if (position > 0) {
        m_tagPosition = position;
        ParseTag(reader, position);
    }
}

qint64 cMP3ID3v2::FindTagStart(tagio::WindowReader& file)
{
    const qint64 length = file.size();
    // Positions are 1-based: the file's first byte is position 1.
    for (qint64 start = 1;; start += kChunkStep) {
        const bool last = start + kChunkSize >= length;
        const qint64 chunkLength = last ? length - start + 1 : kChunkSize;
        const QByteArray chunk = file.read(start - 1, chunkLength);
        const qsizetype found = chunk.indexOf(kTagMarker);
        if (found >= 0)
            return start + found + 3;
        if (last || chunk.contains(kMpegFrameStart) || chunk.size() < chunkLength)
            return 0;
    }
}

void cMP3ID3v2::ParseTag(tagio::WindowReader& file, qint64 position)
{
    const qint64 fileSize = file.size();
    const QByteArray header = file.read(position - 1, 7);
    if (header.isEmpty())
        return;
    m_version = quint8(header.at(0));
    if (m_version < 2 || m_version > 4)
        return;
    const quint8 tagFlags = header.size() > 2 ? quint8(header.at(2)) : 0;
    // Version 2.2 defines no compression for a whole tag: such a tag cannot be read.
    if (m_version == 2 && (tagFlags & 0x40))
        return;
    ReadBytes read = [&file](qint64 offset, qint64 count) { return file.read(offset, count); };
    const SizeReading tagSize
        = readTagSize(read, fileSize, position - 4, (kTagMarker + header).leftJustified(kHeaderSize, '\0'));
    const bool v22 = m_version == 2;
    const qint64 frameHeaderSize = v22 ? kV22FrameHeaderSize : kFrameHeaderSize;

    qint64 next = position - 1 + header.size(); // offset of the next byte to read
    qint64 available = fileSize; // offsets up to here can be read
    qint64 frameLimit = tagSize.frameLimit;
    qint64 walkEnd = tagSize.end;
    // In a version 2.2 or 2.3 tag, unsynchronisation covers the whole tag after its header: it is
    // undone first, and the frames are read from the result.
    QByteArray body;
    const bool unsynchronised = tagFlags & kUnsynchronisedTag;
    if (unsynchronised && m_version < 4) {
        const qint64 bodyLength = std::clamp(tagSize.end - next, qint64(0), std::max(qint64(0), fileSize - next));
        body = resynchronised(file.read(next, bodyLength));
        read = [&body](qint64 offset, qint64 count) { return body.mid(offset, count); };
        next = 0;
        available = body.size();
        frameLimit = std::min(frameLimit, available);
        walkEnd = available;
    }
    qint64 consumed = 0;
    if (!v22 && (tagFlags & kExtendedHeader)) {
        // Version 2.3 gives the extended header's size without its own four bytes, 2.4 with them.
        // Some writers set the flag without writing the header: a frame id there is a frame.
        const QByteArray sizeBytes = read(next, 4);
        if (sizeBytes.size() < 4)
            return;
        if (!std::all_of(sizeBytes.cbegin(), sizeBytes.cend(), isFrameIdChar)) {
            const qint64 extendedSize
                = m_version == 3 ? 4 + qint64(bigEndian32(sizeBytes, 0)) : synchSafe(sizeBytes, 0);
            if (extendedSize < 4 || extendedSize > available - next || extendedSize > frameLimit)
                return;
            next += extendedSize;
            consumed += extendedSize;
        }
    }

    for (;;) {
        const QByteArray frameHeader = read(next, frameHeaderSize);
        if (frameHeader.size() < frameHeaderSize)
            break;
        next += frameHeaderSize;
        consumed += frameHeaderSize;
        QString frameId = tagio::latin1(frameHeader.left(v22 ? 3 : 4));
        if (allZero(frameHeader.left(v22 ? 3 : 4)))
            break;
        qint64 frameSize = 0;
        if (v22)
            frameSize = bigEndian32(QByteArray(1, '\0') + frameHeader.mid(3, 3), 0);
        else if (m_version == 4)
            frameSize = v24FrameSize(read, next, frameHeader, walkEnd);
        else
            frameSize = qint32(bigEndian32(frameHeader, 4));
        if (consumed + frameSize > frameLimit)
            break;
        if (frameSize < 0)
            throw TagError(TagError::InvalidCall,
                QStringLiteral("Invalid procedure call or argument: frame %1 has the size %2")
                    .arg(frameId)
                    .arg(frameSize));
        // A size past the end of the file ends the walk; nothing is allocated for it.
        if (frameSize > available - next)
            break;
        const qint64 dataAt = next;
        next += frameSize;
        consumed += frameSize;
        // Some writers put version 2.2 ids, filled up with a zero byte, into later versions.
        const bool shortId = !v22 && frameHeader.at(3) == 0 && frameHeader.at(0) != 0;
        if (v22 || shortId)
            frameId = MapV22FrameId(frameId.left(3));
        // Version 2.2 frames without a later equivalent are not kept: their layout differs, and
        // written back under any id they would be wrong.
        if (!frameId.isEmpty() && (!m_songFieldsOnly || isSongField(frameId))) {
            QByteArray data = read(dataAt, frameSize);
            if (data.size() < frameSize)
                break;
            QByteArray flags = v22 ? QByteArray(2, '\0') : frameHeader.mid(8, 2);
            // A version 2.4 tag marked unsynchronised as a whole has every frame so; the frame's
            // own flag says it once the frame stands in a tag without that mark.
            if (unsynchronised && m_version == 4)
                flags[1] = char(quint8(flags.at(1)) | 0x02);
            if ((v22 || shortId) && frameId == u"APIC")
                data = pictureFrom22(data);
            const std::optional<QByteArray> content = frameContent(data, m_version, quint8(flags.at(1)));
            Instance& instance = StoreFrame(frameId, content ? frameText(frameId, *content) : QString());
            if (!m_songFieldsOnly) {
                instance.read = true;
                instance.flags = flags;
                instance.data = data;
                // Version 2.2 frames were turned into the version 2.3 layout.
                instance.version = v22 ? 3 : m_version;
            }
        }
        if (next + 1 > walkEnd)
            break;
    }
}

QString cMP3ID3v2::MapV22FrameId(const QString& id)
{
    // The version 2.2 frames whose version 2.3 form has the same layout (the picture's is
    // converted where it is read); links, encrypted metadata and unknown ids have none.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> ids;
        const char* const pairs[][2] = {{"TP1", "TPE1"}, {"TT2", "TIT2"}, {"TAL", "TALB"}, {"COM", "COMM"},
            {"TRK", "TRCK"}, {"TEN", "TENC"}, {"TYE", "TYER"}, {"TCO", "TCON"}, {"BUF", "RBUF"}, {"CNT", "PCNT"},
            {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"},
            {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"},
            {"STC", "SYTC"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"},
            {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"},
            {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP2", "TPE2"},
            {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"},
            {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"},
            {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"},
            {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"}};
        for (const auto& pair : pairs)
            ids.insert(QString::fromLatin1(pair[0]), QString::fromLatin1(pair[1]));
        return ids;
    }();
    return map.value(id);
}

cMP3ID3v2::Instance& cMP3ID3v2::StoreFrame(const QString& frameId, const QString& data)
{
    Instance& instance = addInstance(frameId, data);
    static const QHash<QString, QString cMP3ID3v2::*> fields = {
        {QStringLiteral("TIT2"), &cMP3ID3v2::m_title},
        {QStringLiteral("TPE1"), &cMP3ID3v2::m_artist},
        {QStringLiteral("TALB"), &cMP3ID3v2::m_album},
        {QStringLiteral("TYER"), &cMP3ID3v2::m_year},
        {QStringLiteral("TRCK"), &cMP3ID3v2::m_track},
        {QStringLiteral("TENC"), &cMP3ID3v2::m_encodedBy},
        {QStringLiteral("PCNT"), &cMP3ID3v2::m_playCounter},
        {QStringLiteral("WXXX"), &cMP3ID3v2::m_linkTo},
        {QStringLiteral("TCOP"), &cMP3ID3v2::m_copyright},
        {QStringLiteral("TOPE"), &cMP3ID3v2::m_originalArtist},
        {QStringLiteral("TCOM"), &cMP3ID3v2::m_composer},
        {QStringLiteral("WOAF"), &cMP3ID3v2::m_audioUrl},
        {QStringLiteral("WOAR"), &cMP3ID3v2::m_artistUrl},
        {QStringLiteral("WCOM"), &cMP3ID3v2::m_buyUrl},
        {QStringLiteral("USLT"), &cMP3ID3v2::m_lyrics},
    };
    if (const auto it = fields.constFind(frameId); it != fields.cend()) {
        this->*(it.value()) = data;
        if (frameId == u"TYER")
            m_yearFromRecordingTime = false;
    } else if (frameId == u"TDRC") {
        // The year of version 2.4, where "TYER" does not exist; a "TYER" frame wins.
        if (m_year.isEmpty() || m_yearFromRecordingTime) {
            m_year = data;
            m_yearFromRecordingTime = true;
        }
    } else if (frameId == u"COMM") {
        if (m_comment.isEmpty())
            m_comment = data;
        else
            m_comment += QChar(0) + QStringLiteral("\r\n") + data;
    } else if (frameId == u"TCON") {
        applyGenreText(data);
    }
    return instance;
}

void cMP3ID3v2::applyGenreText(QString text)
{
    // Version 2.4 gives a genre of the table as its bare number.
    if (!text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); })
        && text.size() <= 3) {
        const int number = text.toInt();
        if (number < CommonRoutines::GenreNames.size()) {
            m_genre = number;
            m_otherGenreName = CommonRoutines::GenreNames.at(number);
            return;
        }
    }
    const qsizetype open = text.indexOf(u'(');
    const qsizetype close = text.indexOf(u')');
    if (open >= 0 && close > open) {
        const std::optional<int> number = tagio::wholeNumber(text.mid(open + 1, close - open - 1));
        if (number && *number >= 0 && *number <= 255) {
            m_genre = *number;
            if (close + 1 < text.size()) {
                m_otherGenreName = text.mid(close + 1);
                return;
            }
            if (*number < CommonRoutines::GenreNames.size()) {
                m_otherGenreName = CommonRoutines::GenreNames.at(*number);
                return;
            }
        }
    }
    if (text.toLower() == u"heavy metal")
        text = QStringLiteral("Metal");
    m_otherGenreName = text;
    m_genre = CommonRoutines::GetGenreName(text);
}

QByteArray cMP3ID3v2::buildContent() const
{
    if (m_songFieldsOnly)
        throw TagError(TagError::InvalidCall, QStringLiteral("The tag was read in part and cannot be written"));
    const int version = writtenVersion();
    QByteArray content = kTagMarker;
    content.append(char(version)).append(2, '\0').append(4, '\0'); // revision, flags, size
    for (const QString& frameId : m_frameIds) {
        if (frameId.contains(QStringLiteral("ID3")))
            continue;
        if (frameId.size() < 4)
            throw TagError(TagError::InvalidCall,
                QStringLiteral("The frame id \"%1\" is shorter than four characters").arg(frameId));
        const QByteArray id = frameId.left(4).toLatin1();
        // An id of other characters than capitals and digits is no frame of the standard: read
        // from a damaged tag or written by a program for itself, it would make readers (this one
        // too, when it looks for the tag's end) lose their way in the frames after it.
        if (!std::all_of(id.cbegin(), id.cend(), isFrameIdChar))
            continue;
        const int count = m_frameCounts.value(frameId);
        for (int n = 1; n <= count; ++n)
            content.append(frameBytes(id, frameId + u':' + QString::number(n), version));
    }
    content.append(kTerminatorSize, '\0');
    return content;
}

QByteArray cMP3ID3v2::frameBytes(const QByteArray& id, const QString& key, int version) const
{
    const Instance instance = m_frameData.value(key);
    QByteArray frameHeader = id + QByteArray(6, '\0');
    QByteArray data;
    if (instance.read && instance.version == version) {
        // Not edited: the frame goes back as it was, flags and all.
        frameHeader.replace(8, 2, instance.flags);
        data = instance.data;
    } else {
        data = encodedText(instance.text);
    }
    if (version == 4) {
        if (data.size() > kMaxSynchSafe)
            throw TagError(TagError::InvalidCall, QStringLiteral("The frame %1 is too large").arg(tagio::latin1(id)));
        putSynchSafe(frameHeader, 4, quint32(data.size()));
    } else {
        putBigEndian32(frameHeader, 4, quint32(data.size()));
    }
    return frameHeader + data;
}

cMP3ID3v2::TagExtent cMP3ID3v2::KnownTagExtent(QIODevice& file)
{
    // A tag never reaches into an ID3v1 trailer: a size that says so is not trusted, so that a
    // cut-off tag in front of a trailer does not take the trailer with it when it is replaced.
    qint64 fileSize = file.size();
    if (fileSize >= tagio::block::kTrailerSize
        && tagio::readAt(file, fileSize - tagio::block::kTrailerSize, 3).toUpper() == "TAG")
        fileSize -= tagio::block::kTrailerSize;
    const QByteArray header = tagio::readAt(file, 0, kHeaderSize);
    if (header.size() < kHeaderSize || !header.startsWith(kTagMarker))
        return {};
    const int version = quint8(header.at(3));
    if (version < 2 || version > 4)
        return {};
    const ReadBytes read = [&file](qint64 offset, qint64 count) { return tagio::readAt(file, offset, count); };
    const SizeReading size = readTagSize(read, fileSize, 0, header);
    if (size.plain) {
        // Only this program wrote that form, always in its own layout; any other tag with such a
        // size has no end that can be trusted.
        if (isOwnLayout(read, header, 0, size.end, fileSize))
            return {size.end, true};
        return {};
    }
    const bool footer = version == 4 && (quint8(header.at(5)) & 0x10);
    const qint64 end = size.end + (footer ? kHeaderSize : 0);
    if (end > fileSize)
        return {};
    return {end, isOwnLayout(read, header, 0, end, fileSize)};
}

cMP3ID3v2::TagWrite cMP3ID3v2::planWrite(QIODevice& file, const QByteArray& content)
{
    TagWrite plan;
    const qint64 length = content.size();
    const TagExtent old = KnownTagExtent(file);
    qint64 total = 0;
    if (length <= old.end) {
        // The new tag fits the room of the old one (its tag and padding): only that room is
        // written, the rest of it as zero padding, and nothing else of the file moves.
        total = old.end;
    } else {
        // The file grows at its start by whole blocks, which the file system can insert at once
        // where it knows how, and the tag keeps room for later edits: at least 1 KB, and on a
        // large song as much as a hundredth of it (up to 64 KB), as other taggers keep, which
        // also lets a file system that cannot insert move the audio up in fewer, larger steps.
        const qint64 wanted = std::max(length + kMinPadding - old.end, std::min(file.size() / 100, kMaxPadding));
        plan.grow = ((wanted + kGrowthStep - 1) / kGrowthStep) * kGrowthStep;
        total = old.end + plan.grow;
    }
    // The header's size counts the tag after its header, in the standard's synch-safe form, so
    // that every other program reads the tag whole and takes nothing of the audio for it.
    if (total - kHeaderSize > kMaxSynchSafe)
        throw TagError(TagError::InvalidCall, QStringLiteral("The tag of %1 bytes is too large").arg(total));
    plan.head = content + QByteArray(total - length, '\0');
    putSynchSafe(plan.head, 6, quint32(total - kHeaderSize));
    plan.room = total;
    if (plan.grow == 0) {
        // Over the old tag, only the bytes that differ from it are written.
        const QByteArray before = tagio::readAt(file, 0, total);
        if (before.size() == total) {
            qint64 first = 0;
            qint64 last = total;
            while (first < last && before.at(first) == plan.head.at(first))
                ++first;
            while (last > first && before.at(last - 1) == plan.head.at(last - 1))
                --last;
            plan.head = plan.head.mid(first, last - first);
            plan.offset = first;
        }
    }
    return plan;
}

void cMP3ID3v2::Update()
{
    UpdateTogetherWith({}, {});
}

void cMP3ID3v2::UpdateTogetherWith(const QList<tagio::Patch>& patches, const QByteArray& tail)
{
    const QByteArray content = buildContent();
    // Only regular files: opening a pipe under the file's name would wait for a writer.
    const QFileInfo info(m_path);
    if (info.exists() && !info.isFile())
        throw openError(EINVAL);
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::ExistingOnly))
        throw openError(file);
    const TagWrite plan = planWrite(file, content);
    const qint64 size = file.size();
    file.close();

    // Everything in one edit of the file where it lies: the room for the tag, the new tag in one
    // write right after it (the song is whole again at once), then the other changes (offsets of
    // the file as it is, so they move up with it) and the bytes appended.
    platform::files::InPlaceEdit edit;
    edit.expectedSize = size;
    edit.growAtStart = plan.grow;
    if (!plan.head.isEmpty())
        edit.writes.append({plan.offset, plan.head});
    // The part of a change that falls inside the tag's room is left out: the room is the tag's.
    for (const tagio::Patch& patch : patches) {
        const qint64 offset = patch.offset + plan.grow;
        const qint64 inRoom = std::clamp<qint64>(plan.room - offset, 0, patch.bytes.size());
        if (inRoom < patch.bytes.size())
            edit.writes.append({offset + inRoom, patch.bytes.mid(inRoom)});
    }
    if (!tail.isEmpty())
        edit.writes.append({size + plan.grow, tail});
    const platform::files::InPlaceEditResult written = tagio::editFile(m_path, edit);
    if (!written)
        throw written.error == EACCES || written.error == EPERM || written.error == EROFS
            ? TagError(TagError::PermissionDenied, written.reason)
            : TagError(TagError::DeviceIoError, written.reason);
}
