/*
 * Checks the rules behind the music search window on plain values, with no window, disk or drive:
 * the pattern list for a search, the rows shown during one or for a disc, the tooltip of a row,
 * and where the window goes beside a player. Results are compared whole, so the order of entries
 * and the closing separators count. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "filesearch/FileSearchRules.h"

namespace {

// The type number picks the extensions and the name goes before each: with type 3, "harbour" has
// no wildcard, so it becomes "*harbour*" and gives "*harbour*.wma;*harbour*.asf;". An empty name
// stands as "*". The last entry ends in a semicolon too.
TEST(FileSearchRules, PatternListsFollowTheTypeAndTheNameBox)
{
    struct Case {
        const char* name;
        int type;
        QString pattern;
        QString expected;
    };
    const Case cases[] = {
        {"all types, empty name box", 0, QString(),
            QStringLiteral("*.mp3;*.mp2;*.mp1;*.mpa;*.wav;*.wma;*.asf;*.cda;*.mid;*.midi;*.rmi;")},
        {"MP3 with a pattern", 1, QStringLiteral("beat*"), QStringLiteral("beat*.mp3;beat*.mp2;beat*.mp1;beat*.mpa;")},
        {"WAV", 2, QString(), QStringLiteral("*.wav;")},
        {"a name without a wildcard is a partial name", 3, QStringLiteral("harbour"),
            QStringLiteral("*harbour*.wma;*harbour*.asf;")},
        {"a wildcard anywhere keeps the name as typed", 3, QStringLiteral("*bour"),
            QStringLiteral("*bour.wma;*bour.asf;")},
        {"CD tracks", 4, QString(), QStringLiteral("*.cda;")},
        {"MIDI", 5, QString(), QStringLiteral("*.mid;*.midi;*.rmi;")},
        {"an index outside the list searches every type", 9, QStringLiteral("x*"),
            QStringLiteral("x*.mp3;x*.mp2;x*.mp1;x*.mpa;x*.wav;x*.wma;x*.asf;x*.cda;x*.mid;x*.midi;x*.rmi;")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileSearchRules::ExtensionList(c.type, c.pattern), c.expected);
    }
    // The position of a name here is the type number ExtensionList takes, so moving a name in this
    // list would make its choice search for other files.
    EXPECT_EQ(FileSearchRules::FileTypeNames(),
        QStringList({QStringLiteral("All audio files"), QStringLiteral("MP3 files (*.mp3;*.mp1;*.mp2;*.mpa)"),
            QStringLiteral("WAV files (*.wav)"), QStringLiteral("Windows audio files (*.wma;*.asf)"),
            QStringLiteral("CD audio track files (*.cda)"), QStringLiteral("MIDI files (*.mid;*.midi;*.rmi)")}));
}

TEST(FileSearchRules, SearchingNoticeAndDiscRows)
{
    const QStringList rows = FileSearchRules::SearchingRows();
    ASSERT_EQ(rows.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows.at(i), QStringLiteral(" "));
    EXPECT_EQ(rows.at(4), QString(31, QLatin1Char(' ')) + QStringLiteral("... Searching ..."));

    const QStringList titles = {QString(), QStringLiteral("A"), QString(), QStringLiteral("C")};
    EXPECT_EQ(FileSearchRules::CdTitleRows(titles, 4),
        QStringList({QStringLiteral("A"), QStringLiteral("Track02"), QStringLiteral("C"), QStringLiteral("Track04")}));
    // Thirteen empty titles for twelve tracks: the surplus entry gives no row, so the last is
    // Track12.
    EXPECT_EQ(FileSearchRules::CdTitleRows(QStringList(13), 12).last(), QStringLiteral("Track12"));
}

TEST(FileSearchRules, TooltipOnlyForRowsShownShort)
{
    EXPECT_EQ(FileSearchRules::RowToolTip(QStringLiteral("/a/ .../x.mp3"), QStringLiteral("/a/b/c/x.mp3")),
        QStringLiteral("/a/b/c/x.mp3"));
    EXPECT_EQ(FileSearchRules::RowToolTip(QStringLiteral("/a/x.mp3"), QStringLiteral("/a/x.mp3")), QString());
    EXPECT_EQ(FileSearchRules::RowToolTip(QStringLiteral("B"), QString()), QString());
}

TEST(FileSearchRules, MovesAsideOnlyWhenOverlappingBothWays)
{
    struct Case {
        const char* name;
        QRectF window;
        QRectF player;
        double workWidth;
        std::optional<double> left;
    };
    // The player covers 3000 to 7000 across. A window 5550 wide put at 7000 ends at 12550, which
    // fits a width of 20000 but not 12000; there it goes to 3000 - 5550 = -2550, not held at zero.
    // Touching the player's side counts as overlap, while touching its top edge from above does
    // not.
    const QRectF player(3000, 2000, 4000, 3000);
    const Case cases[] = {
        {"overlap: to the right of the player", {2000, 2500, 5550, 5955}, player, 20000, 7000},
        {"no room on the right: to its left", {2000, 2500, 5550, 5955}, player, 12000, 3000 - 5550},
        {"window above, reaching into the player", {4000, 0, 2000, 2500}, player, 20000, 7000},
        {"side by side: no move", {7001, 2500, 2000, 2000}, player, 20000, std::nullopt},
        {"above, not reaching it: no move", {3000, 0, 2000, 2000}, player, 20000, std::nullopt},
        {"touching the player's right edge counts", {7000, 2000, 100, 100}, player, 20000, 7000},
        {"halves round to even", {3000, 2000, 100, 100}, QRectF(3000, 2000, 1000.5, 100), 20000, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileSearchRules::MoveAsideLeft(c.window, c.player, c.workWidth), c.left);
    }
}

} // namespace
