#include "ChangeMP3Tags.h"

#include <algorithm>

#include <QFile>

#include "LibraryMessages.h"
#include "TagFileIo.h"
#include "engine/TagDisplay.h"
#include "services/CommonTables.h"

namespace {

constexpr qint64 kHeadSize = 1024;
constexpr int kExclamation = 48;
const QString kBusyMessage = QStringLiteral("The file is busy now and cannot be updated");

struct HeadMarker {
    int frameIdEntry; // entry of CommonRoutines::Id3FrameIds
    int maxLength;
};
// Title, artist, album, year, track, genre.
constexpr std::array<HeadMarker, ChangeMP3Tags::HeadFieldCount> kHeadMarkers
    = {{{1, 30}, {2, 30}, {3, 30}, {5, 4}, {4, 5}, {6, 20}}};

QString frameIdOf(ChangeMP3Tags::HeadField field)
{
    return CommonRoutines::Id3FrameIds.value(kHeadMarkers.at(field).frameIdEntry);
}

bool isBlock(const QByteArray& bytes)
{
    return bytes.left(3).toUpper() == "TAG";
}

// A text field as read: trailing blanks removed, then only the printable characters.
QString fieldText(const QByteArray& block, int offset, int size)
{
    return TagDisplay::BlockText(block, offset, size);
}

void putField(QByteArray& block, int offset, int size, const QString& text)
{
    QByteArray bytes = text.toLatin1().left(size);
    bytes.append(QByteArray(size - bytes.size(), ' '));
    block.replace(offset, size, bytes);
}

bool endsWithWav(const QString& path)
{
    return path.endsWith(QStringLiteral("wav"), Qt::CaseInsensitive);
}

bool hasGenre(int genre)
{
    return genre >= 0 && genre < CommonRoutines::GenreCount;
}

// Which of the song's fields a save writes, in the order of ChangeMP3Tags::HeadField.
using FieldMask = std::array<bool, ChangeMP3Tags::HeadFieldCount>;
constexpr FieldMask kAllFields = {true, true, true, true, true, true};

// The song fields of an ID3v1 trailer, none where it holds none: no year up to 1900, no track
// outside 1 to 31 (a higher byte is the last letter of a long comment), no genre outside the
// table (126 and 255 included).
SongInfo trailerSong(const QByteArray& trailer)
{
    using namespace tagio::block;
    SongInfo song;
    song.Title = fieldText(trailer, kTitle, kTextSize);
    song.Artist = fieldText(trailer, kArtist, kTextSize);
    song.Album = fieldText(trailer, kAlbum, kTextSize);
    if (const int year = tagio::leadingNumber(tagio::latin1(trailer.mid(kYear, kYearSize))); year > 1900)
        song.Year = year;
    if (const int track = quint8(trailer.at(kTrailerTrack)); track >= 1 && track <= 31)
        song.Track = track;
    if (const int genre = quint8(trailer.at(kTrailerGenre)); hasGenre(genre))
        song.Genre = genre;
    return song;
}

// The trailer's track as the other programs read it once it is in a tag: a zero byte that ends
// the comment and a track byte of 1 to 255 after it; 0 for none. Shown from the trailer alone,
// a track is 1 to 31 (trailerSong), where a higher byte may be a long comment's last letter; a
// tag carries the track the other programs see in the trailer, which they would lose there.
int carriedTrack(const QByteArray& trailer)
{
    using namespace tagio::block;
    const int track = quint8(trailer.at(kTrailerTrack));
    return trailer.at(kTrailerTrack - 1) == '\0' ? track : 0;
}

// The trailer's comment: the bytes before its track byte, with that byte too when it is no track.
QString trailerComment(const QByteArray& trailer)
{
    using namespace tagio::block;
    const bool trackTaken = carriedTrack(trailer) > 0;
    return fieldText(trailer, kTrailerComment, (trackTaken ? kTrailerTrack : kTrailerGenre) - kTrailerComment);
}

// The fields a song holds a value for.
FieldMask presentFields(const SongInfo& song)
{
    return {!song.Title.isEmpty(), !song.Artist.isEmpty(), !song.Album.isEmpty(), song.Year > 0, song.Track > 0,
        hasGenre(song.Genre)};
}

// The edited fields from `edited`, the others from `kept`.
SongInfo mergeFields(const SongInfo& edited, const SongInfo& kept, const FieldMask& changed)
{
    return {changed[ChangeMP3Tags::HeadTitle] ? edited.Title : kept.Title,
        changed[ChangeMP3Tags::HeadArtist] ? edited.Artist : kept.Artist,
        changed[ChangeMP3Tags::HeadAlbum] ? edited.Album : kept.Album,
        changed[ChangeMP3Tags::HeadYear] ? edited.Year : kept.Year,
        changed[ChangeMP3Tags::HeadTrack] ? edited.Track : kept.Track,
        changed[ChangeMP3Tags::HeadGenre] ? edited.Genre : kept.Genre};
}

// The fields shared by the trailer and the WAV block, those of `fields` only: "TAG", the texts,
// the year ("####": no text for 0), the track byte (0 for none or a number a byte cannot hold)
// and the genre byte.
void writeBlockFields(
    QByteArray& block, const SongInfo& song, const FieldMask& fields, int trackOffset, int genreOffset)
{
    // A trailer is read by every other program too, and they take only 255 for no genre.
    const int noGenre
        = genreOffset == tagio::block::kTrailerGenre ? tagio::block::kTrailerNoGenre : tagio::block::kNoGenre;
    using namespace tagio::block;
    block.replace(0, 3, "TAG");
    if (fields[ChangeMP3Tags::HeadTitle])
        putField(block, kTitle, kTextSize, song.Title);
    if (fields[ChangeMP3Tags::HeadArtist])
        putField(block, kArtist, kTextSize, song.Artist);
    if (fields[ChangeMP3Tags::HeadAlbum])
        putField(block, kAlbum, kTextSize, song.Album);
    if (fields[ChangeMP3Tags::HeadYear])
        putField(block, kYear, kYearSize, song.Year == 0 ? QString() : QString::number(song.Year));
    if (fields[ChangeMP3Tags::HeadTrack])
        block[trackOffset] = char(song.Track >= 0 && song.Track <= 255 ? song.Track : 0);
    if (fields[ChangeMP3Tags::HeadGenre])
        block[genreOffset] = char(hasGenre(song.Genre) ? song.Genre : noGenre);
}

// A block at the end of a file, with the fields a save changes: over the old block, whose other
// bytes stay, or a new one whose other fields hold `unchanged`.
QByteArray blockToWrite(const QByteArray& last, qint64 size, const SongInfo& song, const SongInfo& unchanged,
    const FieldMask& fields, int trackOffset, int genreOffset)
{
    QByteArray block = isBlock(last) ? last : QByteArray(size, '\0');
    if (!isBlock(last))
        writeBlockFields(block, unchanged, kAllFields, trackOffset, genreOffset);
    writeBlockFields(block, song, fields, trackOffset, genreOffset);
    return block;
}

void reportBusy(const QString& title)
{
    LibraryMessages::Tell(kBusyMessage, kExclamation, title);
}

void removeFrames(cMP3ID3v2& tag, std::initializer_list<QString> frameIds)
{
    for (const QString& frameId : frameIds) {
        try {
            tag.RemoveFrame(frameId);
        } catch (const TagError&) {
            // Not in the tag.
        }
    }
}

// Sets the tag's frames of the fields in `fields` to the song's values.
void writeFields(cMP3ID3v2& tag, const SongInfo& song, const FieldMask& fields)
{
    if (fields[ChangeMP3Tags::HeadTitle])
        tag.setTitle(song.Title);
    if (fields[ChangeMP3Tags::HeadArtist])
        tag.setArtist(song.Artist);
    if (fields[ChangeMP3Tags::HeadAlbum])
        tag.setAlbum(song.Album);
    // Numbers are written as plain digits; a number taken away takes its frame with it.
    if (fields[ChangeMP3Tags::HeadYear]) {
        removeFrames(tag, {QStringLiteral("TYER"), QStringLiteral("TDRC")});
        if (song.Year > 0)
            tag.setYear(QString::number(song.Year));
    }
    if (fields[ChangeMP3Tags::HeadTrack]) {
        removeFrames(tag, {QStringLiteral("TRCK")});
        if (song.Track > 0)
            tag.setTrack(QString::number(song.Track));
    }
    if (fields[ChangeMP3Tags::HeadGenre]) {
        if (hasGenre(song.Genre))
            tag.setGenre(song.Genre);
        else
            removeFrames(tag, {QStringLiteral("TCON")});
    }
}

} // namespace

