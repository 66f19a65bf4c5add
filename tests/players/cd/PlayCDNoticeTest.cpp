// The CD player's song notice, the play-order box and the two selection buttons.

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include "PlayCDFixture.h"
#include "controls/lists/DarkGrid.h"
#include "players/cd/CdPlayRules.h"
#include "widgets/PushButton.h"

using cdtest::PlayCDTest;
using cdtest::waitUntil;

namespace {

constexpr int kUp = 38;
constexpr int kDown = 40;
constexpr int kAlt = 4;

} // namespace

TEST(CdPlayRules, TheNoticeTextFollowsItsLabels)
{
    const struct {
        const char* name;
        CdPlayRules::StatusInput input;
        QString text;
    } cases[] = {
        {"artist, song and track",
            {QStringLiteral("Artist A"), QStringLiteral("One"), QStringLiteral("Track 03"), QStringLiteral("/ 05:07"),
                QStringLiteral("00:41"), QStringLiteral("Playing"), 3, false},
            QStringLiteral("Artist A - One  (Track 3)\r\n(Length - 5:07)   Playing - 0:41")},
        {"a length of ten minutes or more keeps its digits",
            {QStringLiteral("Artist A"), QStringLiteral("One"), QStringLiteral("Track 12"), QStringLiteral("/ 12:30"),
                QStringLiteral("10:02"), QStringLiteral("Paused"), 12, false},
            QStringLiteral("Artist A - One  (Track 12)\r\n(Length - 12:30)   Paused - 10:02")},
        {"artist and song unknown: the heading alone",
            {QStringLiteral("Unknown"), QStringLiteral("Unknown"), QStringLiteral("Track 02"),
                QStringLiteral("/ 03:30"), QStringLiteral("00:00"), QStringLiteral("Stopped"), 2, false},
            QStringLiteral("Track 02\r\n(Length - 3:30)   Stopped - 0:00")},
        {"no current track: no track number",
            {QStringLiteral("Unknown"), QStringLiteral("One"), QString(), QStringLiteral("/ 00:04"),
                QStringLiteral("00:01"), QStringLiteral("Playing"), 0, false},
            QStringLiteral("One\r\n(Length - 0:04)   Playing - 0:01")},
        {"muted",
            {QStringLiteral("Unknown"), QStringLiteral("Unknown"), QStringLiteral("Track 01"),
                QStringLiteral("/ 00:04"), QStringLiteral("00:02"), QStringLiteral("Playing"), 1, true},
            QStringLiteral("Track 01\r\n(Length - 0:04)   Playing - 0:02   (Muted)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CdPlayRules::BuildStatusText(c.input), c.text);
    }
}

class PlayCDNotices : public PlayCDTest {
protected:
    void SetUp() override
    {
        PlayCDTest::SetUp();
        if (IsSkipped())
            return;
        PlayCDServices& svc = PlayCD::services();
        svc.menuChecked = [this](const QString& name) { return name == QLatin1String("mnuSongChange") && songChange; };
        svc.songPopupVisible = [this] { return visible; };
        svc.showSongPopup = [this](const QString& text) {
            visible = true;
            shown << text;
        };
        svc.restartSongPopupTimer = [this](int ms) { restarts << ms; };
        svc.setSongPopupText = [this](const QString& text) { texts << text; };
    }

    bool songChange = true;
    bool visible = false;
    QStringList shown;
    QStringList texts;
    QList<int> restarts;
};

TEST_F(PlayCDNotices, ATrackChangeShowsTheNoticeAndItsTextFollowsWithoutNewCountdowns)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    // The opening showed a notice already (the window is not active): start from none.
    visible = false;
    shown.clear();
    restarts.clear();
    player->DisplayBalloon();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Track 01\r\n(Length - 0:04)   Playing - ")))
        << shown[0].toStdString();
    EXPECT_TRUE(restarts.isEmpty()) << "no notice was on screen";
    EXPECT_TRUE(player->Timer3()->isActive());

    // Each second the text follows the elapsed time; the countdown is left alone.
    ASSERT_TRUE(waitUntil([&] { return texts.size() >= 2; }, 4000));
    EXPECT_TRUE(restarts.isEmpty());

    // A new play state rewrites the notice and keeps it on screen 5 s longer.
    texts.clear();
    player->HotkeyPause();
    EXPECT_EQ(restarts, QList<int> {5000});
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().contains(QStringLiteral("   Paused - "))) << texts.last().toStdString();

    // With notices switched off nothing is shown, but a notice on screen still stays longer.
    songChange = false;
    shown.clear();
    restarts.clear();
    player->DisplayBalloon();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(restarts, QList<int> {5000});

    // Once the notice has gone there is nothing to write: the refresh stops until the next one.
    visible = false;
    EXPECT_TRUE(waitUntil([&] { return !player->Timer3()->isActive(); }, 3000));
    songChange = true;
    player->DisplayBalloon();
    EXPECT_TRUE(player->Timer3()->isActive());
}

