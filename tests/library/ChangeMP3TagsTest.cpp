#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TagFixtures.h"
#include "library/ChangeMP3Tags.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace {

struct Shown {
    QString prompt;
    int flags = -1;
    QString title;
};

class SongInfoTags : public ::testing::Test {
protected:
    void SetUp() override
    {
        MsgDefs::SetTestResponder([this](const QString& prompt, int flags, const QString& title) {
            m_shown.push_back({prompt, flags, title});
            return 1;
        });
    }
    void TearDown() override { MsgDefs::SetTestResponder(nullptr); }
    QString file(const QString& name, const QByteArray& bytes) { return fx::writeFile(m_dir, name, bytes); }

    QTemporaryDir m_dir;
    std::vector<Shown> m_shown;
};

SongInfo song(const char* title, const char* artist, const char* album, int year, int track, int genre)
{
    return SongInfo {
        QString::fromLatin1(title), QString::fromLatin1(artist), QString::fromLatin1(album), year, track, genre};
}

TEST_F(SongInfoTags, TrailerFieldsAreRead)
{
    const QString path = file(
        QStringLiteral("a.mp3"), fx::audio(400) + fx::trailer("Title\x01", "Artist", "Album", "2001", 7, 17, '\0'));
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    EXPECT_EQ(tags.Song.Title, QStringLiteral("Title"));
    EXPECT_EQ(tags.Song.Artist, QStringLiteral("Artist"));
    EXPECT_EQ(tags.Song.Album, QStringLiteral("Album"));
    EXPECT_EQ(tags.Song.Year, 2001);
    EXPECT_EQ(tags.Song.Track, 7);
    EXPECT_EQ(tags.Song.Genre, 17);
}