cMP3ID3v2& ChangeMP3Tags::ID3v2Tag()
{
    if (!m_tag)
        m_tag = std::make_unique<cMP3ID3v2>();
    return *m_tag;
}

QString ChangeMP3Tags::headText(HeadField field) const
{
    // The field's frame as the tag object decoded it: the raw bytes of the head would give the
    // encoding byte, the byte-order mark and the zero bytes of a UTF-16 text as letters.
    if (!m_tag)
        return {};
    switch (field) {
    case HeadTitle:
        return m_tag->Title();
    case HeadArtist:
        return m_tag->Artist();
    case HeadAlbum:
        return m_tag->Album();
    case HeadYear:
        return m_tag->Year();
    case HeadTrack:
        return m_tag->Track();
    case HeadGenre:
        return m_tag->OtherGenreName();
    case HeadFieldCount:
        break;
    }
    return {};
}

void ChangeMP3Tags::fillFromTagObject()
{
    cMP3ID3v2& tag = ID3v2Tag();
    Song.Title = tag.Title();
    Song.Artist = tag.Artist();
    Song.Album = tag.Album();
    Song.Year = tagio::leadingNumber(tag.Year());
    if (const int track = tagio::leadingNumber(tag.Track()); track > 0)
        Song.Track = track;
    Song.Genre = tag.Genre() <= 125 ? tag.Genre() : CommonRoutines::GetGenreName(headText(HeadGenre));
}

