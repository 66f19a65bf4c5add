// The players' drawn pop-ups offscreen: the playlist menu and its actions pop-up (rows, choices
// by place, deletion by bound identifier), the icon's small menu, where each of them stands
// inside the work area, and how they look.

#include <QTest>

#include <gtest/gtest.h>

#include "AudioPlayerFixture.h"
#include "ReferenceImage.h"
#include "controls/lists/NewMenu.h"
#include "library/CurrentPlaylist.h"
#include "library/DbAccess.h"
#include "platform/ui/Units.h"
#include "players/audio/MenuPopup.h"
#include "players/audio/Playlists.h"
#include "players/audio/PlaylistsPopup.h"
#include "players/audio/SequenceOptions.h"
#include "services/Settings.h"

namespace {

using audiotest::AudioPlayerTest;

// Aims at the middle of a row: the first row starts 45 twips down, rows follow every 225 twips,
// and 112 is half a row. Row 2 is thus hit at 45 + 450 + 112 = 607 twips, converted to pixels for
// the mouse event.
QPoint rowPoint(int row)
{
    return QPoint(platform::ui::TwipsToPixels(345), platform::ui::TwipsToPixels(45 + row * 225 + 112));
}

// A choice can close the pop-up during the click, so callers ask existing() afterwards instead of
// using their old pointer.
void clickRow(DrawnPopup* popup, int row, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(popup->NewMenu1(), button, {}, rowPoint(row));
}

// The menu keeps its rows in one Caption text, a line for each row. The index in this list is the
// row number that clickRow takes, and the separator "-" counts as a row.
QStringList rowsOf(const DrawnPopup* popup)
{
    return popup->NewMenu1()->property("Caption").toString().split(QLatin1Char('\n'));
}

// Runs the pop-ups against a real data file but replaces the two services they call, opening the
// player and editing a playlist, with recorders. A test clicks a row and then reads these records,
// the stored setting and the tables.
class PopupsTest : public AudioPlayerTest {
protected:
    void SetUp() override
    {
        // The base goes first, so that nothing it installs can replace the two recorders set
        // below.
        AudioPlayerTest::SetUp();
        PlayAudio::services().openAudioPlayer = [this] { ++playerOpenings; };
        PlayAudio::services().editPlaylist = [this](qint64 id, bool fromAlarm) {
            edited.push_back(id);
            editedFromAlarm = fromAlarm;
        };
    }
    void TearDown() override
    {
        // The pop-ups are reached through static instances, so one left open by a failed test
        // would still be there for the next. Those that are not open give null and are skipped.
        for (DrawnPopup* p : std::initializer_list<DrawnPopup*> {
                 PlaylistsPopup::existing(), Playlists::existing(), MenuPopup::existing(), SequenceOptions::existing()})
            if (p)
                p->Unload();
        // Entry 0 of both lists is a placeholder, so an empty list still has one element while
        // PlaylistCount is 0.
        OrvalenModule::PlaylistNames = {QString()};
        OrvalenModule::PlaylistIDs = {0};
        OrvalenModule::PlaylistCount = 0;
        AudioPlayerTest::TearDown();
    }
    // The playlists in the data file and in the program's list (ordered by name), as the main
    // window keeps it.
    void playlists(const std::vector<std::pair<qint64, QString>>& byName)
    {
        // Names and identifiers must stay parallel, with the placeholder in front. Jazz with id 2
        // and Rock with id 1 give the identifiers 0, 2, 1 and a count of 2.
        OrvalenModule::PlaylistNames = {QString()};
        OrvalenModule::PlaylistIDs = {0};
        for (const auto& [id, name] : byName) {
            addPlaylist(id, name, 0, {{QStringLiteral("/m/x.wav"), 0}});
            OrvalenModule::PlaylistIDs << id;
            OrvalenModule::PlaylistNames << name;
        }
        OrvalenModule::PlaylistCount = int(byName.size());
    }
    // A count that fails gives -1, which no test expects, so it can't pass for an empty table.
    static qint64 headers()
    {
        return DatabaseOperations::DbConnection.recordCount(QStringLiteral("SELECT * FROM PlaylistHeader"))
            .value_or(-1);
    }
    // A choice closes the menu, so tests call this again for each further choice.
    Playlists* openMenu()
    {
        Playlists* menu = Playlists::instance();
        menu->setTop(1500);
        menu->Display(3040, 4000, false);
        return menu;
    }

