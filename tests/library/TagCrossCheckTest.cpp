// Tags written here and read by an outside reader (python3-mutagen), and the other way round;
// a re-tagged MP3 still decodes (GStreamer) to the same length.
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TagFixtures.h"
#include "TestSupport.h"
#include "library/ChangeMP3Tags.h"
#include "library/FindSongTags.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace {

// load_v1=False keeps the old trailer from standing in for a missing ID3v2 tag, and
// translate=False leaves a version 2.3 year under TYER instead of turning it into TDRC. A failed
// tag read becomes an 'error' entry, so the script still ends normally and the test can show the
// reason. The trailer is parsed separately from the last 128 bytes.
const char* const kReadScript = R"(
import sys, json
from mutagen.id3 import ID3, ParseID3v1
path = sys.argv[1]
out = {}
try:
    tag = ID3(path, load_v1=False, translate=False)
    out['version'] = tag.version[1]
    for key in ('TIT2', 'TPE1', 'TALB', 'TYER', 'TDRC', 'TRCK', 'TCON'):
        if key in tag:
            out[key] = str(tag[key].text[0])
except Exception as error:
    out['error'] = repr(error)
with open(path, 'rb') as f:
    data = f.read()
v1 = ParseID3v1(data[-128:]) if len(data) >= 128 else None
if v1:
    out['v1'] = {key: str(frame.text[0]) for key, frame in v1.items() if hasattr(frame, 'text')}
print(json.dumps(out))
)";

// Writes a version 2.3 tag in Latin-1 (encoding=0), and v1=2 makes mutagen add the ID3v1 trailer
// even where the file has none. The genre goes in as the name Jazz, so a reader must map it to
// number 8 itself.
const char* const kWriteScript = R"(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TYER, TRCK, TCON
tag = ID3()
tag.add(TIT2(encoding=0, text='Their Title'))
tag.add(TPE1(encoding=0, text='Their Band'))
tag.add(TALB(encoding=0, text='Their Album'))
tag.add(TYER(encoding=0, text='1997'))
tag.add(TRCK(encoding=0, text='5'))
tag.add(TCON(encoding=0, text='Jazz'))
tag.save(sys.argv[1], v2_version=3, v1=2)
)";

// Every frame mutagen finds, as it finds them, and the tag's whole length.
const char* const kFramesScript = R"(
import sys, json, hashlib
from mutagen.id3 import ID3
out = {}
try:
    tag = ID3(sys.argv[1], load_v1=False, translate=False)
    out['version'] = tag.version[1]
    out['size'] = tag.size
    out['frames'] = sorted(frame.FrameID for frame in tag.values())
    for frame in tag.values():
        if frame.FrameID == 'APIC':
            out['APIC'] = {'mime': frame.mime, 'type': int(frame.type), 'length': len(frame.data),
                           'sha1': hashlib.sha1(frame.data).hexdigest()}
        elif hasattr(frame, 'text'):
            out[frame.FrameID] = str(frame.text[0])
except Exception as error:
    out['error'] = repr(error)
print(json.dumps(out))
)";

// An empty object means that Python itself failed. It has no 'error' entry either, so callers also
// compare version or frames, which an empty object cannot match.
QJsonObject mutagenFrames(const QString& path)
{
    QByteArray out;
    if (fx::python(QString::fromLatin1(kFramesScript), {path}, &out) != 0)
        return {};
    return QJsonDocument::fromJson(out).object();
}

// What GStreamer's discoverer lists of a file's tags, one "name: value" line each.
QString gstreamerTags(const QString& path)
{
    QByteArray out;
    if (testsupport::runProgram(QStringLiteral("gst-discoverer-1.0"), {QStringLiteral("-v"), path}, &out) != 0)
        return {};
    return QString::fromUtf8(out);
}

// Unlike mutagenFrames(), this reports a fixed choice of text frames, but adds the ID3v1 trailer
// as a nested "v1" object. It fails in the same way, with an empty object.
QJsonObject mutagenRead(const QString& path)
{
    QByteArray out;
    if (fx::python(QString::fromLatin1(kReadScript), {path}, &out) != 0)
        return {};
    return QJsonDocument::fromJson(out).object();
}