void ChangeMP3Tags::LoadSongInfo(const QString& path)
{
    readSongInfo(path);
    m_loadedPath = path;
    m_loaded = Song;
}

void ChangeMP3Tags::readSongInfo(const QString& path)
{
    Song = SongInfo {QStringLiteral("Unknown"), QStringLiteral("Unknown"), QString(), 0, 0, -1};
    m_headTexts = {};
    m_head.clear();
    if (endsWithWav(path)) {
        ReadWavTitle(path);
        return;
    }

    cMP3ID3v2& tag = ID3v2Tag();
    try {
        tag.setMP3File(path);
    } catch (const TagError&) {
        fillFromTagObject();
        return;
    }
    tagio::WindowReader file(path);
    if (!file.isOpen()) {
        fillFromTagObject();
        return;
    }
    const qint64 size = file.size();
    if (size < tagio::block::kTrailerSize)
        return;
    const QByteArray trailer = file.read(size - tagio::block::kTrailerSize, tagio::block::kTrailerSize);
    m_head = file.read(0, kHeadSize);
    if (trailer.size() < tagio::block::kTrailerSize || !isBlock(trailer)) {
        fillFromTagObject();
        return;
    }

    // The ID3v2 frames first, the trailer where the tag has no value: the trailer holds at most
    // 30 Latin-1 characters of each text, so the trailer this window itself writes beside a tag
    // must not hide the tag's full texts.
    const SongInfo fromTrailer = trailerSong(trailer);
    auto textField = [&](QString& field, const QString& trailerText, HeadField headField) {
        const QString fromTag = headText(headField);
        if (!fromTag.isEmpty()) {
            field = fromTag;
            m_headTexts[headField] = fromTag;
        } else {
            field = trailerText;
        }
    };
    textField(Song.Title, fromTrailer.Title, HeadTitle);
    textField(Song.Artist, fromTrailer.Artist, HeadArtist);
    textField(Song.Album, fromTrailer.Album, HeadAlbum);

    // A year counts only when it is after 1900.
    if (const QString fromTag = headText(HeadYear); tagio::leadingNumber(fromTag) > 1900) {
        Song.Year = tagio::leadingNumber(fromTag);
        m_headTexts[HeadYear] = fromTag;
    } else if (fromTrailer.Year > 0) {
        Song.Year = fromTrailer.Year;
    } else {
        Song.Year = tagio::leadingNumber(tag.Year());
    }

    // The track of "7/12" is 7.
    const QString trackText = headText(HeadTrack);
    const qsizetype slash = trackText.indexOf(u'/');
    const int tagTrack = tagio::leadingNumber(slash >= 0 ? trackText.left(slash) : trackText);
    if (tagTrack > 0) {
        Song.Track = tagTrack;
        m_headTexts[HeadTrack] = trackText;
    } else if (fromTrailer.Track > 0) {
        Song.Track = fromTrailer.Track;
    }

    if (tag.Genre() <= 125) {
        Song.Genre = tag.Genre();
    } else if (hasGenre(fromTrailer.Genre)) {
        Song.Genre = fromTrailer.Genre;
    } else {
        const QString head = headText(HeadGenre);
        m_headTexts[HeadGenre] = head;
        Song.Genre = CommonRoutines::GetGenreName(head);
    }
}

