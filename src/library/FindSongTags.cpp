#include "FindSongTags.h"

#include <algorithm>

#include "TagFileIo.h"
#include "services/CommonTables.h"

namespace {

constexpr qint64 kMp3HeadSize = 1028;
constexpr qint64 kMidiHeadSize = 512;
constexpr int kMidiEventLimit = 5;
// A WMA file's strings live in its header object; no more than this is read of it.
constexpr qint64 kWmaHeaderLimit = 4 * 1024 * 1024;
constexpr qint64 kWmaTitleOffset = 64;
const QByteArray kAsfHeaderGuid = QByteArrayLiteral("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C");
const QByteArray kValueEnd(3, '\0');

// The file's extension: the text after the last "." of the whole path, in lower case.
QString fileExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot >= 0 ? path.mid(dot + 1).toLower() : path;
}

QString printableField(const QByteArray& block, int offset, int size)
{
    QString text = tagio::latin1(block.mid(offset, size));
    return tagio::trimTrailingBlanks(CommonRoutines::KeepPrintableChars(text));
}

QString headFrameText(const QString& head, int entry, int maxLength)
{
    QString frameId = CommonRoutines::Id3FrameIds.value(entry);
    return CommonRoutines::ParseTrackText(head, frameId, maxLength);
}

QString trimLeadingBlanks(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    return text.mid(i);
}

// A name as the header stores it: 16-bit little-endian characters, without the zero byte after
// the last one.
QByteArray wideName(const char* name)
{
    QByteArray bytes;
    for (const char* c = name; *c; ++c)
        bytes.append(*c).append('\0');
    bytes.chop(1);
    return bytes;
}

// The readable text of the value that follows an attribute name; empty when there is none.
QString attributeValue(const QByteArray& header, const char* name)
{
    const QByteArray encoded = wideName(name);
    const qsizetype at = header.indexOf(encoded);
    if (at < 0)
        return {};
    const qsizetype start = at + encoded.size() + 7;
    if (start > header.size())
        return {};
    const qsizetype end = header.indexOf(kValueEnd, start);
    if (end < 0)
        return {};
    return FindSongTags::CollectTextChars(tagio::latin1(header.mid(start, end - start)));
}

} // namespace

QString FindSongTags::CollectTextChars(const QString& text)
{
    QString kept;
    for (QChar c : text) {
        if (c.unicode() >= 32 && c.unicode() <= 125)
            kept.append(c);
    }
    return kept;
}

bool FindSongTags::ReadSongInfo(const QString& path)
{
    TagTitle.clear();
    TagArtist.clear();
    TagAlbum.clear();
    TagYear = 0;
    TagGenre = 0;
    const QString extension = fileExtension(path);
    if (extension == u"mp1" || extension == u"mp2" || extension == u"mp3") {
        ReadMp3Info(path);
    } else if (extension == u"mid" || extension == u"midi" || extension == u"rmi") {
        if (!ReadMidiInfo(path))
            return false;
    } else if (extension == u"wma") {
        if (!ReadWmaInfo(path))
            return false;
    } else if (extension == u"wav") {
        ReadWavInfo(path);
    }
    TagTitle = TagTitle.toLower();
    TagArtist = TagArtist.toLower();
    TagAlbum = TagAlbum.toLower();
    return true;
}

void FindSongTags::ReadMp3Info(const QString& path)
{
    using namespace tagio::block;
    tagio::WindowReader file(path);
    if (!file.isOpen())
        return;
    const qint64 size = file.size();
    if (size < kTrailerSize)
        return;
    const QByteArray trailer = file.read(size - kTrailerSize, kTrailerSize);
    const QString head = tagio::latin1(file.read(0, kMp3HeadSize));
    if (trailer.size() < kTrailerSize || trailer.left(3).toUpper() != "TAG")
        return;

    auto text = [&](int offset, int headEntry) {
        const QString field = printableField(trailer, offset, kTextSize);
        return field.isEmpty() ? headFrameText(head, headEntry, kTextSize) : field;
    };
    TagTitle = text(kTitle, 1);
    TagArtist = text(kArtist, 2);
    TagAlbum = text(kAlbum, 3);

    if (const int year = tagio::roundedNumber(printableField(trailer, kYear, kYearSize)); year > 1900)
        TagYear = year;
    else if (const int headYear = tagio::roundedNumber(headFrameText(head, 5, kYearSize)); headYear > 1900)
        TagYear = headYear;

    const int genre = quint8(trailer.at(kTrailerGenre));
    TagGenre = genre > 125 ? CommonRoutines::GetGenreName(headFrameText(head, 6, 20)) + 1 : genre + 1;
}

