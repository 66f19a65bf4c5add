// Tags written here and read by an outside reader (python3-mutagen), and the other way round;
// a re-tagged MP3 still decodes (GStreamer) to the same length.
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

namespace {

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
    QFile::remove(raw);
    const int rc = testsupport::runProgram(QStringLiteral("gst-launch-1.0"),
        {QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + path, QStringLiteral("!"),
            QStringLiteral("decodebin"), QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!"),
            QStringLiteral("audio/x-raw,format=S16LE"), QStringLiteral("!"), QStringLiteral("filesink"),
            QStringLiteral("location=") + raw});
    return rc == 0 ? QFile(raw).size() : -1;
}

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

TEST_F(CrossCheck, OurTagsReadByMutagen)
{
    ChangeMP3Tags tags;
    tags.LoadSongInfo(m_mp3);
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
    EXPECT_EQ(read.value(QStringLiteral("TYER")).toString().trimmed(), QStringLiteral("2001"));
    EXPECT_EQ(read.value(QStringLiteral("TRCK")).toString().trimmed(), QStringLiteral("7"));
    EXPECT_EQ(read.value(QStringLiteral("TCON")).toString(), QStringLiteral("Rock"));

    const QJsonObject v1 = read.value(QStringLiteral("v1")).toObject();
    EXPECT_EQ(v1.value(QStringLiteral("TIT2")).toString(), QStringLiteral("Crossing Title"));
    EXPECT_EQ(v1.value(QStringLiteral("TPE1")).toString(), QStringLiteral("Some Band"));
    EXPECT_EQ(v1.value(QStringLiteral("TALB")).toString(), QStringLiteral("An Album"));
    EXPECT_EQ(v1.value(QStringLiteral("TDRC")).toString(), QStringLiteral("2001"));
    EXPECT_EQ(v1.value(QStringLiteral("TRCK")).toString(), QStringLiteral("7"));
    EXPECT_EQ(v1.value(QStringLiteral("TCON")).toString(), QStringLiteral("17")); // its form of genre 17, Rock
}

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
    EXPECT_EQ(search.TagTitle, QStringLiteral("their title"));
    EXPECT_EQ(search.TagYear, 1997);
    EXPECT_EQ(search.TagGenre, 9);
}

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
    retag.Song.Title = QStringLiteral("Retagged");
    ASSERT_TRUE(retag.SaveMp3Info(other));
    EXPECT_EQ(decodedLength(other, m_dir), otherLength);
    const QJsonObject read = mutagenRead(other);
    EXPECT_EQ(read.value(QStringLiteral("TIT2")).toString(), QStringLiteral("Retagged"));
    EXPECT_EQ(read.value(QStringLiteral("TPE1")).toString(), QStringLiteral("Their Band"));
}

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