void ChangeMP3Tags::ReadWavTitle(const QString& path)
{
    using namespace tagio::block;
    tagio::WindowReader file(path);
    if (!file.isOpen())
        return;
    const qint64 size = file.size();
    if (size < kWavBlockSize)
        return;
    const QByteArray wavBlock = file.read(size - kWavBlockSize, kWavBlockSize);
    if (wavBlock.size() < kWavBlockSize || !isBlock(wavBlock))
        return;
    for (auto [field, offset] : {std::pair {&Song.Title, kTitle}, {&Song.Artist, kArtist}, {&Song.Album, kAlbum}}) {
        const QString text = fieldText(wavBlock, offset, kTextSize);
        if (!text.isEmpty())
            *field = text;
    }
    if (const int year = tagio::leadingNumber(tagio::latin1(wavBlock.mid(kYear, kYearSize))); year > 1900)
        Song.Year = year;
    if (const int track = quint8(wavBlock.at(kWavTrack)); track >= 1 && track <= 31)
        Song.Track = track;
    if (const int genre = quint8(wavBlock.at(kWavGenre)); hasGenre(genre))
        Song.Genre = genre;
}

std::optional<ChangeMP3Tags::TextRange> ChangeMP3Tags::FindFrameTextRange(
    const QString& frameId, const QString& text) const
{
    if (frameId.isEmpty() || text.isEmpty())
        return std::nullopt;
    const QString head = tagio::latin1(m_head);
    const qsizetype idAt = head.indexOf(frameId, 0, Qt::CaseSensitive);
    if (idAt < 0)
        return std::nullopt;
    const qsizetype textAt = head.indexOf(text, idAt + frameId.size(), Qt::CaseSensitive);
    if (textAt < 0)
        return std::nullopt;
    return TextRange {textAt, text.size()};
}

std::array<bool, ChangeMP3Tags::HeadFieldCount> ChangeMP3Tags::changedFields(const QString& path) const
{
    // Without a reading of this file to compare with, every field is the user's.
    if (!m_loaded || m_loadedPath != path)
        return kAllFields;
    const SongInfo& shown = *m_loaded;
    return {Song.Title != shown.Title, Song.Artist != shown.Artist, Song.Album != shown.Album, Song.Year != shown.Year,
        Song.Track != shown.Track, Song.Genre != shown.Genre};
}

bool ChangeMP3Tags::planMp3Blocks(const QString& path, const std::array<bool, HeadFieldCount>& changed,
    QList<tagio::Patch>* patches, QByteArray* tail, QByteArray* oldTrailer, QString* error)
{
    using namespace tagio::block;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    if (size < kTrailerSize)
        return true;
    const QByteArray last = tagio::readAt(file, size - kTrailerSize, kTrailerSize);
    if (last.size() < kTrailerSize) {
        *error = file.errorString();
        return false;
    }
    // A new trailer holds what the ID3v2 tag holds for the fields the user did not change, and
    // nothing where the tag has nothing (no genre the window only showed for want of one).
    cMP3ID3v2& tag = ID3v2Tag();
    const QString trackText = tag.Track();
    const SongInfo fromTag {tag.Title(), tag.Artist(), tag.Album(), tagio::leadingNumber(tag.Year()),
        tagio::leadingNumber(trackText.section(u'/', 0, 0)), hasGenre(tag.Genre()) ? tag.Genre() : -1};
    // The comment area of an existing trailer stays as it is.
    const QByteArray trailer = blockToWrite(last, kTrailerSize, Song, fromTag, changed, kTrailerTrack, kTrailerGenre);
    if (isBlock(last)) {
        patches->append({size - kTrailerSize, trailer});
        *oldTrailer = last;
    } else {
        *tail = trailer;
    }

    // A text the user emptied is also wiped from the raw ID3v2 frame it was read from, so that
    // it does not come back from there; only bytes inside an ID3v2 tag at the file's start.
    const qint64 wipeEnd = std::min(kHeadSize, cMP3ID3v2::KnownTagExtent(file).end);
    const bool emptied[HeadFieldCount] = {Song.Title.trimmed().isEmpty(), Song.Artist.trimmed().isEmpty(),
        Song.Album.trimmed().isEmpty(), Song.Year == 0, Song.Track == 0, !hasGenre(Song.Genre)};
    for (int field = 0; field < HeadFieldCount; ++field) {
        if (!changed[field] || !emptied[field] || m_headTexts.at(field).isEmpty())
            continue;
        const auto range = FindFrameTextRange(frameIdOf(HeadField(field)), m_headTexts.at(field));
        if (range && range->offset + range->length <= wipeEnd)
            patches->append({range->offset, QByteArray(range->length, '\0')});
    }
    return true;
}