// The decoded audio's length in bytes (16-bit samples), -1 when GStreamer could not decode it.
qint64 decodedLength(const QString& path, const QTemporaryDir& dir)
{
    const QString raw = dir.filePath(QStringLiteral("decoded.raw"));
    // The same raw file name serves each call, so an earlier result must go first or its size
    // could be taken for the new one.
    QFile::remove(raw);
    // The sample format is pinned to S16LE so that the byte counts of two runs can be compared.
    // Rate and channels stay as the decoder gives them, which is enough for comparing a file with
    // itself.
    const int rc = testsupport::runProgram(QStringLiteral("gst-launch-1.0"),
        {QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + path, QStringLiteral("!"),
            QStringLiteral("decodebin"), QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!"),
            QStringLiteral("audio/x-raw,format=S16LE"), QStringLiteral("!"), QStringLiteral("filesink"),
            QStringLiteral("location=") + raw});
    // A missing output file has size 0, so callers ask for a length above 0 before they use it as
    // a yardstick.
    return rc == 0 ? QFile(raw).size() : -1;
}

// GoogleTest builds a new fixture for each test, so each one gets its own directory and a fresh
// MP3 to change. A skip in SetUp() also skips the test body, which may therefore rely on m_mp3
// being there.
class CrossCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fx::hasMutagen())
            GTEST_SKIP() << "python3-mutagen is not installed";
        m_mp3 = fx::makeMp3(m_dir, QStringLiteral("plain.mp3"));
        if (m_mp3.isEmpty())
            GTEST_SKIP() << "ffmpeg could not make an MP3";
    }
    QTemporaryDir m_dir;
    QString m_mp3;
};

// One save has to fill both places a tag can live: the ID3v2 tag in front and the ID3v1 trailer at
// the end. The same six values are then looked up in each through mutagen.
TEST_F(CrossCheck, OurTagsReadByMutagen)
{
    ChangeMP3Tags tags;
    tags.LoadSongInfo(m_mp3);
    // The values are set by position: title, artist, album, year, track, genre. Genre 17 is Rock
    // in the ID3v1 list.
    tags.Song = SongInfo {
        QStringLiteral("Crossing Title"), QStringLiteral("Some Band"), QStringLiteral("An Album"), 2001, 7, 17};
    ASSERT_TRUE(tags.SaveMp3Info(m_mp3));

    const QJsonObject read = mutagenRead(m_mp3);
    ASSERT_FALSE(read.contains(QStringLiteral("error")))
        << read.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(read.value(QStringLiteral("version")).toInt(), 3);
    EXPECT_EQ(read.value(QStringLiteral("TIT2")).toString(), QStringLiteral("Crossing Title"));
    EXPECT_EQ(read.value(QStringLiteral("TPE1")).toString(), QStringLiteral("Some Band"));
    EXPECT_EQ(read.value(QStringLiteral("TALB")).toString(), QStringLiteral("An Album"));
    // Year and track are trimmed before the comparison, so blanks around the digits are accepted
    // here. The other texts must match exactly.
    EXPECT_EQ(read.value(QStringLiteral("TYER")).toString().trimmed(), QStringLiteral("2001"));
    EXPECT_EQ(read.value(QStringLiteral("TRCK")).toString().trimmed(), QStringLiteral("7"));
    // The script passes on the frame's raw text, so this also shows that number 17 is stored in
    // ID3v2 as a name and not as "(17)".
    EXPECT_EQ(read.value(QStringLiteral("TCON")).toString(), QStringLiteral("Rock"));

    // Mutagen gives trailer fields ID3v2.4 frame names, so the year is under TDRC here although
    // the tag in front has it under TYER.
    const QJsonObject v1 = read.value(QStringLiteral("v1")).toObject();
    EXPECT_EQ(v1.value(QStringLiteral("TIT2")).toString(), QStringLiteral("Crossing Title"));
    EXPECT_EQ(v1.value(QStringLiteral("TPE1")).toString(), QStringLiteral("Some Band"));
    EXPECT_EQ(v1.value(QStringLiteral("TALB")).toString(), QStringLiteral("An Album"));
    EXPECT_EQ(v1.value(QStringLiteral("TDRC")).toString(), QStringLiteral("2001"));
    EXPECT_EQ(v1.value(QStringLiteral("TRCK")).toString(), QStringLiteral("7"));
    EXPECT_EQ(v1.value(QStringLiteral("TCON")).toString(), QStringLiteral("17")); // its form of genre 17, Rock
}

