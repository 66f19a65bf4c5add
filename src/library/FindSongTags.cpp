/*
 * Fills the song fields with what one file's tags say. ReadSongInfo clears the fields, picks one
 * reader by the file's extension and lower-cases the texts once that reader is done. The readers
 * write straight into the members and may leave a field alone when they find no usable value for
 * it, which is why the clearing has to come first. Called directly, a reader can mix its finds
 * with older values and keeps the texts' case.
 */
#include "FindSongTags.h"

#include <algorithm>

#include "TagFileIo.h"
#include "cMP3ID3v2.h"
#include "engine/TagDisplay.h"
#include "services/CommonPaths.h"
#include "services/CommonTables.h"

namespace {

constexpr qint64 kMidiHeadSize = 512;
// Text events and track names count together towards this limit.
constexpr int kMidiEventLimit = 5;

QString printableField(const QByteArray& block, int offset, int size)
{
    return TagDisplay::BlockText(block, offset, size);
}

QString trimLeadingBlanks(const QString& text)
{
    // Only spaces go; a tab stays, unlike with QString::trimmed.
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    return text.mid(i);
}

} // namespace

QString FindSongTags::CollectTextChars(const QString& text)
{
    QString kept;
    for (QChar c : text) {
        // The tilde (126) and accented letters fall outside the range, so "Café~" becomes "Caf".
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
    const QString extension = CommonRoutines::GetFileExtension(path);
    if (extension == u"mp1" || extension == u"mp2" || extension == u"mp3") {
        ReadMp3Info(path);
    } else if (extension == u"mid" || extension == u"midi" || extension == u"rmi") {
        // This reader fails before it writes any field, so the fields are still cleared here.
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
    // The song is found by what the player shows for it: the ID3v2 frames, decoded as the player
    // decodes them, and the ID3v1 trailer for the fields the ID3v2 tag does not hold.
    cMP3ID3v2 tag;
    QByteArray trailer;
    try {
        tag.ReadSongFields(path, &trailer);
    } catch (const TagError&) {
        // What was read before the error stays; the trailer fills the rest.
    }
    const bool tagged = tag.FrameCount() > 0;
    // Dropping a short trailer here lets the fixed offsets below, up to byte 127, rely on all 128
    // bytes.
    if (trailer.size() < tagio::block::kTrailerSize || trailer.left(3).toUpper() != "TAG")
        trailer.clear();
    if (!tagged && trailer.isEmpty())
        return;

    using namespace tagio::block;
    auto text = [&](const QString& fromTag, int offset) {
        // The || binds tighter than the ?:, so a text from the tag wins, and without a trailer the
        // tag's empty text is returned.
        return !fromTag.isEmpty() || trailer.isEmpty() ? fromTag : printableField(trailer, offset, kTextSize);
    };
    TagTitle = text(tag.Title(), kTitle);
    TagArtist = text(tag.Artist(), kArtist);
    TagAlbum = text(tag.Album(), kAlbum);

    // Only the leading number counts, so "2004-05-01" gives 2004. A year of 1900 or less is passed
    // over in favour of the trailer's, which must pass the same test.
    if (const int year = tagio::roundedNumber(tag.Year()); year > 1900)
        TagYear = year;
    else if (const int trailerYear
             = trailer.isEmpty() ? 0 : tagio::roundedNumber(printableField(trailer, kYear, kYearSize));
             trailerYear > 1900)
        TagYear = trailerYear;

    // Without the unsigned cast a byte of 255 could become -1 and pass the less-than test below.
    const int trailerGenre = trailer.isEmpty() ? kNoGenre : quint8(trailer.at(kTrailerGenre));
    if (tag.Genre() < CommonRoutines::GenreCount)
        TagGenre = tag.Genre() + 1;
    else if (trailerGenre < CommonRoutines::GenreCount)
        TagGenre = trailerGenre + 1;
    else
        TagGenre = CommonRoutines::GetGenreName(tag.OtherGenreName()) + 1;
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
    // The bytes are searched for FF 01 (text) and FF 03 (track name) without following the track
    // structure. The index moves on by one even after a match, so an event's own bytes are
    // searched too.
    for (qsizetype i = 0; i + 1 < head.size() && events < kMidiEventLimit; ++i) {
        if (quint8(head.at(i)) != 0xFF || (head.at(i + 1) != 0x01 && head.at(i + 1) != 0x03))
            continue;
        // The byte after the marker is the length: FF 03 05 is followed by five bytes of name. A
        // text that runs past the 512 bytes read is cut there by mid.
        const int length = i + 2 < head.size() ? quint8(head.at(i + 2)) : 0;
        const QString text = TagDisplay::MidiEventText(head.mid(i + 3, length));
        if (head.at(i + 1) == 0x01) {
            if (!artistSeen)
                artist = trimLeadingBlanks(text);
            else
                laterText = text;
            artistSeen = true;
        } else {
            // An empty first name also counts as seen, which sends the later names to laterTitle.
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
    // The header's description objects, read as the player's panel reads them.
    const std::optional<TagDisplay::AsfTags> tags = TagDisplay::ReadAsfFile(path);
    if (!tags)
        return false;
    if (!tags->title.isEmpty())
        TagTitle = tags->title;
    if (!tags->author.isEmpty())
        TagArtist = tags->author;
    if (!tags->album.isEmpty())
        TagAlbum = tags->album;
    // Unlike in the MP3 and WAV readers, no lower limit of 1900 applies here.
    if (!tags->year.isEmpty())
        TagYear = tagio::roundedNumber(tags->year);
    if (!tags->genre.isEmpty())
        TagGenre = CommonRoutines::GetGenreName(tags->genre) + 1;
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
    // The size is checked again because the read can return less than was asked for; at() below
    // needs all 99 bytes.
    if (wavBlock.size() < kWavBlockSize || wavBlock.left(3).toUpper() != "TAG")
        return;
    for (auto [field, offset] : {std::pair {&TagTitle, kTitle}, {&TagArtist, kArtist}, {&TagAlbum, kAlbum}}) {
        if (const QString text = printableField(wavBlock, offset, kTextSize); !text.isEmpty())
            *field = text;
    }
    if (const int year = tagio::roundedNumber(printableField(wavBlock, kYear, kYearSize)); year > 1900)
        TagYear = year;
    // Byte 17 is stored as 18, while 126 and above all become the "other" genre.
    const int genre = quint8(wavBlock.at(kWavGenre));
    TagGenre = genre > 125 ? CommonRoutines::OtherGenre + 1 : genre + 1;
}