bool ChangeMP3Tags::SaveMp3Info(const QString& path)
{
    // Everything is read and checked first, and the trailer, the wiped texts and the new tag are
    // then written in one edit of the file where it lies: a save that fails leaves the file as
    // it was, rather than with a new trailer in front of an old tag.
    try {
        cMP3ID3v2& tag = ID3v2Tag();
        tag.setMP3File(path);
        // Only the fields the user changed are written, so that what the window cannot show (a
        // year with its date, a track "7/12", a genre of free text, a title longer than the
        // trailer's) stays as it is, and a field the window only shows (the "Other" of a song
        // without a genre, an empty artist) is not written as if the user had set it.
        const std::array<bool, HeadFieldCount> changed = changedFields(path);
        QString error;
        QList<tagio::Patch> patches;
        QByteArray tail;
        QByteArray oldTrailer;
        if (!planMp3Blocks(path, changed, &patches, &tail, &oldTrailer, &error)) {
            reportBusy(QStringLiteral("Change MP3 Title"));
            return false;
        }
        SongInfo song = Song;
        FieldMask written = changed;
        QString comment;
        // A new tag in front of a trailer carries the trailer's fields as well as the edited
        // ones: many readers take an ID3v2 tag alone when there is one, and would lose what the
        // trailer held.
        if (!tag.HasID3v2Tag() && !oldTrailer.isEmpty()) {
            SongInfo kept = trailerSong(oldTrailer);
            kept.Track = carriedTrack(oldTrailer);
            const FieldMask present = presentFields(kept);
            for (int field = 0; field < HeadFieldCount; ++field)
                written[field] = changed[field] || present[field];
            song = mergeFields(Song, kept, changed);
            comment = trailerComment(oldTrailer);
        }
        writeFields(tag, song, written);
        if (!comment.isEmpty())
            tag.setComment(comment);
        tag.UpdateTogetherWith(patches, tail);
    } catch (const TagError&) {
        reportBusy(QStringLiteral("Change MP3 Title"));
        return false;
    }
    rememberSaved(path);
    return true;
}

void ChangeMP3Tags::rememberSaved(const QString& path)
{
    // The file now holds what was saved: a later save compares with that.
    m_loadedPath = path;
    m_loaded = Song;
}

bool ChangeMP3Tags::SaveWavTitle(const QString& path)
{
    using namespace tagio::block;
    auto write = [&]() {
        QFile file(path);
        if (!TagDisplay::openRegularFile(file))
            return false;
        const qint64 size = file.size();
        if (size < kWavBlockSize)
            return true;
        const QByteArray last = tagio::readAt(file, size - kWavBlockSize, kWavBlockSize);
        file.close();
        if (last.size() < kWavBlockSize)
            return false;
        // Only the fields the user changed; a new block has nothing in the others (not the
        // "Unknown" the window shows for a song without a title block).
        const QByteArray wavBlock
            = blockToWrite(last, kWavBlockSize, Song, SongInfo {}, changedFields(path), kWavTrack, kWavGenre);
        platform::files::InPlaceEdit edit;
        edit.expectedSize = size;
        edit.writes.append({isBlock(last) ? size - kWavBlockSize : size, wavBlock});
        return bool(tagio::editFile(path, edit));
    };
    if (!write()) {
        reportBusy(QStringLiteral("Change WAV Title"));
        return false;
    }
    rememberSaved(path);
    return true;
}
