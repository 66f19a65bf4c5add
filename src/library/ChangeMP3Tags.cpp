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
    using namespace tagio::block;
    auto textField = [&](QString& field, int offset, HeadField headField) {
        const QString fromTag = headText(headField);
        if (!fromTag.isEmpty()) {
            field = fromTag;
            m_headTexts[headField] = fromTag;
        } else {
            field = fieldText(trailer, offset, kTextSize);
        }
    };
    textField(Song.Title, kTitle, HeadTitle);
    textField(Song.Artist, kArtist, HeadArtist);
    textField(Song.Album, kAlbum, HeadAlbum);

    // A year counts only when it is after 1900.
    const int trailerYear = tagio::leadingNumber(tagio::latin1(trailer.mid(kYear, kYearSize)));
    if (const QString fromTag = headText(HeadYear); tagio::leadingNumber(fromTag) > 1900) {
        Song.Year = tagio::leadingNumber(fromTag);
        m_headTexts[HeadYear] = fromTag;
    } else if (trailerYear > 1900) {
        Song.Year = trailerYear;
    } else {
        Song.Year = tagio::leadingNumber(tag.Year());
    }

    // The track of "7/12" is 7. Track bytes above 31 are taken for the last letter of a
    // full-length comment.
    const QString trackText = headText(HeadTrack);
    const qsizetype slash = trackText.indexOf(u'/');
    const int tagTrack = tagio::leadingNumber(slash >= 0 ? trackText.left(slash) : trackText);
    const int trailerTrack = quint8(trailer.at(kTrailerTrack));
    if (tagTrack > 0) {
        Song.Track = tagTrack;
        m_headTexts[HeadTrack] = trackText;
    } else if (trailerTrack >= 1 && trailerTrack <= 31) {
        Song.Track = trailerTrack;
    }

    const int genre = quint8(trailer.at(kTrailerGenre));
    if (tag.Genre() <= 125) {
        Song.Genre = tag.Genre();
    } else if (hasGenre(genre)) {
        Song.Genre = genre;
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
    QList<tagio::Patch>* patches, QByteArray* tail, QString* error)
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
    if (isBlock(last))
        patches->append({size - kTrailerSize, trailer});
    else
        *tail = trailer;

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
        if (!planMp3Blocks(path, changed, &patches, &tail, &error)) {
            reportBusy(QStringLiteral("Change MP3 Title"));
            return false;
        }
        if (changed[HeadTitle])
            tag.setTitle(Song.Title);
        if (changed[HeadArtist])
            tag.setArtist(Song.Artist);
        if (changed[HeadAlbum])
            tag.setAlbum(Song.Album);
        // Numbers are written as plain digits; a number taken away takes its frame with it.
        if (changed[HeadYear]) {
            removeFrames(tag, {QStringLiteral("TYER"), QStringLiteral("TDRC")});
            if (Song.Year > 0)
                tag.setYear(QString::number(Song.Year));
        }
        if (changed[HeadTrack]) {
            removeFrames(tag, {QStringLiteral("TRCK")});
            if (Song.Track > 0)
                tag.setTrack(QString::number(Song.Track));
        }
        if (changed[HeadGenre]) {
            if (hasGenre(Song.Genre))
                tag.setGenre(Song.Genre);
            else
                removeFrames(tag, {QStringLiteral("TCON")});
        }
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