// The same file goes through three readers in turn: the ID3v2 class alone, the editing class and
// the search class. They must agree on the content, but the search class returns it in a form of
// its own.
TEST_F(CrossCheck, MutagenTagsReadByUs)
{
    ASSERT_EQ(fx::python(QString::fromLatin1(kWriteScript), {m_mp3}), 0);

    cMP3ID3v2 tag;
    tag.setMP3File(m_mp3);
    EXPECT_EQ(tag.TagVersion(), 3);
    EXPECT_EQ(tag.Title(), QStringLiteral("Their Title"));
    EXPECT_EQ(tag.Artist(), QStringLiteral("Their Band"));
    EXPECT_EQ(tag.Album(), QStringLiteral("Their Album"));
    EXPECT_EQ(tag.Year(), QStringLiteral("1997"));
    EXPECT_EQ(tag.Track(), QStringLiteral("5"));
    EXPECT_EQ(tag.Genre(), 8);

    ChangeMP3Tags tags;
    tags.LoadSongInfo(m_mp3);
    EXPECT_EQ(tags.Song.Title, QStringLiteral("Their Title"));
    EXPECT_EQ(tags.Song.Artist, QStringLiteral("Their Band"));
    EXPECT_EQ(tags.Song.Album, QStringLiteral("Their Album"));
    EXPECT_EQ(tags.Song.Year, 1997);
    EXPECT_EQ(tags.Song.Track, 5);
    EXPECT_EQ(tags.Song.Genre, 8);

    FindSongTags search;
    ASSERT_TRUE(search.ReadSongInfo(m_mp3));
    // The search class returns texts in lower case, so "Their Title" comes back as "their title".
    // Its genre is one above the ID3v1 number: Jazz is 8 for the two readers above and 9 here.
    EXPECT_EQ(search.TagTitle, QStringLiteral("their title"));
    EXPECT_EQ(search.TagYear, 1997);
    EXPECT_EQ(search.TagGenre, 9);
}

// Decoding goes through the whole file, so a tag with a wrong length would show up as lost or
// added samples. Each file is compared with its own length before the save.
TEST_F(CrossCheck, RetaggedMp3DecodesToTheSameLength)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty())
        GTEST_SKIP() << "GStreamer's gst-launch-1.0 is not installed";
    const qint64 plainLength = decodedLength(m_mp3, m_dir);
    ASSERT_GT(plainLength, 0);

    // A tag in front of untagged audio, then a tag of another writer replaced by ours.
    ChangeMP3Tags tags;
    tags.LoadSongInfo(m_mp3);
    tags.Song = SongInfo {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), 1999, 2, 0};
    ASSERT_TRUE(tags.SaveMp3Info(m_mp3));
    EXPECT_EQ(decodedLength(m_mp3, m_dir), plainLength);

    const QString other = fx::makeMp3(m_dir, QStringLiteral("other.mp3"));
    ASSERT_EQ(fx::python(QString::fromLatin1(kWriteScript), {other}), 0);
    const qint64 otherLength = decodedLength(other, m_dir);
    ChangeMP3Tags retag;
    retag.LoadSongInfo(other);
    // Only the title changes. The artist checked at the end must therefore have come through
    // LoadSongInfo() and been written back by the save.
    retag.Song.Title = QStringLiteral("Retagged");
    ASSERT_TRUE(retag.SaveMp3Info(other));
    EXPECT_EQ(decodedLength(other, m_dir), otherLength);
    const QJsonObject read = mutagenRead(other);
    EXPECT_EQ(read.value(QStringLiteral("TIT2")).toString(), QStringLiteral("Retagged"));
    EXPECT_EQ(read.value(QStringLiteral("TPE1")).toString(), QStringLiteral("Their Band"));
}

