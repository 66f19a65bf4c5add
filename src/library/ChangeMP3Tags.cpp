#include "ChangeMP3Tags.h"

#include <algorithm>

#include <QFile>

#include <sys/stat.h>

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

// The fields shared by the trailer and the WAV block: "TAG", the texts, the year ("####": no
// text for 0), the track byte (0 for none or a number a byte cannot hold) and the genre byte.
void writeBlockFields(QByteArray& block, const SongInfo& song, int trackOffset, int genreOffset)
{
    using namespace tagio::block;
    block.replace(0, 3, "TAG");
    putField(block, kTitle, kTextSize, song.Title);
    putField(block, kArtist, kTextSize, song.Artist);
    putField(block, kAlbum, kTextSize, song.Album);
    putField(block, kYear, kYearSize, song.Year == 0 ? QString() : QString::number(song.Year));
    block[trackOffset] = char(song.Track >= 0 && song.Track <= 255 ? song.Track : 0);
    block[genreOffset] = char(hasGenre(song.Genre) ? song.Genre : kNoGenre);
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

// A save makes a read-only file writable before it writes; a save that fails gives the file its
// former permissions back, so that it is left exactly as it was.
class PermissionsGuard {
public:
    explicit PermissionsGuard(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        struct stat info { };
        if (::stat(m_path.constData(), &info) == 0 && S_ISREG(info.st_mode))
            m_mode = info.st_mode & 07777;
    }
    void restore() const
    {
        struct stat info { };
        if (m_mode && ::stat(m_path.constData(), &info) == 0 && (info.st_mode & 07777) != *m_mode)
            ::chmod(m_path.constData(), *m_mode);
    }

private:
    QByteArray m_path;
    std::optional<mode_t> m_mode;
};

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
    // 30 characters of each text, and only the printable ASCII ones survive reading it, so the
    // trailer this window itself writes beside a tag must not hide the tag's full texts.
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

bool ChangeMP3Tags::planMp3Blocks(
    const QString& path, QList<tagio::Patch>* patches, QByteArray* tail, QString* error) const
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
    const bool hasTrailer = isBlock(last);
    // The comment area of an existing trailer stays as it is.
    QByteArray trailer = hasTrailer ? last : QByteArray(kTrailerSize, '\0');
    writeBlockFields(trailer, Song, kTrailerTrack, kTrailerGenre);
    if (hasTrailer)
        patches->append({size - kTrailerSize, trailer});
    else
        *tail = trailer;

    // A text the user emptied is also wiped from the raw ID3v2 frame it was read from, so that
    // it does not come back from there; only bytes inside an ID3v2 tag at the file's start.
    const qint64 wipeEnd = std::min(kHeadSize, cMP3ID3v2::KnownTagExtent(file).end);
    const bool emptied[HeadFieldCount] = {Song.Title.trimmed().isEmpty(), Song.Artist.trimmed().isEmpty(),
        Song.Album.trimmed().isEmpty(), Song.Year == 0, Song.Track == 0, !hasGenre(Song.Genre)};
    for (int field = 0; field < HeadFieldCount; ++field) {
        if (!emptied[field] || m_headTexts.at(field).isEmpty())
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
    // then written in one replacement of the file: a save that fails leaves the file as it was,
    // rather than with a new trailer in front of an old tag.
    const PermissionsGuard permissions(path);
    QString error;
    QList<tagio::Patch> patches;
    QByteArray tail;
    if (!tagio::makeWritable(path, &error) || !planMp3Blocks(path, &patches, &tail, &error)) {
        permissions.restore();
        reportBusy(QStringLiteral("Change MP3 Title"));
        return false;
    }
    try {
        cMP3ID3v2& tag = ID3v2Tag();
        tag.setMP3File(path);
        // Only the fields the user changed replace their frames, so that what the window cannot
        // show (a year with its date, a track "7/12", a genre of free text, a title longer than
        // the trailer's) stays as it is. A file without a tag gets every field.
        const bool all = !tag.HasID3v2Tag() || !m_loaded || m_loadedPath != path;
        auto changed = [&](auto member) { return all || Song.*member != m_loaded.value().*member; };
        if (changed(&SongInfo::Title))
            tag.setTitle(Song.Title);
        if (changed(&SongInfo::Artist))
            tag.setArtist(Song.Artist);
        if (changed(&SongInfo::Album))
            tag.setAlbum(Song.Album);
        // Numbers are written as plain digits; a number taken away takes its frame with it.
        if (changed(&SongInfo::Year)) {
            removeFrames(tag, {QStringLiteral("TYER"), QStringLiteral("TDRC")});
            if (Song.Year > 0)
                tag.setYear(QString::number(Song.Year));
        }
        if (changed(&SongInfo::Track)) {
            removeFrames(tag, {QStringLiteral("TRCK")});
            if (Song.Track > 0)
                tag.setTrack(QString::number(Song.Track));
        }
        if (changed(&SongInfo::Genre)) {
            if (hasGenre(Song.Genre))
                tag.setGenre(Song.Genre);
            else
                removeFrames(tag, {QStringLiteral("TCON")});
        }
        tag.UpdateTogetherWith(patches, tail);
    } catch (const TagError&) {
        permissions.restore();
        reportBusy(QStringLiteral("Change MP3 Title"));
        return false;
    }
    return true;
}

bool ChangeMP3Tags::SaveWavTitle(const QString& path)
{
    using namespace tagio::block;
    const PermissionsGuard permissions(path);
    QString error;
    auto write = [&]() {
        if (!tagio::makeWritable(path, &error))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const qint64 size = file.size();
        if (size < kWavBlockSize)
            return true;
        const QByteArray last = tagio::readAt(file, size - kWavBlockSize, kWavBlockSize);
        file.close();
        if (last.size() < kWavBlockSize)
            return false;
        const bool hasBlock = isBlock(last);
        QByteArray wavBlock(kWavBlockSize, '\0');
        writeBlockFields(wavBlock, Song, kWavTrack, kWavGenre);
        if (hasBlock)
            return tagio::rewriteFile(path, {}, 0, {{size - kWavBlockSize, wavBlock}}, {}, &error);
        return tagio::rewriteFile(path, {}, 0, {}, wavBlock, &error);
    };
    if (!write()) {
        permissions.restore();
        reportBusy(QStringLiteral("Change WAV Title"));
        return false;
    }
    return true;
}
