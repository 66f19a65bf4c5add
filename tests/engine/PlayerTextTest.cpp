#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/PlayerText.h"

// The player's times and lyric table, without the player control.
namespace {

using namespace Qt::Literals::StringLiterals;

PlayerText::LyricTable readBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
    return PlayerText::ReadLyrics(buffer);
}

TEST(PlayerText, FormatTime)
{
    const struct {
        const char* name;
        qint64 seconds;
        const char* text;
    } cases[] = {{"zero", 0, "00:00"}, {"under a minute", 59, "00:59"}, {"a minute on", 61, "01:01"},
        {"last before an hour", 3599, "59:59"}, {"an hour", 3600, "1:00:00"},
        {"hours, minutes, seconds", 3723, "1:02:03"}, {"ten hours", 36000, "10:00:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlayerText::FormatTime(c.seconds), QLatin1String(c.text)) << c.seconds;
    }
}

TEST(PlayerText, TimeStampsFillTheTable)
{
    const struct {
        const char* name;
        const char* file;
        QStringList keys;
        QStringList texts;
    } cases[] = {
        {"two lines", "[00:12.50]Hello\r\n[01:05]World\r\n", {u"00:12"_s, u"01:05"_s}, {u"Hello"_s, u"World"_s}},
        // Several stamps on one line: each takes the text up to the next stamp.
        {"two stamps, one text", "[00:12.00][00:45.00]Chorus\n", {u"00:12"_s, u"00:45"_s}, {u""_s, u"Chorus"_s}},
        {"two stamps, two texts", "[00:05.00]One [00:07.00]Two\n", {u"00:05"_s, u"00:07"_s}, {u"One "_s, u"Two"_s}},
        {"leading blank dropped", "[00:05.00] One [00:07.00]Two\n", {u"00:05"_s, u"00:07"_s}, {u"One "_s, u"Two"_s}},
        {"leading blanks dropped", "[00:05.00]   One", {u"00:05"_s}, {u"One"_s}},
        // Tag lines, blank lines, lines without a stamp and one-digit minutes are passed over;
        // a line with text before its stamp too.
        {"lines passed over", "[ar:Someone]\n[ti:Title]\n\nplain words\n[0:05.00]Text\nx[00:09]No\n[00:20]Yes\n",
            {u"00:20"_s}, {u"Yes"_s}},
        // Old Mac line ends, and a last line without an end.
        {"carriage returns, no last end", "[00:01]A\r[00:02]B", {u"00:01"_s, u"00:02"_s}, {u"A"_s, u"B"_s}},
        // The hundredths are not looked at; only the closing bracket's place is.
        {"hundredths", "[00:03.xy]Odd\n[00:04.5]Short\n", {u"00:03"_s}, {u"Odd"_s}},
        // Duplicates stay, in the file's order; keys past 59:59 are kept (and never shown).
        {"duplicates and late keys", "[00:03]a\n[00:03]b\n[75:00]late\n", {u"00:03"_s, u"00:03"_s, u"75:00"_s},
            {u"a"_s, u"b"_s, u"late"_s}},
        // A byte-order mark, accented letters (UTF-8 or Latin-1), tabs and "~" are dropped.
        {"characters dropped", "\xEF\xBB\xBF[00:30]Caf\xC3\xA9 na\xEFve\t~ok\n", {u"00:30"_s}, {u"Caf naveok"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayerText::LyricTable table = readBytes(c.file);
        EXPECT_EQ(table.keys, c.keys) << c.file;
        EXPECT_EQ(table.texts, c.texts) << c.file;
        EXPECT_TRUE(table.complete);
    }
}

// The table holds 32767 entries; a longer file ends the reading, keeping what was read.
TEST(PlayerText, MoreEntriesThanTheTableHolds)
{
    QByteArray lyrics;
    for (int i = 0; i < PlayerText::kMaxLyrics; ++i)
        lyrics += "[00:00]x\n";
    const PlayerText::LyricTable full = readBytes(lyrics);
    EXPECT_EQ(full.keys.size(), 32767);
    EXPECT_TRUE(full.complete);

    const PlayerText::LyricTable over = readBytes(lyrics + "[00:01]y\n[00:02]z\n");
    EXPECT_EQ(over.keys.size(), 32767);
    EXPECT_FALSE(over.complete);
}

// A folder or a named pipe in the lyrics file's place is no lyrics file; a pipe is never
// opened, as that would wait for a writer.
TEST(PlayerText, OnlyARegularFileIsRead)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"song.lrc"_s);
    EXPECT_EQ(PlayerText::LyricsFileFor(folder.filePath(u"song.wav"_s)), path);
    EXPECT_FALSE(PlayerText::ReadLyricsFile(path).complete);
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"song.lrc"_s));
    EXPECT_FALSE(PlayerText::ReadLyricsFile(path).complete);
    ASSERT_TRUE(QDir(folder.path()).rmdir(u"song.lrc"_s));
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_FALSE(PlayerText::ReadLyricsFile(path).complete);
}

} // namespace