TEST_F(CrossCheck, OurTagWithALargePictureIsReadWholeByOthers)
{
    const bool gstreamer = !QStandardPaths::findExecutable(QStringLiteral("gst-discoverer-1.0")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty();
    if (!gstreamer)
        GTEST_SKIP() << "GStreamer's tools are not installed";
    // The untagged bytes are kept from before the save. They later give the tag's length and prove
    // that the audio was not touched.
    const QByteArray audio = fx::readFile(m_mp3);
    const qint64 plainLength = decodedLength(m_mp3, m_dir);
    ASSERT_GT(plainLength, 0);

    // 100 KB of picture bytes, every byte value among them.
    QByteArray picture(100 * 1024, '\0');
    // The division shifts the pattern by one every 251 bytes, so it does not simply repeat every
    // 256. Byte 1 is 7919 & 0xFF = 0xEF, and byte 251 is (1987669 + 1) & 0xFF = 0x56. Zero bytes
    // occur too, so code that stops at a terminator would cut the picture short.
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 7919 + i / 251) & 0xFF);
    cMP3ID3v2 tag;
    tag.setMP3File(m_mp3);
    tag.setTitle(QStringLiteral("Picture Title"));
    tag.setArtist(QStringLiteral("Picture Band"));
    tag.setAlbum(QStringLiteral("Picture Album"));
    tag.setYear(QStringLiteral("2001"));
    tag.setTrack(QStringLiteral("7"));
    tag.setGenre(17);
    // Picture frame data after the encoding byte: MIME type, picture type 3, empty description.
    tag.AddTag(QStringLiteral("APIC"),
        QStringLiteral("image/png") + QChar(0) + QChar(3) + QChar(0) + QString::fromLatin1(picture));
    tag.Update();

    const QByteArray written = fx::readFile(m_mp3);
    // The difference is the tag's length only if nothing was added behind the audio. The
    // comparison below settles that: a trailer at the end would make it fail.
    const qint64 tagLength = written.size() - audio.size();
    // The tag takes whole blocks of 2048 bytes. The picture frame alone has 102423 bytes, more
    // than 50 blocks (102400), so at least 51 blocks or 104448 bytes are needed.
    ASSERT_EQ(tagLength % 2048, 0);
    EXPECT_EQ(written.mid(tagLength), audio);

    const QJsonObject read = mutagenFrames(m_mp3);
    ASSERT_FALSE(read.contains(QStringLiteral("error")))
        << read.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(read.value(QStringLiteral("version")).toInt(), 3);
    // Mutagen's size counts the 10 header bytes as well, so it equals the tag's full length on
    // disk, padding included. A smaller value would leave padding to be taken for audio.
    EXPECT_EQ(read.value(QStringLiteral("size")).toInteger(), tagLength);
    // The script sorts the frame names, hence the alphabetical order. The whole list is compared,
    // so a frame written twice or an unexpected one fails too.
    const QStringList expectedFrames = {"APIC", "TALB", "TCON", "TIT2", "TPE1", "TRCK", "TYER"};
    EXPECT_EQ(read.value(QStringLiteral("frames")).toVariant().toStringList(), expectedFrames);
    EXPECT_EQ(read.value(QStringLiteral("TIT2")).toString(), QStringLiteral("Picture Title"));
    EXPECT_EQ(read.value(QStringLiteral("TPE1")).toString(), QStringLiteral("Picture Band"));
    EXPECT_EQ(read.value(QStringLiteral("TALB")).toString(), QStringLiteral("Picture Album"));
    EXPECT_EQ(read.value(QStringLiteral("TYER")).toString(), QStringLiteral("2001"));
    EXPECT_EQ(read.value(QStringLiteral("TRCK")).toString(), QStringLiteral("7"));
    EXPECT_EQ(read.value(QStringLiteral("TCON")).toString(), QStringLiteral("Rock"));
    const QJsonObject apic = read.value(QStringLiteral("APIC")).toObject();
    EXPECT_EQ(apic.value(QStringLiteral("mime")).toString(), QStringLiteral("image/png"));
    EXPECT_EQ(apic.value(QStringLiteral("type")).toInt(), 3);
    // Length and hash together show that each picture byte survived the way through QString and
    // back, without sending 100 KB through JSON.
    EXPECT_EQ(apic.value(QStringLiteral("length")).toInteger(), picture.size());
    EXPECT_EQ(apic.value(QStringLiteral("sha1")).toString(),
        QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha1).toHex()));

    // GStreamer: the text frames as tags, the picture (not a real image) as the raw frame of
    // 10 header bytes and 1 + 12 + 100 KB data bytes, and the decoded audio as long as before.
    const QString tags = gstreamerTags(m_mp3);
    // The last entry adds up to 10 + 13 + 102400 = 102423 bytes, so a frame cut at any point would
    // show a smaller number. Lines are searched one by one, so their order and other output do not
    // matter.
    for (const char* line : {"title: Picture Title", "artist: Picture Band", "album: Picture Album", "track number: 7",
             "genre: Rock", "ID3v2 frame: buffer of 102423 bytes"})
        EXPECT_TRUE(tags.contains(QLatin1String(line))) << line << "\n" << tags.toStdString();
    EXPECT_TRUE(tags.contains(QLatin1String("datetime: 2001"))) << tags.toStdString();
    EXPECT_EQ(decodedLength(m_mp3, m_dir), plainLength);
}

