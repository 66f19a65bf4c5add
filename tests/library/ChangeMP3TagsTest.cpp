/*
 * Checks how song fields are read from and written to MP3 and WAV files, which hold them in an
 * ID3v2 tag at the head, a 128-byte trailer at the end, or a 99-byte block at the end of a WAV.
 * The tests build files from byte fixtures in a temporary folder, load them into a ChangeMP3Tags,
 * edit Song and save. The result is then compared byte by byte or read back through a fresh
 * object. Message boxes are caught in a list, so a test can tell a reported failure from a quiet
 * success.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
        // Answers at once with 1 in place of a dialog, so a failing save cannot hold up the run,
        // and keeps what would have been shown.
        MsgDefs::SetTestResponder([this](const QString& prompt, int flags, const QString& title) {
            m_shown.push_back({prompt, flags, title});
            return 1;
        });
    }
    // The responder captures this fixture, so it has to be removed before the fixture goes away.
    void TearDown() override { MsgDefs::SetTestResponder(nullptr); }
    // Returns the full path. Writing the same name again replaces the content, which the loops
    // over cases rely on.
    QString file(const QString& name, const QByteArray& bytes) { return fx::writeFile(m_dir, name, bytes); }

    QTemporaryDir m_dir;
    std::vector<Shown> m_shown;
};

// Genre -1 stands for no genre: it is saved as 255 in an MP3 trailer and as 126 in a WAV block. A
// year or track of 0 likewise means that there is none.
SongInfo song(const char* title, const char* artist, const char* album, int year, int track, int genre)
{
    return SongInfo {
        QString::fromLatin1(title), QString::fromLatin1(artist), QString::fromLatin1(album), year, track, genre};
}

TEST_F(SongInfoTags, TrailerFieldsAreRead)
{
    // The control byte after the title must not reach the field: "Title\x01" is read as "Title".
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

TEST_F(SongInfoTags, Id3v2ValuesComeBeforeTheTrailersInTheirRange)
{
    // The ID3v2 tag's year, track and genre win over the trailer's; without them, the trailer's
    // bytes count only within their ranges.
    const QByteArray id3
        = fx::ownTag(fx::textFrame("TYER", "1999") + fx::textFrame("TRCK", "7/12") + fx::textFrame("TCON", "(20)"));
    // This tag is present but lacks year, track and genre, so those three have to come from the
    // trailer.
    const QByteArray titleOnly = fx::ownTag(fx::textFrame("TIT2", "T"));
    // The first three members are the trailer's raw content, and the last three are the values
    // expected after loading.
    struct Case {
        const char* year;
        int trackByte;
        int genreByte;
        bool tagged;
        int year_;
        int track;
        int genre;
    };
    // The untagged rows sit on the edges of the ranges. Year 1900 is refused and 1901 taken, track
    // 31 is taken and 32 becomes 0, genre 125 is taken while 126 and 255 fall back to 12.
    const Case cases[] = {
        {"1900", 65, 126, true, 1999, 7, 20},
        {"2001", 31, 0, true, 1999, 7, 20},
        {"1900", 65, 126, false, 0, 0, 12},
        {"1901", 32, 255, false, 1901, 0, 12},
        {"    ", 0, 125, false, 0, 0, 125},
        {"2001", 31, 0, false, 2001, 31, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        const QString path = file(QStringLiteral("b.mp3"),
            (c.tagged ? id3 : titleOnly) + fx::audio(300)
                + fx::trailer("T", "A", "L", c.year, c.trackByte, c.genreByte));
        ChangeMP3Tags tags;
        tags.LoadSongInfo(path);
        EXPECT_EQ(tags.Song.Year, c.year_);
        EXPECT_EQ(tags.Song.Track, c.track);
        EXPECT_EQ(tags.Song.Genre, c.genre);
    }
}

TEST_F(SongInfoTags, WithoutTrailerTheTagObjectFillsTheFields)
{
    // The blank in front of 2003 is deliberate: the year has to be parsed in spite of it.
    const QString path = file(QStringLiteral("c.mp3"),
        fx::ownTag(fx::textFrame("TIT2", "Two") + fx::textFrame("TPE1", "Band") + fx::textFrame("TYER", " 2003")
            + fx::textFrame("TRCK", "4"))
            + fx::audio(300));
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    EXPECT_EQ(tags.Song.Title, QStringLiteral("Two"));
    EXPECT_EQ(tags.Song.Artist, QStringLiteral("Band"));
    // A missing frame gives an empty album here, not the preset that a file too short to read
    // would keep.
    EXPECT_EQ(tags.Song.Album, QString());
    EXPECT_EQ(tags.Song.Year, 2003);
    EXPECT_EQ(tags.Song.Track, 4);
    EXPECT_EQ(tags.Song.Genre, 12); // no genre anywhere: the look-up of an empty name
}

TEST_F(SongInfoTags, ShortOrMissingFilesKeepThePresets)
{
    ChangeMP3Tags tags;
    // Cut to 100 bytes, the file is shorter than a 128-byte trailer. The title frame at its head
    // is then not used either, and the presets stay.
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
    // Covers three writing rules at once: a title too long for its field, an empty album and no
    // genre.
    tags.Song = song("A title that is longer than thirty bytes", "Band", "", 2001, 7, -1);
    ASSERT_TRUE(tags.SaveMp3Info(path));
    QByteArray written = fx::readFile(path);
    // The file had no tag, so a 4096-byte tag area goes in front of the audio and the 128-byte
    // trailer behind it.
    ASSERT_EQ(written.size(), 4096 + audio.size() + 128);
    EXPECT_EQ(written.mid(4096, audio.size()), audio);
    // The fields add up to 128 bytes: 3 for "TAG", three texts of 30, 4 for the year, 29 zero
    // bytes, the track and the genre. The title is cut after 30 characters, and short texts are
    // filled with blanks, not zeros.
    const QByteArray expectedTrailer = "TAGA title that is longer than thBand" + QByteArray(26, ' ')
        + QByteArray(30, ' ') + "2001" + QByteArray(29, '\0') + '\x07' + '\xFF';
    EXPECT_EQ(written.right(128), expectedTrailer);

    // Saving again rewrites the trailer in place; its comment area stays.
    written[written.size() - 128 + 100] = 'c';
    ASSERT_EQ(fx::writeFile(m_dir, QStringLiteral("d.mp3"), written), path);
    tags.Song.Genre = 17;
    ASSERT_TRUE(tags.SaveMp3Info(path));
    const QByteArray again = fx::readFile(path);
    // An equal size rules out both a second trailer and a second tag area.
    EXPECT_EQ(again.size(), written.size());
    // Offset 100 of the 128-byte trailer is 28 bytes from the end of the file.
    EXPECT_EQ(again.at(again.size() - 28), 'c');
    EXPECT_EQ(quint8(again.back()), 17);
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(SongInfoTags, SavingWritesTheId3v2Tag)
{
    const QString path = file(QStringLiteral("e.mp3"), fx::ownTag(fx::textFrame("TCON", "(17)")) + fx::audio(500));
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    // The file's tag holds genre 17, so saving -1 must take that frame out, not merely skip
    // writing it.
    tags.Song = song("T", "A", "L", 2001, 0, -1);
    ASSERT_TRUE(tags.SaveMp3Info(path));
    cMP3ID3v2 reread;
    reread.setMP3File(path);
    EXPECT_EQ(reread.Title(), QStringLiteral("T"));
    EXPECT_EQ(reread.Artist(), QStringLiteral("A"));
    EXPECT_EQ(reread.Album(), QStringLiteral("L"));
    // Numbers as plain digits; a track of 0 is no frame.
    EXPECT_EQ(reread.Year(), QStringLiteral("2001"));
    // Asking for a frame that does not exist throws, which is how absence is checked here.
    EXPECT_THROW(reread.TagsInFrame(QStringLiteral("TRCK")), TagError);
    EXPECT_THROW(reread.TagsInFrame(QStringLiteral("TCON")), TagError);
    // Title, artist, album and year are left; the track of 0 and the genre of -1 have no frame.
    EXPECT_EQ(reread.FrameCount(), 4);
    const QByteArray written = fx::readFile(path);
    // The year follows "TAG" and three 30-byte texts, hence offset 93.
    EXPECT_EQ(written.right(128).mid(93, 4), QByteArray("2001"));
    EXPECT_EQ(quint8(written.back()), 255);
}

// With 100 bytes of audio, less than a trailer's own length, the save still succeeds but adds just
// the 4096-byte tag. The genre is therefore checked through the tag.
TEST_F(SongInfoTags, ShortMp3GetsOnlyTheId3v2Tag)
{
    const QString path = file(QStringLiteral("tiny.mp3"), fx::audio(100));
    ChangeMP3Tags tags;
    tags.Song = song("Tiny", "", "", 0, 0, 3);
    ASSERT_TRUE(tags.SaveMp3Info(path));
    const QByteArray written = fx::readFile(path);
    EXPECT_EQ(written.size(), 4096 + 100);
    cMP3ID3v2 reread;
    reread.setMP3File(path);
    EXPECT_EQ(reread.Title(), QStringLiteral("Tiny"));
    EXPECT_EQ(reread.Genre(), 3);
}

TEST_F(SongInfoTags, EmptyTrailerFieldsComeFromTheDecodedTag)
{
    // The trailer's empty title and artist are taken from the tag's frames as decoded, without
    // the encoding byte, the byte-order mark or zero bytes.
    const QByteArray frames = fx::frame("TIT2",
                                  QByteArray("\x01\xFF\xFE"
                                             "O\0l\0d\0",
                                      9))
        + fx::frame("TPE1",
            QByteArray("\x01\xFF\xFE"
                       "B\0j\0\xF6\0r\0k\0",
                13))
        + fx::frame("TRCK",
            QByteArray("\0"
                       "7/12",
                5));
    // The trailer is there but carries nothing usable: empty texts, track 0 and genre 255. What is
    // loaded must therefore come from the tag.
    const QString path = file(QStringLiteral("f.mp3"),
        fx::tag(3, fx::synchSafe(quint32(frames.size())), frames) + fx::audio(500)
            + fx::trailer("", "", "", "", 0, 255));
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    EXPECT_EQ(tags.Song.Title, QStringLiteral("Old"));
    EXPECT_EQ(tags.Song.Artist, QStringLiteral("Björk"));
    EXPECT_EQ(tags.Song.Track, 7);

    // Emptying the title empties its frame; the other frames stay as they were.
    tags.SongShown();
    tags.Song.Title = QStringLiteral("  ");
    ASSERT_TRUE(tags.SaveMp3Info(path));
    const QByteArray written = fx::readFile(path);
    // Looks for the old title in its two-byte form, as it stood in the frame.
    EXPECT_FALSE(written.contains(QByteArray("O\0l\0d\0", 6)));
    EXPECT_TRUE(written.contains(fx::frame("TPE1",
        QByteArray("\x01\xFF\xFE"
                   "B\0j\0\xF6\0r\0k\0",
            13))));
    EXPECT_TRUE(written.contains(fx::frame("TRCK",
        QByteArray("\0"
                   "7/12",
            5))));
    ChangeMP3Tags again;
    again.LoadSongInfo(path);
    // The blanks come back as they were saved; the old title must not reappear from the tag.
    EXPECT_EQ(again.Song.Title, QStringLiteral("  "));
    EXPECT_EQ(again.Song.Artist, QStringLiteral("Björk"));
}

TEST_F(SongInfoTags, SaveReplacesOnlyTheEditedFrames)
{
    // A version 2.4 tag as ffmpeg writes it: the year with its date, the track with the count,
    // a genre of free text. Changing the title leaves them as they were.
    auto frame24 = [](const char* id, const QByteArray& data) {
        return id + fx::synchSafe(quint32(data.size())) + QByteArray(2, '\0') + data;
    };
    // The leading 3 marks the text as UTF-8. It stands in a literal of its own where a hex digit
    // follows, as "\x03" and "2004" would otherwise merge into one escape.
    const QByteArray kept[] = {frame24("TPE1", "\x03Other Band"),
        frame24("TDRC",
            "\x03"
            "2004-05-06"),
        frame24("TRCK",
            "\x03"
            "7/12"),
        frame24("TCON", "\x03Trip-Hop"),
        frame24("COMM",
            "\x03"
            "eng\0note")};
    QByteArray frames = frame24("TIT2", "\x03Old");
    for (const QByteArray& f : kept)
        frames += f;
    // The tag's size counts the 30 zero bytes after the frames as padding, so the audio starts
    // only behind them.
    const QString path = file(QStringLiteral("v24.mp3"),
        fx::tag(4, fx::synchSafe(quint32(frames.size() + 30)), frames) + QByteArray(30, '\0') + fx::audio(500));
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    EXPECT_EQ(tags.Song.Artist, QStringLiteral("Other Band"));
    // The fields hold less than the frames do: 2004 out of "2004-05-06" and 7 out of "7/12".
    // Writing them back unasked would lose the date and the count.
    EXPECT_EQ(tags.Song.Year, 2004);
    EXPECT_EQ(tags.Song.Track, 7);
    tags.SongShown();
    tags.Song.Title = QStringLiteral("New");
    ASSERT_TRUE(tags.SaveMp3Info(path));
    const QByteArray written = fx::readFile(path);
    // Byte 3 is the tag's major version; saving must not turn a 2.4 tag into 2.3, whose frame
    // sizes are coded differently.
    EXPECT_EQ(quint8(written.at(3)), 4);
    for (const QByteArray& f : kept)
        EXPECT_TRUE(written.contains(f)) << f.left(4).toStdString();
    cMP3ID3v2 reread;
    reread.setMP3File(path);
    EXPECT_EQ(reread.Title(), QStringLiteral("New"));

    // A changed year and track of a version 2.4 tag: plain digits, the year in "TDRC".
    ChangeMP3Tags numbers;
    // A second object starts from the file just saved, so this also checks that a saved tag can be
    // edited again.
    numbers.LoadSongInfo(path);
    numbers.SongShown();
    numbers.Song.Year = 1999;
    numbers.Song.Track = 3;
    ASSERT_TRUE(numbers.SaveMp3Info(path));
    reread.setMP3File(path);
    EXPECT_EQ(reread.Year(), QStringLiteral("1999"));
    EXPECT_EQ(reread.FrameData(QStringLiteral("TDRC:1")), QStringLiteral("1999"));
    // An edited track replaces the whole frame, so "7/12" becomes "3" and the count is gone.
    EXPECT_EQ(reread.Track(), QStringLiteral("3"));
    // The free-text genre was edited in neither save and has to survive both.
    EXPECT_EQ(reread.OtherGenreName(), QStringLiteral("Trip-Hop"));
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
    // Bytes that only look like a frame are no title.
    ASSERT_EQ(tags.Song.Title, QString());
    tags.Song.Title = QStringLiteral("New");
    ASSERT_TRUE(tags.SaveMp3Info(path));
    const QByteArray written = fx::readFile(path);
    // All that stood before the old trailer must follow the new 4096-byte tag area unchanged. The
    // last 128 bytes are left out of the comparison because the save rewrites them.
    EXPECT_EQ(written.mid(4096, original.size() - 128), original.left(original.size() - 128));
}

// A read-only file of the user's own is saved, as asked, and stays read-only.
TEST_F(SongInfoTags, ReadOnlyFileOfOursIsSavedAndStaysReadOnly)
{
    const QString path = file(QStringLiteral("ro.mp3"), fx::audio(300));
    // The mode 0440 leaves others without access, so a save that put some default mode on the file
    // would be noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0440), 0);
    ChangeMP3Tags tags;
    tags.Song = song("T", "", "", 0, 0, -1);
    ASSERT_TRUE(tags.SaveMp3Info(path));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits that stat returns along with the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0440u);
    cMP3ID3v2 reread;
    reread.setMP3File(path);
    EXPECT_EQ(reread.Title(), QStringLiteral("T"));
    EXPECT_TRUE(m_shown.empty());
}

// Both ways of saving return false and report once, with the same prompt and a title naming the
// kind of file.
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
    // A failed save must not leave a new file behind where there was none.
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
    const mode_t readOnly = 0444;
    const mode_t writable = 0644;
    const Case cases[] = {
        {"without a trailer", badTag + fx::audio(1000)},
        {"with a trailer", badTag + fx::audio(1000) + fx::trailer("Old", "Band", "", "1999", 3, 17)},
    };
    for (const Case& c : cases) {
        // A read-only file keeps its mode too.
        for (const mode_t permissions : {writable, readOnly}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(permissions == readOnly ? "read-only" : "writable");
            // Messages of earlier rounds are dropped, so the count of one below belongs to this
            // save.
            m_shown.clear();
            const QString path = file(QStringLiteral("bad.mp3"), c.bytes);
            // The mode is set after the content is in place, as the file has to be writable while
            // the fixture fills it.
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), permissions), 0);
            ChangeMP3Tags tags;
            tags.LoadSongInfo(path);
            // The fields differ from the file's content, so a partial write would show up in the
            // comparison of bytes.
            tags.Song = song("New", "Other", "Album", 2001, 7, 17);
            EXPECT_FALSE(tags.SaveMp3Info(path));
            ASSERT_EQ(m_shown.size(), 1u);
            EXPECT_EQ(m_shown[0].prompt, QStringLiteral("The file is busy now and cannot be updated"));
            EXPECT_EQ(fx::readFile(path), c.bytes);
            struct stat info { };
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, permissions);
            ::chmod(QFile::encodeName(path).constData(), writable);
            // The next round uses the same name, so the file goes away together with its mode.
            QFile::remove(path);
        }
    }
}

TEST_F(SongInfoTags, WavBlockIsAppendedOnceAndReadBack)
{
    const QByteArray wave = QByteArray("RIFF") + QByteArray(400, 'w');
    // The upper-case extension is part of the test: the block must be read back from a ".WAV" name
    // too.
    const QString path = file(QStringLiteral("s.WAV"), wave);
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    // Without a block at its end a WAV keeps the presets.
    EXPECT_EQ(tags.Song.Title, QStringLiteral("Unknown"));
    tags.Song = song("Wave", "Band", "Album", 1999, 3, -1);
    ASSERT_TRUE(tags.SaveWavTitle(path));
    QByteArray written = fx::readFile(path);
    ASSERT_EQ(written.size(), wave.size() + 99);
    EXPECT_EQ(written.left(wave.size()), wave);
    // The missing genre is stored as 126, and the block follows the untouched sound data directly.
    EXPECT_EQ(written.right(99), fx::wavBlock("Wave", "Band", "Album", "1999", 3, 126));

    tags.Song.Genre = 17;
    // A year of 0 is written as an empty field rather than as a digit.
    tags.Song.Year = 0;
    ASSERT_TRUE(tags.SaveWavTitle(path));
    written = fx::readFile(path);
    // The length is the same as after the first save, so the block was overwritten in place and
    // not added again.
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
    // The values lie outside what is accepted: year 1900, track 40 and genre 126. They leave the
    // presets 0, 0 and -1, and the empty title leaves "Unknown".
    const QString path
        = file(QStringLiteral("t.wav"), QByteArray(300, 'w') + fx::wavBlock("", "", "", "1900", 40, 126));
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    EXPECT_EQ(tags.Song.Title, QStringLiteral("Unknown"));
    EXPECT_EQ(tags.Song.Album, QString());
    EXPECT_EQ(tags.Song.Year, 0);
    EXPECT_EQ(tags.Song.Track, 0);
    EXPECT_EQ(tags.Song.Genre, -1);

    // At 98 bytes the file is one short of a block's length. Saving reports success but leaves it
    // as it is, without appending anything.
    const QByteArray shortWave(98, 'w');
    const QString shortPath = file(QStringLiteral("u.wav"), shortWave);
    ASSERT_TRUE(tags.SaveWavTitle(shortPath));
    EXPECT_EQ(fx::readFile(shortPath), shortWave);
}

} // namespace
