#include "ChangeMP3Tags.h"

#include <algorithm>

#include <QFile>

#include "LibraryMessages.h"
#include "TagFileIo.h"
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
    QString text = tagio::trimTrailingBlanks(tagio::latin1(block.mid(offset, size)));
    return CommonRoutines::KeepPrintableChars(text);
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

} // namespace

cMP3ID3v2& ChangeMP3Tags::ID3v2Tag()
{
    if (!m_tag)
        m_tag = std::make_unique<cMP3ID3v2>();
    return *m_tag;
}

QString ChangeMP3Tags::headText(HeadField field) const
{
    QString frameId = frameIdOf(field);
    int maxLength = kHeadMarkers.at(field).maxLength;
    return CommonRoutines::ParseTrackText(tagio::latin1(m_head), frameId, maxLength);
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

    using namespace tagio::block;
    auto textField = [&](QString& field, int offset, HeadField headField, const QString& fromTag) {
        field = fieldText(trailer, offset, kTextSize);
        if (!field.isEmpty())
            return;
        const QString head = headText(headField);
        if (!head.isEmpty()) {
            field = head;
            m_headTexts[headField] = head;
        } else {
            field = fromTag;
        }
    };
    textField(Song.Title, kTitle, HeadTitle, tag.Title());
    textField(Song.Artist, kArtist, HeadArtist, tag.Artist());
    textField(Song.Album, kAlbum, HeadAlbum, tag.Album());

    // A year counts only when it is after 1900.
    const int year = tagio::leadingNumber(tagio::latin1(trailer.mid(kYear, kYearSize)));
    if (year > 1900) {
        Song.Year = year;
    } else if (const QString head = headText(HeadYear); tagio::leadingNumber(head) > 1900) {
        Song.Year = tagio::leadingNumber(head);
        m_headTexts[HeadYear] = head;
    } else {
        Song.Year = tagio::leadingNumber(tag.Year());
    }

    // Track bytes above 31 are taken for the last letter of a full-length comment.
    const int track = quint8(trailer.at(kTrailerTrack));
    if (track >= 1 && track <= 31) {
        Song.Track = track;
    } else {
        const QString head = headText(HeadTrack);
        m_headTexts[HeadTrack] = head;
        const qsizetype slash = head.indexOf(u'/');
        const int number = tagio::leadingNumber(slash >= 0 ? head.left(slash) : head);
        Song.Track = number > 0 ? number : tagio::leadingNumber(tag.Track());
    }

    const int genre = quint8(trailer.at(kTrailerGenre));
    if (hasGenre(genre)) {
        Song.Genre = genre;
    } else if (tag.Genre() <= 125) {
        Song.Genre = tag.Genre();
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
    QString error;
    QList<tagio::Patch> patches;
    QByteArray tail;
    if (!tagio::makeWritable(path, &error) || !planMp3Blocks(path, &patches, &tail, &error)) {
        reportBusy(QStringLiteral("Change MP3 Title"));
        return false;
    }
    try {
        cMP3ID3v2& tag = ID3v2Tag();
        tag.setMP3File(path);
        tag.setTitle(Song.Title);
        tag.setArtist(Song.Artist);
        tag.setAlbum(Song.Album);
        tag.setYear(u' ' + QString::number(Song.Year));
        tag.setTrack(u' ' + QString::number(Song.Track));
        if (hasGenre(Song.Genre)) {
            tag.setGenre(Song.Genre);
        } else {
            try {
                tag.RemoveFrame(QStringLiteral("TCON"));
            } catch (const TagError&) {
                // No genre frame to remove.
            }
        }
        tag.UpdateTogetherWith(patches, tail);
    } catch (const TagError&) {
        reportBusy(QStringLiteral("Change MP3 Title"));
        return false;
    }
    return true;
}

bool ChangeMP3Tags::SaveWavTitle(const QString& path)
{
    using namespace tagio::block;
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
        reportBusy(QStringLiteral("Change WAV Title"));
        return false;
    }
    return true;
}