TEST(CrossCheckCorpus, FilesOfOtherWritersThatOnceFailedReadAndSave)
{
    // Two files whose version 2.4 tags carry pictures: their synch-safe sizes were once read
    // plain, the walk ran into the picture data and the save stopped halfway.
    const QString corpus = fx::corpusDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "no shared corpus";
    if (!fx::hasMutagen())
        GTEST_SKIP() << "python3-mutagen is not installed";
    int shown = 0;
    // Answers message boxes in the user's place and counts them. The count must stay 0, as neither
    // reading nor saving these files may raise a box.
    MsgDefs::SetTestResponder([&shown](const QString&, int, const QString&) {
        ++shown;
        return 1;
    });
    QTemporaryDir dir;
    for (const char* name : {"atldotnet/id3v2.4_UTF8.mp3", "atldotnet/id3v2.4_UTF8_extendedTag.mp3"}) {
        SCOPED_TRACE(name);
        const QByteArray original = fx::readFile(corpus + u'/' + QLatin1String(name));
        // readFile() also returns nothing for a file it cannot open, so with a corpus present a
        // missing sample fails the test instead of skipping it.
        ASSERT_FALSE(original.isEmpty());
        // Works on a copy, so the shared corpus stays as it is. The second sample overwrites the
        // first under the same name.
        const QString path = fx::writeFile(dir, QStringLiteral("song.mp3"), original);
        // Mutagen's reading, taken before the save, supplies the expected texts, so none are
        // spelled out here.
        const QJsonObject theirs = mutagenFrames(path);

        cMP3ID3v2 tag;
        ASSERT_NO_THROW(tag.setMP3File(path));
        EXPECT_EQ(tag.Title(), theirs.value(QStringLiteral("TIT2")).toString());
        EXPECT_EQ(tag.Artist(), theirs.value(QStringLiteral("TPE1")).toString());
        EXPECT_EQ(tag.Album(), theirs.value(QStringLiteral("TALB")).toString());
        EXPECT_EQ(tag.TagsInFrame(QStringLiteral("APIC")), 2);

        QBuffer buffer;
        buffer.setData(original);
        buffer.open(QIODevice::ReadOnly);
        // The end of the old tag is where the audio starts. It must be taken from the original
        // bytes, because the save replaces the tag with one that may differ in length.
        const qint64 oldEnd = cMP3ID3v2::KnownTagExtent(buffer).end;
        ASSERT_GT(oldEnd, 0);
        ChangeMP3Tags song;
        song.LoadSongInfo(path);
        song.Song.Title = QStringLiteral("Saved");
        ASSERT_TRUE(song.SaveMp3Info(path));
        EXPECT_EQ(shown, 0);
        const QByteArray written = fx::readFile(path);
        const QByteArray audio = original.mid(oldEnd);
        // The saved file is new tag, audio, 128-byte trailer, so the audio's start is counted back
        // from the end. With 5000 audio bytes in a file of 9224, it starts at 9224 - 128 - 5000 =
        // 4096, which is also the tag size mutagen must report below.
        EXPECT_EQ(written.mid(written.size() - 128 - audio.size(), audio.size()), audio);
        const QJsonObject after = mutagenFrames(path);
        ASSERT_FALSE(after.contains(QStringLiteral("error")))
            << after.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(after.value(QStringLiteral("TIT2")).toString(), QStringLiteral("Saved"));
        EXPECT_EQ(after.value(QStringLiteral("size")).toInteger(), written.size() - 128 - audio.size());
    }
    // The responder refers to the local counter, so it has to be removed before that goes out of
    // scope.
    MsgDefs::SetTestResponder(nullptr);
}

// Needs no mutagen, so it stands outside the fixture. FFmpeg writes the attributes, and the search
// class must return them in the same form as for an MP3: lower-case album, and Jazz as 9.
TEST(CrossCheckWma, AttributesOfAnFfmpegWmaFile)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.wma"));
    ASSERT_EQ(testsupport::runProgram(ffmpeg,
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("sine=frequency=660:duration=1"), QStringLiteral("-c:a"),
                      QStringLiteral("wmav2"), QStringLiteral("-metadata"), QStringLiteral("album=Far Album"),
                      QStringLiteral("-metadata"), QStringLiteral("WM/Year=2001"), QStringLiteral("-metadata"),
                      QStringLiteral("genre=Jazz"), path}),
        0);
    FindSongTags tags;
    ASSERT_TRUE(tags.ReadSongInfo(path));
    EXPECT_EQ(tags.TagAlbum, QStringLiteral("far album"));
    EXPECT_EQ(tags.TagYear, 2001);
    EXPECT_EQ(tags.TagGenre, 9);
}

} // namespace
