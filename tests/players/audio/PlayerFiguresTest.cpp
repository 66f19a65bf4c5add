// The player's numbers and texts: slider range, notice text, tag rule, stored positions, padding.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "players/audio/PlayerFigures.h"
#include "players/audio/PlaylistRows.h"

namespace {

// The step is a share of the duration that shrinks as songs get longer: a third from 6 s, a fifth
// from 10 s, a tenth from 30 s. It therefore drops at each boundary, from 3 at 9 s to 2 at 10 s,
// and from 6 at 29 s to 3 at 30 s. The cases below 6 s expect 2 whatever the length, even for a
// range of 0.
TEST(PlayerFigures, SliderRangeFollowsTheDuration)
{
    struct Case {
        const char* name;
        // A double, because the halves matter: they go to the even neighbour, so 2.5 gives 2 where
        // rounding up would give 3.
        double seconds;
        int max;
        int largeChange;
    };
    const Case cases[] = {
        {"4 s", 4, 4, 2},
        {"8 s: a third, rounded", 8, 8, 3},
        {"25 s: a fifth", 25, 25, 5},
        {"200 s: a tenth", 200, 200, 20},
        {"half a second rounds to even: 0", 0.5, 0, 2},
        {"2.5 s rounds to even: 2", 2.5, 2, 2},
        {"6 s is the first third", 6, 6, 2},
        {"9 s: 3", 9, 9, 3},
        {"10 s is the first fifth", 10, 10, 2},
        {"29 s: 5.8 gives 6", 29, 29, 6},
        {"30 s is the first tenth", 30, 30, 3},
        {"45 s: 4.5 rounds to even 4", 45, 45, 4},
        {"a negative duration counts as none", -3, 0, 2},
    };
    for (const Case& c : cases) {
        // The trace adds the case's name to a failure, and the EXPECT checks let the remaining
        // cases run after one has failed.
        SCOPED_TRACE(c.name);
        const PlayerFigures::SliderRange range = PlayerFigures::SliderRangeFor(c.seconds);
        EXPECT_EQ(range.max, c.max);
        EXPECT_EQ(range.largeChange, c.largeChange);
    }
}

TEST(PlayerFigures, StatusTextJoinsTagsTimesAndState)
{
    struct Case {
        const char* name;
        // Filled by position: artist, title, path, length, elapsed time, state number, muted.
        // Changing the order of StatusInput's fields would shift the values in each case below.
        PlayerFigures::StatusInput input;
        // State 2 reads Playing, 1 Paused and 0 Stopped, while 4 leaves the state and the elapsed
        // time out. The elapsed time loses one leading zero, so "03:07" becomes "3:07" and "00:07"
        // becomes "0:07".
        QString text;
    };
    // Shared by all cases, but its name without folder and extension shows up only where artist
    // and title are both empty.
    const QString path = QStringLiteral("/m/Folder/My Song.mp3");
    const Case cases[] = {
        {"artist and title, playing", {"Art", "Tit", path, "4:05", "01:23", 2, false},
            "Art - Tit\r\n(Length - 4:05)   Playing - 1:23"},
        {"title only, paused and muted", {"", "Tit", path, "4:05", "00:07", 1, true},
            "Tit\r\n(Length - 4:05)   Paused - 0:07   (Muted)"},
        {"artist only, stopped", {"Art", "", path, "10:00", "03:07", 0, false},
            "Art\r\n(Length - 10:00)   Stopped - 3:07"},
        {"no tags: the file's name; a loading state says nothing", {"", "", path, "0:02", "00:00", 4, false},
            "My Song\r\n(Length - 0:02)"},
        // The control's length has lost its zero already; the notice takes none more from it.
        {"a song under a minute keeps its minute", {"", "T", path, "0:12", "00:00", 2, false},
            "T\r\n(Length - 0:12)   Playing - 0:00"},
        {"markup in a tag stays text", {"<b>A</b>", "x & y", path, "0:01", "00:01", 2, false},
            "<b>A</b> - x & y\r\n(Length - 0:01)   Playing - 0:01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlayerFigures::BuildStatusText(c.input), c.text);
    }
}

// The end of the path decides, in any letter case. No dot is required, since the bare text "mp3"
// passes, but a single trailing blank makes the path fail.
TEST(PlayerFigures, TagButtonRule)
{
    struct Case {
        const char* path;
        bool editable;
    };
    const Case cases[] = {
        {"/a/b.mp3", true},
        {"/a/b.WAV", true},
        {"/a/b.Mp3", true},
        {"/a/b.wma", false},
        {"/a/b.mp3 ", false},
        {"mp3", true},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PlayerFigures::IsTagEditable(QString::fromUtf8(c.path)), c.editable);
    }
}

TEST(PlayerFigures, StoredPositionIsRaisedToTheMinimumOnly)
{
    struct Case {
        const char* name;
        const char* text;
        // The lower bound may be negative, for a frame that reaches past the work area: with -345,
        // a stored -900 is raised to -345 and -300 stays. There is no upper bound. Text that is no
        // number counts as 0 before the bound applies, and an empty text with minimum 15 gives 15.
        qint64 minimum;
        qint64 position;
    };
    const Case cases[] = {
        {"a plain number", "1200", 0, 1200},
        {"above the work area", "-900", -345, -345},
        {"just inside the frame", "-300", -345, -300},
        {"not a number", "left", 0, 0},
        {"empty", "", 15, 15},
        {"beyond the right edge stays", "900000", 0, 900000},
        {"a single with a fraction", "1234.5", 0, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlayerFigures::StoredPosition(QString::fromUtf8(c.text), c.minimum), c.position);
    }
}

TEST(PlaylistRows, TitlesArePaddedInTenBlankBlocksToTheGridWidth)
{
    // Each character measures 100 twips, a blank 10.
    const PlaylistRows::Measure width = [](const QString& s) {
        double w = 0;
        for (QChar ch : s)
            w += ch == QLatin1Char(' ') ? 10 : 100;
        return w;
    };
    struct Case {
        const char* name;
        const char* title;
        double gridWidth;
        // One block of ten blanks measures 100 here. "abc" measures 300, so one block reaches 400
        // exactly, while a width of 401 needs a second and ends at 500.
        int blocks;
    };
    const Case cases[] = {
        {"already as wide as the grid", "abcd", 400, 0},
        {"one block reaches it", "abc", 400, 1},
        {"a remainder takes one more block", "abc", 401, 2},
        {"an empty title", "", 250, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString title = QString::fromUtf8(c.title);
        const QString padded = PlaylistRows::PadTitle(title, c.gridWidth, width);
        // The first check fixes the exact number of blocks, with 0 leaving the title untouched;
        // the second shows that this number does cover the grid.
        EXPECT_EQ(padded, title + PlaylistRows::kTenBlanks.repeated(c.blocks));
        EXPECT_GE(width(padded), c.gridWidth);
    }
    // A font in which blanks have no width ends the padding instead of looping.
    EXPECT_EQ(
        PlaylistRows::PadTitle(QStringLiteral("x"), 5000, [](const QString&) { return 0.0; }), QStringLiteral("x"));
}

} // namespace