TEST_F(PlayCDNotices, TheArrowsStepThePlayOrderWithinItsNamesAndStoreIt)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    const QString identity = modCDAudio::DiscIdentity;
    ASSERT_FALSE(identity.isEmpty());
    auto stored = [&] { return sql(QStringLiteral("SELECT MediaSequence FROM CD_Titles")); };
    const struct {
        const char* name;
        int from;
        int key;
        int shift;
        int to;
    } cases[] = {
        {"Up at the first order", 0, kUp, 0, 0},
        {"Down from the first", 0, kDown, 0, 1},
        {"Down at the last order", 3, kDown, 0, 3},
        {"Up from the last", 3, kUp, 0, 2},
        {"Alt+Up scrolls the list instead", 1, kUp, kAlt, 1},
        {"Alt+Down scrolls the list instead", 1, kDown, kAlt, 1},
        {"Shift+Down steps", 1, kDown, 1, 2},
    };
    // A marked track, so that order 3 plays on without its warning.
    player->SongList()->setRowSel(3, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->PlaySequence = c.from;
        player->SequenceChanged();
        messages.clear();
        player->pOption_KeyUp(c.key, c.shift);
        EXPECT_EQ(player->PlaySequence, c.to);
        EXPECT_EQ(player->pOptionText()->text(), OrvalenModule::PlayOrderNames[c.to]);
        EXPECT_EQ(stored(), QString::number(c.to));
        EXPECT_TRUE(messages.empty());
    }

    // A real key on the focused box reaches it through the window's key preview.
    player->show();
    player->activateWindow();
    player->button("pauseButton")->setFocus();
    // A click on the order's name focuses the box.
    QTest::mouseClick(player->pOptionText(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    ASSERT_TRUE(waitUntil([&] { return player->pOption()->hasFocus(); }, 2000));
    EXPECT_TRUE(player->OrderBoxFocused);
    const int before3 = player->PlaySequence;
    QTest::keyClick(player->pOption(), Qt::Key_Up);
    EXPECT_EQ(player->PlaySequence, before3 - 1);

    // A stored order outside the names: the label stays, the arrows bring it back in range.
    const QString before = player->pOptionText()->text();
    player->PlaySequence = 7;
    player->SequenceChanged();
    EXPECT_EQ(player->pOptionText()->text(), before);
    player->pOption_KeyUp(kDown, 0);
    EXPECT_EQ(player->PlaySequence, 7);
    player->pOption_KeyUp(kUp, 0);
    EXPECT_EQ(player->PlaySequence, 3);

    // With no disc the name still changes; no row does.
    modCDAudio::DiscIdentity.clear();
    player->PlaySequence = 1;
    player->SequenceChanged();
    EXPECT_EQ(player->pOptionText()->text(), OrvalenModule::PlayOrderNames[1]);
    EXPECT_EQ(stored(), QStringLiteral("3"));
}

TEST_F(PlayCDNotices, OrderThreeWithoutMarksWarnsUnderTheBoxAndPlaysNothingNew)
{
    PlayCDServices::SequenceRequest asked;
    int opened = 0;
    bool open = false;
    PlayCD::services().openSequenceOptions = [&](const PlayCDServices::SequenceRequest& r) {
        asked = r;
        ++opened;
        open = true;
    };
    PlayCD::services().sequenceOptionsOpen = [&] { return open; };
    PlayCD::services().unloadSequenceOptions = [&] { open = false; };
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->CurrentTrack, 1);

    player->pOptionButton()->click();
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(asked.maxHeight, 3040);
    EXPECT_EQ(asked.maxWidth, 2880 - 255);
    EXPECT_EQ(asked.current, 0);
    ASSERT_TRUE(asked.picked);
    asked.picked(3);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].prompt,
        QStringLiteral("Warning:  No tracks have been selected\r\nClick the left column of the track list to select"));
    EXPECT_EQ(messages[0].flags, 64);
    EXPECT_EQ(messages[0].title, QStringLiteral("Track Selection"));
    EXPECT_EQ(player->PlaySequence, 3);
    EXPECT_EQ(player->CurrentTrack, 1) << "the playing track stays";
    EXPECT_EQ(player->pOptionText()->text(), OrvalenModule::PlayOrderNames[3]);

    // The box's button closes an open pop-up and leaves the box focused.
    player->pOptionButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(open);
    EXPECT_TRUE(player->OrderBoxFocused);

    // With a mark, order 3 jumps to the next marked track at once.
    player->SongList()->setRowSel(3, true);
    player->PlaySequence = 0;
    player->SequenceChanged();
    player->PlaySequence = 3;
    player->SequenceChanged();
    EXPECT_EQ(player->CurrentTrack, 3);
}

TEST_F(PlayCDNotices, SelectAllAndDeselectAllWriteEveryRow)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    DarkGrid* list = player->SongList();
    QSignalSpy changes(list, &DarkGrid::SelectionChanged);
    player->SongList()->setRowSel(2, true);
    changes.clear();
    player->selectButton_Click();
    EXPECT_EQ(changes.count(), 3) << "the marked row is written too";
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(SongSelected, '') FROM CD_Songs")), QStringLiteral("111"));
    EXPECT_FALSE(player->listButton("selectButton")->isEnabled());
    EXPECT_TRUE(player->listButton("deselectButton")->isEnabled());
    player->deselectButton_Click();
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(SongSelected, '') FROM CD_Songs")), QStringLiteral("000"));
    EXPECT_TRUE(player->listButton("selectButton")->isEnabled());
    EXPECT_FALSE(player->listButton("deselectButton")->isEnabled());

    // An empty list: nothing happens, the buttons stay as they are.
    list->setRows(0);
    changes.clear();
    player->deselectButton_Click();
    player->selectButton_Click();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(player->listButton("selectButton")->isEnabled());
    EXPECT_FALSE(player->listButton("deselectButton")->isEnabled());
}