    // GoogleTest builds a new fixture object for each test, so these records start empty without a
    // reset in SetUp.
    int playerOpenings = 0;
    // Identifiers handed to the editor, in order of the calls; 0 asks for a new playlist.
    std::vector<qint64> edited;
    bool editedFromAlarm = false;
};

// The identifiers run against the places on purpose: Jazz stands first with id 2. A mix-up of
// place and identifier would store 1 or 0 instead of 2. Rock's name has blanks around it in the
// data and is shown trimmed.
TEST_F(PopupsTest, PlaylistRowsChooseByPlaceAndTheCurrentOneIsChecked)
{
    playlists({{2, QStringLiteral("Jazz")}, {1, QStringLiteral("  Rock ")}});
    OrvalenModule::CurrentPlaylistID = 1;
    Playlists* menu = openMenu();
    EXPECT_EQ(rowsOf(menu),
        QStringList({QStringLiteral("Jazz"), QStringLiteral("Rock [x]"), QStringLiteral("-"),
            QStringLiteral("Add new playlist"), QStringLiteral("Update current playlist"),
            QStringLiteral("Delete current playlist")}));
    // The check mark and the highlighted row are separate things: Rock is marked, yet no row is
    // highlighted after opening.
    EXPECT_EQ(menu->NewMenu1()->CurrentRow(), -1);

    clickRow(menu, 0);
    EXPECT_EQ(Settings::Read(Settings::AudioPlaylistSelected), QStringLiteral("2"));
    EXPECT_EQ(OrvalenModule::GetSelectedAudioPlaylist(), 2);
    EXPECT_EQ(OrvalenModule::CurrentPlaylistID, 2);
    EXPECT_EQ(playerOpenings, 1);
    EXPECT_EQ(Playlists::existing(), nullptr);

    // The current playlist while the player is open: nothing but the menu's closing.
    OrvalenModule::AudioPlayerActive = true;
    // The first click made Jazz the current playlist, so row 0 now names the current one, and the
    // count of openings must stay at 1.
    menu = openMenu();
    clickRow(menu, 0);
    EXPECT_EQ(playerOpenings, 1);
    EXPECT_EQ(Playlists::existing(), nullptr);
}

// A row's meaning comes from its place and not from its text. If the caption were compared,
// choosing the first playlist here would start a deletion.
TEST_F(PopupsTest, APlaylistNamedLikeAnActionIsAPlaylist)
{
    playlists({{3, QStringLiteral("Delete current playlist")}, {1, QStringLiteral("R&B \"live\" <b>x</b>")}});
    OrvalenModule::CurrentPlaylistID = 1;
    Playlists* menu = openMenu();
    // The first two rows are the playlists; their ampersand, quotes and angle brackets must come
    // through unchanged.
    EXPECT_EQ(rowsOf(menu).mid(0, 2),
        QStringList({QStringLiteral("Delete current playlist"), QStringLiteral("R&B \"live\" <b>x</b> [x]")}));
    clickRow(menu, 0);
    EXPECT_EQ(Settings::Read(Settings::AudioPlaylistSelected), QStringLiteral("3"));
    EXPECT_EQ(headers(), 2);
    EXPECT_EQ(playerOpenings, 1);
    EXPECT_TRUE(messages.empty());
}

// With two playlists the menu has six rows: two names, the separator and three actions. The cases
// count from the end, so delete is row 6 - 1 = 5 and add is row 6 - 3 = 3.
TEST_F(PopupsTest, TheActionRows)
{
    struct Case {
        const char* name;
        qint64 current;
        bool goneMeanwhile; // the current playlist was deleted after the menu opened
        int row; // from the end: 3 add, 2 update, 1 delete
        std::vector<qint64> edited;
        int questions;
        qint64 headersAfter;
    };
    const Case cases[] = {
        {"add opens the editor on a new playlist", 5, false, 3, {0}, 0, 2},
        {"update opens the editor on the current one", 5, false, 2, {5}, 0, 2},
        {"delete asks and deletes the current one", 5, false, 1, {}, 1, 1},
        {"delete without a current playlist only closes", 0, false, 1, {}, 0, 2},
        {"delete of a playlist gone meanwhile deletes nothing", 5, true, 1, {}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one data file, so both tables are emptied first; otherwise playlists 5
        // and 6 would be added again on top of the last case's rows.
        DatabaseOperations::DbConnection.execute(QStringLiteral("DELETE FROM PlaylistFiles"));
        DatabaseOperations::DbConnection.execute(QStringLiteral("DELETE FROM PlaylistHeader"));
        playlists({{5, QStringLiteral("Five")}, {6, QStringLiteral("Six")}});
        messages.clear();
        edited.clear();
        // Yes is ready in each case, so a playlist that survives shows that no deletion was
        // started, not that the question was declined.
        answer = 6; // Yes
        OrvalenModule::CurrentPlaylistID = c.current;
        Playlists* menu = openMenu();
        // The row goes after the menu has opened, so the menu still lists playlist 5 and has to
        // notice its absence when delete is clicked. The one header left is playlist 6.
        if (c.goneMeanwhile)
            DatabaseOperations::DbConnection.execute(QStringLiteral("DELETE FROM PlaylistHeader WHERE PlaylistID = 5"));
        clickRow(menu, menu->NewMenu1()->Rows() - c.row);
        EXPECT_EQ(edited, c.edited);
        EXPECT_EQ(int(messages.size()), c.questions);
        EXPECT_EQ(headers(), c.headersAfter);
        EXPECT_EQ(Playlists::existing(), nullptr);
    }
}

TEST_F(PopupsTest, ARightClickOpensTheActionsForThatPlaylist)
{
    playlists({{8, QStringLiteral("Rock")}, {9, QStringLiteral("Soul")}});
    OrvalenModule::CurrentPlaylistID = 9;
    Playlists* menu = openMenu();
    // Set on the menu, this must travel through the actions pop-up to the editor call, where
    // editedFromAlarm records it.
    menu->CalledFromAlarm = true;

    // On an action row or the separator a right click does nothing.
    clickRow(menu, 2, Qt::RightButton);
    // With two playlists, row 2 is the separator and row 4 the update action.
    clickRow(menu, 4, Qt::RightButton);
    EXPECT_EQ(PlaylistsPopup::existing(), nullptr);

    clickRow(menu, 0, Qt::RightButton);
    PlaylistsPopup* actions = PlaylistsPopup::existing();
    ASSERT_NE(actions, nullptr);
    // The menu stays open but frozen while the actions pop-up stands over it.
    EXPECT_TRUE(menu->NewMenu1()->Freeze());
    EXPECT_EQ(rowsOf(actions),
        QStringList({QStringLiteral("Add new playlist"), QStringLiteral("Update ''Rock'' playlist"),
            QStringLiteral("Delete  ''Rock'' playlist")}));
    // Update works on the right-clicked playlist, not the current one, and both pop-ups go.
    clickRow(actions, 1);
    // Rock's identifier is 8 and the current playlist is 9, so a 9 here would mean that the
    // right-clicked row was lost on the way.
    EXPECT_EQ(edited, std::vector<qint64> {8});
    EXPECT_TRUE(editedFromAlarm);
    EXPECT_EQ(PlaylistsPopup::existing(), nullptr);
    EXPECT_EQ(Playlists::existing(), nullptr);
}

// Without playlists the separator goes too, so row 0 is already an action, and a right click on it
// must not take it for a playlist.
TEST_F(PopupsTest, WithoutPlaylistsOnlyTheActionsShow)
{
    playlists({});
    Playlists* menu = openMenu();
    EXPECT_EQ(rowsOf(menu),
        QStringList({QStringLiteral("Add new playlist"), QStringLiteral("Update current playlist"),
            QStringLiteral("Delete current playlist")}));
    clickRow(menu, 0, Qt::RightButton);
    EXPECT_EQ(PlaylistsPopup::existing(), nullptr);
}

TEST_F(PopupsTest, TheIconMenuRunsTheOwnersCaptionButtons)
{
    addPlaylist(1, QStringLiteral("One"), 0, {{QStringLiteral("/m/a.wav"), 0}});
    PlayAudio* player = openLarge(1);
    player->show();
    MenuPopup* popup = MenuPopup::instance();
    popup->Display(player, false);
    EXPECT_EQ(rowsOf(popup), QStringList({QStringLiteral("Minimize"), QStringLiteral("Close")}));
    clickRow(popup, 0);
    // The choice acts on the window given to Display and also closes the pop-up, which is why a
    // new instance is fetched for Close.
    EXPECT_TRUE(player->isMinimized());
    EXPECT_EQ(MenuPopup::existing(), nullptr);

    popup = MenuPopup::instance();
    popup->Display(player, false);
    clickRow(popup, 1);
    // Close takes the player itself away, so the player pointer must not be used after this click.
    EXPECT_EQ(PlayAudio::existing(), nullptr);
}

// The left and top edges hold without a margin, while 30 twips stay free at the right and bottom.
// The order pop-up asked for at x = 15000 would end at 17565, so it moves to 15360 - 2565 - 30 =
// 12765. One that ends exactly 30 twips before the edge stays where it was asked.
TEST(PopupPlacement, EachPopUpStaysInsideTheWorkArea)
{
    // A work area with a panel 60 pixels wide on the left and 30 high at the top: 900 and 450
    // twips, on a 1024 x 768 screen.
    const QRect work(900, 450, 15360 - 900, 11520 - 450);
    // Sizes and points are in twips, 15 to a pixel. The far edges in the expected values are x +
    // width and y + height of the work area, whereas QRect::right() and bottom() give one less.
    struct Case {
        const char* name;
        QSize size;
        QPoint asked;
        QPoint expected;
    };
    const QSize sequence(2565, 990);
    const QSize playlists(3990, 1710);
    const QSize actions(2700, 765);
    const QSize icon(1200, 540);
    const Case cases[] = {
        {"order pop-up, top left", sequence, QPoint(0, 0), QPoint(900, 450)},
        {"order pop-up, top right", sequence, QPoint(15000, 500), QPoint(15360 - 2565 - 30, 500)},
        {"order pop-up, bottom left", sequence, QPoint(100, 11400), QPoint(900, 11520 - 990 - 30)},
        {"order pop-up, bottom right", sequence, QPoint(15300, 11500), QPoint(15360 - 2565 - 30, 11520 - 990 - 30)},
        {"playlists, top left", playlists, QPoint(-50, -50), QPoint(900, 450)},
        {"playlists, bottom right", playlists, QPoint(14000, 11000), QPoint(15360 - 3990 - 30, 11520 - 1710 - 30)},
        {"playlists, inside", playlists, QPoint(5000, 5000), QPoint(5000, 5000)},
        {"actions, top right", actions, QPoint(15000, 0), QPoint(15360 - 2700 - 30, 450)},
        {"actions, bottom left", actions, QPoint(600, 11500), QPoint(900, 11520 - 765 - 30)},
        {"icon menu, bottom right", icon, QPoint(15360, 11520), QPoint(15360 - 1200 - 30, 11520 - 540 - 30)},
        {"icon menu, exactly 30 inside", icon, QPoint(15360 - 1230, 11520 - 570), QPoint(15360 - 1230, 11520 - 570)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawnPopup::KeepInside(work, c.asked, c.size), c.expected);
    }
}

TEST_F(PopupsTest, ThePopUpsLookAsDrawn)
{
    // The reference pictures belong to one theme, so it is set before any pop-up is drawn.
    OrvalenModule::ColorTheme = 0;
    playlists({{2, QStringLiteral("Jazz")}, {1, QStringLiteral("Rock")}});
    OrvalenModule::CurrentPlaylistID = 1;
    Playlists* menu = openMenu();
    testsupport::expectMatchesReference(menu, QStringLiteral("tests/players/audio"), QStringLiteral("playlists-popup"));
    // The menu's picture has to be taken before this click, which freezes the menu and opens the
    // second pop-up.
    clickRow(menu, 1, Qt::RightButton);
    ASSERT_NE(PlaylistsPopup::existing(), nullptr);
    testsupport::expectMatchesReference(
        PlaylistsPopup::existing(), QStringLiteral("tests/players/audio"), QStringLiteral("playlist-actions-popup"));
    PlaylistsPopup::existing()->Unload();
    menu->Unload();

    MenuPopup* icon = MenuPopup::instance();
    // No owner is needed for the look alone, as no row is clicked here.
    icon->Display(nullptr, false);
    testsupport::expectMatchesReference(icon, QStringLiteral("tests/players/audio"), QStringLiteral("icon-popup"));
}

} // namespace
