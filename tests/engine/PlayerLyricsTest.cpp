#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "PlayerDisplaySupport.h"

using namespace displaytest;

namespace {

class LyricsTest : public DisplayTest {
protected:
    // Loads a song whose lyrics file holds `lyrics`; returns the loaded control.
    AudioVideoPlayer& loadWithLyrics(const QByteArray& lyrics)
    {
        QFile f(folder.filePath("song.lrc"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lyrics);
        f.close();
        return loadSong();
    }
    AudioVideoPlayer& loadSong()
    {
        AudioVideoPlayer& p = makePlayer(0);
        p.setFileName(folder.filePath("song.wav"));
        EXPECT_TRUE(p.Loaded());
        return p;
    }
    QTemporaryDir folder;
};

TEST_F(LyricsTest, FirstLineShowsAtOnceOnlyAtTheStart)
{
    const struct {
        const char* file;
        const char* shown;
    } cases[] = {
        {"[00:00]Zero\n", "Zero"},
        {"[00:01.00]One\n[00:00]Zero\n", "One"}, // entry 1 decides, not the smallest key
        {"[00:02]Two\n", ""},
        {"[ti:Only tags]\nno stamps here\n", "No lyrics found"},
        {"", "No lyrics found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.file);
        EXPECT_EQ(loadWithLyrics(c.file).LyricText(), QLatin1String(c.shown)) << c.file;
    }

    // No file beside the song, or one that cannot be read.
    EXPECT_EQ(loadSong().LyricText(), "No lyrics found");
    QFile::remove(folder.filePath("song.lrc"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("song.lrc"));
    EXPECT_EQ(loadSong().LyricText(), "No lyrics found");
    EXPECT_TRUE(player->LyricKeys().isEmpty());
    // A named pipe is never opened: that would wait for a writer.
    ASSERT_TRUE(QDir(folder.path()).rmdir("song.lrc"));
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.filePath("song.lrc")).constData(), 0600), 0);
    EXPECT_EQ(loadSong().LyricText(), "No lyrics found");
}

// The clock shows the first line whose key is the elapsed time; between keys the last line stays.
TEST_F(LyricsTest, TheClockShowsTheLineOfTheElapsedTime)
{
    // A song longer than its last key: at a position past its length the end's check, which a
    // loaded machine can run between two steps, would end the play.
    ScriptedDevice::script.lengthMs = 60000;
    AudioVideoPlayer& p = loadWithLyrics("[00:02]First\n[00:12.00][00:45.00]Chorus\n[00:45]Never\n");
    EXPECT_EQ(p.LyricText(), "");
    clock()->setProperty("clock", true);
    clock()->setInterval(10);
    p.Play();
    const struct {
        qint64 ms;
        const char* shown;
    } steps[] = {{2000, "First"}, {3000, "First"}, {12000, ""}, {45000, "Chorus"}, {46000, "Chorus"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "case " << (&s - &steps[0]) << ": " << s.ms);
        ScriptedDevice::script.positionMs = s.ms;
        const QString elapsed = AudioVideoPlayer::FormatTime(s.ms / 1000);
        QElapsedTimer t;
        t.start();
        while (p.CurrentTime() != elapsed && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        EXPECT_EQ(p.CurrentTime(), elapsed);
        EXPECT_EQ(p.LyricText(), QLatin1String(s.shown)) << s.ms;
    }
    p.StopPlay();

    // A new song empties the table and the line.
    QFile::remove(folder.filePath("song.lrc"));
    p.setFileName(folder.filePath("song.wav"));
    EXPECT_TRUE(p.LyricKeys().isEmpty());
    EXPECT_EQ(p.LyricText(), "No lyrics found");
}

// The table holds 32767 entries; a longer file ends the reading with "No lyrics found", and
// the entries read so far still show.
TEST_F(LyricsTest, MoreEntriesThanTheTableHolds)
{
    QByteArray lyrics;
    for (int i = 0; i < 32767; ++i)
        lyrics += "[00:00]x\n";
    AudioVideoPlayer& full = loadWithLyrics(lyrics);
    EXPECT_EQ(full.LyricKeys().size(), 32767);
    EXPECT_EQ(full.LyricText(), "x");

    AudioVideoPlayer& over = loadWithLyrics(lyrics + "[00:01]y\n[00:02]z\n");
    EXPECT_EQ(over.LyricKeys().size(), 32767);
    EXPECT_EQ(over.LyricText(), "No lyrics found");
}

// A file without line ends is not held whole as one line: its first stamps are read.
TEST_F(LyricsTest, AnEndlessLineIsCut)
{
    const QByteArray lyrics = "[00:00]start" + QByteArray(8 * 1024 * 1024, 'a') + "[00:01]lost";
    AudioVideoPlayer& p = loadWithLyrics(lyrics);
    EXPECT_EQ(p.LyricKeys(), QStringList {"00:00"});
    EXPECT_EQ(p.LyricText().left(7), "startaa");
    EXPECT_LE(p.LyricText().size(), 64 * 1024);
}

} // namespace