TEST_F(SongInfoTags, TrailerValuesOutsideTheirRangeFallBack)
{
    // The ID3v2 tag holds the fall-back values; the trailer's year, track and genre bytes are
    // not taken.
    const QByteArray id3
        = fx::ownTag(fx::textFrame("TYER", "1999") + fx::textFrame("TRCK", "7/12") + fx::textFrame("TCON", "(20)"));
    struct Case {
        const char* year;
        int trackByte;
        int genreByte;
        int year_;
        int track;
        int genre;
    };
    const Case cases[] = {
        {"1900", 65, 126, 1999, 7, 20},
        {"1901", 32, 255, 1901, 7, 20},
        {"    ", 0, 125, 1999, 7, 125},
        {"2001", 31, 0, 2001, 31, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        const QString path = file(QStringLiteral("b.mp3"),
            id3 + fx::audio(300) + fx::trailer("T", "A", "L", c.year, c.trackByte, c.genreByte));
        ChangeMP3Tags tags;
        tags.LoadSongInfo(path);
        EXPECT_EQ(tags.Song.Year, c.year_);
        EXPECT_EQ(tags.Song.Track, c.track);
        EXPECT_EQ(tags.Song.Genre, c.genre);
    }
}

TEST_F(SongInfoTags, WithoutTrailerTheTagObjectFillsTheFields)
{
    const QString path = file(QStringLiteral("c.mp3"),
        fx::ownTag(fx::textFrame("TIT2", "Two") + fx::textFrame("TPE1", "Band") + fx::textFrame("TYER", " 2003")
            + fx::textFrame("TRCK", "4"))
            + fx::audio(300));
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    EXPECT_EQ(tags.Song.Title, QStringLiteral("Two"));
    EXPECT_EQ(tags.Song.Artist, QStringLiteral("Band"));
    EXPECT_EQ(tags.Song.Album, QString());
    EXPECT_EQ(tags.Song.Year, 2003);
    EXPECT_EQ(tags.Song.Track, 4);
    EXPECT_EQ(tags.Song.Genre, 12); // no genre anywhere: the look-up of an empty name
}

TEST_F(SongInfoTags, ShortOrMissingFilesKeepThePresets)
{
    ChangeMP3Tags tags;
    tags.LoadSongInfo(file(QStringLiteral("short.mp3"), fx::ownTag(fx::textFrame("TIT2", "x")).left(100)));
    EXPECT_EQ(tags.Song.Title, QStringLiteral("Unknown"));
    EXPECT_EQ(tags.Song.Artist, QStringLiteral("Unknown"));
    EXPECT_EQ(tags.Song.Genre, -1);
    // A file that cannot be opened: the fields come from the (reset) tag object.
    tags.LoadSongInfo(m_dir.filePath(QStringLiteral("missing.mp3")));
    EXPECT_EQ(tags.Song.Title, QString());
    EXPECT_EQ(tags.Song.Year, 0);
}

TEST_F(SongInfoTags, SavingAppendsOneTrailerAndKeepsTheAudio)
{
    const QByteArray audio = fx::audio(1000);
    const QString path = file(QStringLiteral("d.mp3"), audio);
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    tags.Song = song("A title that is longer than thirty bytes", "Band", "", 2001, 7, -1);
    ASSERT_TRUE(tags.SaveMp3Info(path));
    QByteArray written = fx::readFile(path);
    ASSERT_EQ(written.size(), 2048 + audio.size() + 128);
    EXPECT_EQ(written.mid(2048, audio.size()), audio);
    const QByteArray expectedTrailer = "TAGA title that is longer than thBand" + QByteArray(26, ' ')
        + QByteArray(30, ' ') + "2001" + QByteArray(29, '\0') + '\x07' + '\x7E';
    EXPECT_EQ(written.right(128), expectedTrailer);

    // Saving again rewrites the trailer in place; its comment area stays.
    written[written.size() - 128 + 100] = 'c';
    ASSERT_EQ(fx::writeFile(m_dir, QStringLiteral("d.mp3"), written), path);
    tags.Song.Genre = 17;
    ASSERT_TRUE(tags.SaveMp3Info(path));
    const QByteArray again = fx::readFile(path);
    EXPECT_EQ(again.size(), written.size());
    EXPECT_EQ(again.at(again.size() - 28), 'c');
    EXPECT_EQ(quint8(again.back()), 17);
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(SongInfoTags, SavingWritesTheId3v2Tag)
{
    const QString path = file(QStringLiteral("e.mp3"), fx::ownTag(fx::textFrame("TCON", "(17)")) + fx::audio(500));
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    tags.Song = song("T", "A", "L", 2001, 0, -1);
    ASSERT_TRUE(tags.SaveMp3Info(path));
    cMP3ID3v2 reread;
    reread.setMP3File(path);
    EXPECT_EQ(reread.Title(), QStringLiteral("T"));
    EXPECT_EQ(reread.Artist(), QStringLiteral("A"));
    EXPECT_EQ(reread.Album(), QStringLiteral("L"));
    EXPECT_EQ(reread.Year(), QStringLiteral(" 2001"));
    EXPECT_EQ(reread.Track(), QStringLiteral(" 0"));
    EXPECT_THROW(reread.TagsInFrame(QStringLiteral("TCON")), TagError);
    EXPECT_EQ(reread.FrameCount(), 5);
    const QByteArray written = fx::readFile(path);
    EXPECT_EQ(written.right(128).mid(93, 4), QByteArray("2001"));
    EXPECT_EQ(quint8(written.back()), 126);
}

TEST_F(SongInfoTags, ShortMp3GetsOnlyTheId3v2Tag)
{
    const QString path = file(QStringLiteral("tiny.mp3"), fx::audio(100));
    ChangeMP3Tags tags;
    tags.Song = song("Tiny", "", "", 0, 0, 3);
    ASSERT_TRUE(tags.SaveMp3Info(path));
    const QByteArray written = fx::readFile(path);
    EXPECT_EQ(written.size(), 2048 + 100);
    cMP3ID3v2 reread;
    reread.setMP3File(path);
    EXPECT_EQ(reread.Title(), QStringLiteral("Tiny"));
    EXPECT_EQ(reread.Genre(), 3);
}

TEST_F(SongInfoTags, EmptiedHeadTextIsWipedInsideTheTag)
{
    // Raw frame text in the tag's padding (left there by an earlier, longer tag): the trailer's
    // empty title falls back to it.
    QByteArray id3 = fx::ownTag(fx::textFrame("TPE1", "Band"));
    const QByteArray raw = fx::textFrame("TIT2", "Old Song");
    id3.replace(900, raw.size(), raw);
    const QString path = file(QStringLiteral("f.mp3"), id3 + fx::audio(500) + fx::trailer("", "Band", "", "", 0, 255));
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    ASSERT_EQ(tags.Song.Title, QStringLiteral("Old Song"));
    EXPECT_EQ(tags.RememberedHeadText(ChangeMP3Tags::HeadTitle), QStringLiteral("Old Song"));
    const auto range = tags.FindFrameTextRange(QStringLiteral("TIT2"), QStringLiteral("Old Song"));
    ASSERT_TRUE(range);
    EXPECT_EQ(range->offset, 911);

    tags.Song.Title = QStringLiteral("  ");
    ASSERT_TRUE(tags.SaveMp3Info(path));
    const QByteArray written = fx::readFile(path);
    // The new tag is short and written in place; the wiped text keeps its frame header.
    EXPECT_EQ(written.mid(900, 11), raw.left(11));
    EXPECT_EQ(written.mid(911, 8), QByteArray(8, '\0'));
    // The old text does not come back: the blank title now comes from the rewritten tag.
    ChangeMP3Tags again;
    again.LoadSongInfo(path);
    EXPECT_EQ(again.Song.Title, QStringLiteral("  "));
}

TEST_F(SongInfoTags, HeadTextOutsideAnId3v2TagIsNeverWiped)
{
    // No ID3v2 tag at the start: the raw bytes that look like a frame are audio as far as the
    // writer knows, and stay.
    const QByteArray original = fx::audio(300).replace(0, 2, "xx") + fx::textFrame("TIT2", "Song")
        + fx::textFrame("TPE1", "Band") + fx::audio(300) + fx::trailer("", "", "", "", 0, 255);
    const QString path = file(QStringLiteral("g.mp3"), original);
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    ASSERT_EQ(tags.Song.Title, QStringLiteral("Song"));
    tags.Song.Title.clear();
    ASSERT_TRUE(tags.SaveMp3Info(path));
    const QByteArray written = fx::readFile(path);
    EXPECT_EQ(written.mid(2048, original.size() - 128), original.left(original.size() - 128));
}

TEST_F(SongInfoTags, ReadOnlyFileOfOursBecomesWritable)
{
    const QString path = file(QStringLiteral("ro.mp3"), fx::audio(300));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
    ChangeMP3Tags tags;
    tags.Song = song("T", "", "", 0, 0, -1);
    ASSERT_TRUE(tags.SaveMp3Info(path));
    EXPECT_TRUE(QFile::permissions(path) & QFile::WriteOwner);
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(SongInfoTags, FailureShowsTheBusyMessage)
{
    ChangeMP3Tags tags;
    EXPECT_FALSE(tags.SaveMp3Info(m_dir.filePath(QStringLiteral("missing.mp3"))));
    EXPECT_FALSE(tags.SaveWavTitle(m_dir.filePath(QStringLiteral("missing.wav"))));
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[0].prompt, QStringLiteral("The file is busy now and cannot be updated"));
    EXPECT_EQ(m_shown[0].flags, 48);
    EXPECT_EQ(m_shown[0].title, QStringLiteral("Change MP3 Title"));
    EXPECT_EQ(m_shown[1].prompt, QStringLiteral("The file is busy now and cannot be updated"));
    EXPECT_EQ(m_shown[1].title, QStringLiteral("Change WAV Title"));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("missing.mp3"))));
}