bool FindSongTags::ReadMidiInfo(const QString& path)
{
    tagio::WindowReader file(path);
    if (!file.isOpen())
        return false;
    const QByteArray head = file.read(0, kMidiHeadSize);

    QString title, laterTitle, artist, laterText;
    bool titleSeen = false, artistSeen = false;
    int events = 0;
    for (qsizetype i = 0; i + 1 < head.size() && events < kMidiEventLimit; ++i) {
        if (quint8(head.at(i)) != 0xFF || (head.at(i + 1) != 0x01 && head.at(i + 1) != 0x03))
            continue;
        const int length = i + 2 < head.size() ? quint8(head.at(i + 2)) : 0;
        const QString text = tagio::latin1(head.mid(i + 3, length));
        if (head.at(i + 1) == 0x01) {
            if (!artistSeen)
                artist = trimLeadingBlanks(text);
            else
                laterText = text;
            artistSeen = true;
        } else {
            if (!titleSeen)
                title = text;
            else
                laterTitle = text;
            titleSeen = true;
        }
        ++events;
    }
    // Without a first track name, the last later track name stands in for the title.
    TagTitle = title.isEmpty() ? laterTitle : title;
    if (!artist.isEmpty())
        TagArtist = artist;
    TagAlbum = AlbumCriterion;
    TagYear = YearCriterion;
    TagGenre = StyleCriterion;
    return true;
}

bool FindSongTags::ReadWmaInfo(const QString& path)
{
    tagio::WindowReader file(path);
    if (!file.isOpen())
        return false;
    // The header object's own size says how much of the file its strings can lie in.
    qint64 limit = std::min(kWmaHeaderLimit, file.size());
    const QByteArray start = file.read(0, 24);
    if (start.size() == 24 && start.startsWith(kAsfHeaderGuid)) {
        quint64 headerSize = 0;
        for (int i = 23; i >= 16; --i)
            headerSize = (headerSize << 8) | quint8(start.at(i));
        limit = qint64(std::min<quint64>(headerSize, quint64(limit)));
    }
    const QByteArray header = file.read(0, limit);

    const qsizetype titleEnd = header.indexOf(kValueEnd, kWmaTitleOffset);
    if (titleEnd >= 0) {
        const QString title = CollectTextChars(tagio::latin1(header.mid(kWmaTitleOffset, titleEnd - kWmaTitleOffset)));
        if (!title.isEmpty())
            TagTitle = title;
        const qsizetype artistEnd = header.indexOf(kValueEnd, titleEnd + 3);
        if (artistEnd >= 0) {
            const QString artist = CollectTextChars(tagio::latin1(header.mid(titleEnd + 3, artistEnd - titleEnd - 3)));
            if (!artist.isEmpty())
                TagArtist = artist;
        }
    }
    if (const QString album = attributeValue(header, "WM/AlbumTitle"); !album.isEmpty())
        TagAlbum = album;
    if (const QString year = attributeValue(header, "WM/Year"); !year.isEmpty())
        TagYear = tagio::roundedNumber(year);
    if (const QString genre = attributeValue(header, "WM/Genre"); !genre.isEmpty())
        TagGenre = CommonRoutines::GetGenreName(genre) + 1;
    return true;
}

void FindSongTags::ReadWavInfo(const QString& path)
{
    using namespace tagio::block;
    tagio::WindowReader file(path);
    if (!file.isOpen())
        return;
    const qint64 size = file.size();
    if (size < kWavBlockSize)
        return;
    const QByteArray wavBlock = file.read(size - kWavBlockSize, kWavBlockSize);
    if (wavBlock.size() < kWavBlockSize || wavBlock.left(3).toUpper() != "TAG")
        return;
    for (auto [field, offset] : {std::pair {&TagTitle, kTitle}, {&TagArtist, kArtist}, {&TagAlbum, kAlbum}}) {
        if (const QString text = printableField(wavBlock, offset, kTextSize); !text.isEmpty())
            *field = text;
    }
    if (const int year = tagio::roundedNumber(printableField(wavBlock, kYear, kYearSize)); year > 1900)
        TagYear = year;
    const int genre = quint8(wavBlock.at(kWavGenre));
    TagGenre = genre > 125 ? CommonRoutines::OtherGenre + 1 : genre + 1;
}