TEST_F(SongInfoTags, FailedSaveLeavesTheFileByteIdentical)
{
    // A tag that cannot be read (a frame size with the top bit set) stops the save before
    // anything is written: no trailer is appended or rewritten in front of the old tag.
    const QByteArray badTag = fx::tag(3, fx::synchSafe(400),
        fx::textFrame("TIT2", "Kept") + "TPE1" + fx::be32(0x80000010) + QByteArray("\0\0abc", 5)
            + QByteArray(370, '\0'));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"without a trailer", badTag + fx::audio(1000)},
        {"with a trailer", badTag + fx::audio(1000) + fx::trailer("Old", "Band", "", "1999", 3, 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_shown.clear();
        const QString path = file(QStringLiteral("bad.mp3"), c.bytes);
        ChangeMP3Tags tags;
        tags.LoadSongInfo(path);
        tags.Song = song("New", "Other", "Album", 2001, 7, 17);
        EXPECT_FALSE(tags.SaveMp3Info(path));
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0].prompt, QStringLiteral("The file is busy now and cannot be updated"));
        EXPECT_EQ(fx::readFile(path), c.bytes);
    }
}

TEST_F(SongInfoTags, WavBlockIsAppendedOnceAndReadBack)
{
    const QByteArray wave = QByteArray("RIFF") + QByteArray(400, 'w');
    const QString path = file(QStringLiteral("s.WAV"), wave);
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    EXPECT_EQ(tags.Song.Title, QStringLiteral("Unknown"));
    tags.Song = song("Wave", "Band", "Album", 1999, 3, -1);
    ASSERT_TRUE(tags.SaveWavTitle(path));
    QByteArray written = fx::readFile(path);
    ASSERT_EQ(written.size(), wave.size() + 99);
    EXPECT_EQ(written.left(wave.size()), wave);
    EXPECT_EQ(written.right(99), fx::wavBlock("Wave", "Band", "Album", "1999", 3, 126));

    tags.Song.Genre = 17;
    tags.Song.Year = 0;
    ASSERT_TRUE(tags.SaveWavTitle(path));
    written = fx::readFile(path);
    ASSERT_EQ(written.size(), wave.size() + 99);
    EXPECT_EQ(written.right(99), fx::wavBlock("Wave", "Band", "Album", "", 3, 17));

    ChangeMP3Tags reread;
    reread.LoadSongInfo(path);
    EXPECT_EQ(reread.Song.Title, QStringLiteral("Wave"));
    EXPECT_EQ(reread.Song.Artist, QStringLiteral("Band"));
    EXPECT_EQ(reread.Song.Album, QStringLiteral("Album"));
    EXPECT_EQ(reread.Song.Year, 0);
    EXPECT_EQ(reread.Song.Track, 3);
    EXPECT_EQ(reread.Song.Genre, 17);
}

TEST_F(SongInfoTags, WavBlockValuesOutsideTheirRangeKeepThePresets)
{
    const QString path
        = file(QStringLiteral("t.wav"), QByteArray(300, 'w') + fx::wavBlock("", "", "", "1900", 40, 126));
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    EXPECT_EQ(tags.Song.Title, QStringLiteral("Unknown"));
    EXPECT_EQ(tags.Song.Album, QString());
    EXPECT_EQ(tags.Song.Year, 0);
    EXPECT_EQ(tags.Song.Track, 0);
    EXPECT_EQ(tags.Song.Genre, -1);

    const QByteArray shortWave(98, 'w');
    const QString shortPath = file(QStringLiteral("u.wav"), shortWave);
    ASSERT_TRUE(tags.SaveWavTitle(shortPath));
    EXPECT_EQ(fx::readFile(shortPath), shortWave);
}

} // namespace
