// The CD title editor over the real CD player.

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

#include "PlayCDFixture.h"
#include "ReferenceImage.h"
#include "controls/input/MusicStyleList.h"
#include "controls/input/NewNumberBox.h"
#include "controls/input/NewTextbox.h"
#include "controls/lists/DarkGrid.h"
#include "controls/lists/Grid2.h"
#include "platform/ui/Units.h"
#include "players/cd/titles/CDTitle.h"
#include "services/CommonTables.h"
#include "widgets/PushButton.h"

using cdtest::PlayCDTest;
using cdtest::waitUntil;

// Joins the real player and the real title editor through the player's service hooks. A click on
// the player's title button calls openTitleEditor, which opens the editor over the player; saving
// writes the CD tables and then shows in the player's labels and song list.
class CDTitleTest : public PlayCDTest {
protected:
    void SetUp() override
    {
        PlayCDTest::SetUp();
        if (IsSkipped())
            return;
        // The style list is checked by its place in GenreNames, so the names must be loaded before
        // an editor opens.
        CommonRoutines::LoadGenreNames();
        // The player is looked up at each call and not captured, so the hook does nothing when no
        // player exists.
        PlayCD::services().openTitleEditor = [](int left, int top) {
            if (PlayCD* player = PlayCD::existing())
                CDTitle::Open(player, left, top);
        };
        PlayCD::services().unloadTitleEditor = &CDTitle::UnloadExisting;
    }
    void TearDown() override
    {
        // The editor works on the player, so it goes first, its deferred deletion included, before
        // the base fixture tears down.
        CDTitle::UnloadExisting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlayCDTest::TearDown();
    }
    // Goes the user's way through the title button. The result is null if no editor opened, so
    // callers assert on it before use.
    CDTitle* openEditor(PlayCD* player)
    {
        player->titleButton_Click();
        return CDTitle::existing();
    }
};

// Saving must write a row for each track, whether or not the table still has one. Tracks 20 to 25
// are deleted first, leaving 19 rows, and the save has to bring the table back to 25.
TEST_F(CDTitleTest, ATwentyFiveTrackDiscFillsTheGridAndSavesEveryRow)
{
    const QString cue = images->makeAudio(QStringLiteral("long"), QStringList(25, QStringLiteral("1")));
    ASSERT_FALSE(cue.isEmpty());
    useDrives({cue});
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->NmbrTracks, 25);
    // Rows 20..25 went missing meanwhile; the marks of the others stay.
    player->SongList()->setRowSel(4, true);
    DatabaseOperations::DbConnection.execute(QStringLiteral("DELETE FROM CD_Songs WHERE SongTrack >= 20"));
    CDTitle* editor = openEditor(player);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(player->SongList()->isVisible()) << "the player's middle is hidden";
    Grid2* grid = editor->Grid1();
    EXPECT_EQ(grid->Rows(), 25);
    EXPECT_EQ(grid->CellData(0, 0), QStringLiteral("Track#"));
    EXPECT_EQ(grid->CellData(1, 0), QStringLiteral("Song Title"));
    // CellData takes the column first, then the row. Row 0 holds the headings, so track 7 is row
    // 7; its number is followed by five blanks.
    EXPECT_EQ(grid->CellData(0, 7), QStringLiteral("7     "));
    EXPECT_EQ(grid->CellData(1, 7), QStringLiteral("Track07"));
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Col(), 1);
    // The disc has no style yet, so nothing is selected in the list.
    EXPECT_EQ(editor->CategoryLabel()->ListIndex(), -1);

    // Track 22 is among the deleted rows, so this title is saved only if the missing row is
    // created again.
    grid->setCellData(1, 22, QStringLiteral("Twenty-two"));
    editor->CDName()->setText(QStringLiteral("Long Disc"));
    // Saving closes the editor. The QPointer turns null when the object is destroyed, where the
    // plain pointer would dangle.
    QPointer<CDTitle> gone(editor);
    editor->OKButton_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(player->SongList()->isVisible());
    // The columns come back joined by a bar: 25 rows, with the one mark set on track 4 kept.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*), SUM(SongSelected) FROM CD_Songs")), QStringLiteral("25|1"));
    EXPECT_EQ(sql(QStringLiteral("SELECT SongTitle FROM CD_Songs WHERE SongTrack = 22")), QStringLiteral("Twenty-two"));
    EXPECT_EQ(sql(QStringLiteral("SELECT MediaTitle, MediaStyle, MediaDownloaded FROM CD_Titles")),
        QStringLiteral("Long Disc||1"));
    // The player's list has the titles in column 0, the editor's grid in column 1.
    EXPECT_EQ(player->SongList()->CellData(0, 22), QStringLiteral("Twenty-two"));
    EXPECT_EQ(player->CDTitleLabel()->text(), QStringLiteral("Long Disc"));
}

TEST_F(CDTitleTest, StylesAndTheCurrentTracksDefaultTitle)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    // Written in lower case to show that the style is found in any letter case; the player then
    // shows it as the list spells it, "Rock".
    modCDAudio::DiscStyle = QStringLiteral("rock");
    CDTitle* editor = openEditor(player);
    ASSERT_NE(editor, nullptr);
    const int rock = int(CommonRoutines::GenreNames.indexOf(QStringLiteral("Rock")));
    EXPECT_EQ(editor->CategoryLabel()->ListIndex(), rock);
    // "Track01" is the default title of track 1. The table stores it as it stands, while the
    // player's label shows "Unknown" in its place.
    editor->Grid1()->setCellData(1, 1, QStringLiteral("Track01"));
    editor->Grid1()->setCellData(1, 2, QStringLiteral("Second"));
    editor->CDInputYear()->setValue(1987);
    editor->OKButton_Click();
    EXPECT_EQ(player->CDSongLabel()->text(), QStringLiteral("Unknown")) << "the default title of the playing track";
    EXPECT_EQ(player->CDStyleLabel()->text(), QStringLiteral("Rock"));
    EXPECT_EQ(player->CDYearLabel()->text(), QStringLiteral("1987"));
    EXPECT_EQ(sql(QStringLiteral("SELECT SongTitle FROM CD_Songs WHERE SongTrack = 1")), QStringLiteral("Track01"));
    EXPECT_EQ(modCDAudio::DiscYear, 1987);
}

TEST_F(CDTitleTest, ASaveTheDataFileRefusesKeepsTheEditorTheEditsAndTheLabels)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    CDTitle* editor = openEditor(player);
    ASSERT_NE(editor, nullptr);
    editor->CDName()->setText(QStringLiteral("Not Saved"));
    editor->Grid1()->setCellData(1, 2, QStringLiteral("Lost?"));
    ASSERT_TRUE(DatabaseOperations::DbConnection.execute(QStringLiteral("PRAGMA query_only = ON")));
    editor->OKButton_Click();
    // Writing is allowed again before the first check that can leave the test early.
    DatabaseOperations::DbConnection.execute(QStringLiteral("PRAGMA query_only = OFF"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].prompt.startsWith(QStringLiteral("The CD titles could not be saved.")))
        << messages[0].prompt.toStdString();
    // The same editor is still open with its edits, so the user can try again or copy them.
    EXPECT_EQ(CDTitle::existing(), editor);
    EXPECT_EQ(editor->CDName()->Text(), QStringLiteral("Not Saved"));
    EXPECT_EQ(editor->Grid1()->CellData(1, 2), QStringLiteral("Lost?"));
    // The player's label and list and the DiscTitle global still hold the old values: a failed
    // save must not show anything that the data file lacks.
    EXPECT_EQ(player->CDTitleLabel()->text(), QStringLiteral("Unknown"));
    EXPECT_EQ(player->SongList()->CellData(0, 2), QStringLiteral("Track02"));
    EXPECT_TRUE(modCDAudio::DiscTitle.isEmpty());
    EXPECT_EQ(sql(QStringLiteral("SELECT MediaDownloaded FROM CD_Titles")), QStringLiteral("0"));
}

TEST_F(CDTitleTest, LosingTheActivationClosesWithoutSavingUnlessTheStyleListHoldsIt)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    player->show();
    // The editor can be destroyed while the test waits, so it is held by a QPointer and the wait
    // conditions test it before each use.
    QPointer<CDTitle> editor = openEditor(player);
    ASSERT_NE(editor, nullptr);
    editor->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return editor && editor->isActiveWindow(); }, 2000));

    // The style list's drop-down takes the activation: the editor stays.
    editor->setUpdatingTag(true);
    player->activateWindow();
    // That nothing happens can't be waited for, so the events get a fixed time to arrive.
    QTest::qWait(100);
    ASSERT_EQ(CDTitle::existing(), editor);
    editor->activateWindow();
    // Coming back to the editor must clear the flag; if it stayed set, the next loss of activation
    // would not close the editor.
    ASSERT_TRUE(waitUntil([&] { return editor && !editor->UpdatingTag(); }, 2000)) << "the activation clears it";

    editor->CDName()->setText(QStringLiteral("Dropped"));
    player->activateWindow();
    ASSERT_TRUE(waitUntil([] { return CDTitle::existing() == nullptr; }, 2000));
    // "Dropped" was typed but not saved, so the stored title is still empty.
    EXPECT_EQ(sql(QStringLiteral("SELECT MediaTitle FROM CD_Titles")), QString());
}

TEST_F(CDTitleTest, TheEditorOverThePlayer)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    // As a user has it: the player active once (its first activation applies the theme), then
    // the editor taking the activation from it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(player));
    player->HotkeyPause();
    player->move(0, 0);
    CDTitle* editor = openEditor(player);
    ASSERT_NE(editor, nullptr);
    editor->CDName()->setText(QStringLiteral("Album B"));
    editor->CDArtist()->setText(QStringLiteral("Artist A"));
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    // The player's caption takes the inactive shade at its next activity check (every 100 ms),
    // which tells nobody when it has run.
    QTest::qWait(int(testsupport::wallBound(300)));
    // What a user sees: the player with the editor laid over its middle.
    QPixmap picture = player->grab();
    {
        QPainter p(&picture);
        // Both positions are on the screen, so their difference is the editor's place within the
        // player's picture.
        p.drawPixmap(editor->pos() - player->pos(), editor->grab());
    }
    // The comparison takes a widget, so a label of the same size carries the composed picture.
    QLabel view;
    view.setPixmap(picture);
    view.resize(picture.size());
    testsupport::expectMatchesReference(
        &view, QStringLiteral("tests/players/cd"), QStringLiteral("CDTitle-over-PlayCD"), 16, 40);
}

// Tab and Shift+Tab walk the editor's controls in their order, each a control in sight that shows
// the focus: the year's text box, the style list (its focus look), the grid's editor open on the
// current cell, never the grid's scroll bar nor the grid itself with no editor.
TEST_F(CDTitleTest, TabWalksTheControlsInOrderEachInSight)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    CDTitle* editor = openEditor(player);
    ASSERT_NE(editor, nullptr);
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    // The player's caption takes the inactive shade at its next activity check (every 100 ms),
    // which tells nobody when it has run.
    QTest::qWait(int(testsupport::wallBound(300)));
    // The year box and the grid are built of several widgets, and the focus lands on an inner one,
    // so these are looked up for the comparison.
    QWidget* yearBox = editor->CDInputYear()->findChild<NewTextbox*>();
    QWidget* gridEditor = editor->Grid1()->findChild<QLineEdit*>();
    ASSERT_TRUE(yearBox && gridEditor);
    // The expected Tab order, starting at the CD's name. It closes into a ring: Tab on the last
    // button leads back to the first entry.
    const QList<QWidget*> order {editor->CDName(), editor->CDArtist(), yearBox, editor->CategoryLabel(), gridEditor,
        editor->OKButton(), editor->cancelButton()};
    struct Case {
        const char* name;
        Qt::Key key;
        int step;
    };
    const Case cases[] = {{"Tab", Qt::Key_Tab, 1}, {"Shift+Tab", Qt::Key_Backtab, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions start at entry 0, whatever the previous case left focused.
        editor->CDName()->setFocus(Qt::OtherFocusReason);
        QStringList walked;
        // Seven steps for seven controls, so the last one must arrive at the start again.
        for (qsizetype i = 1; i <= order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), c.key);
            QWidget* focused = QApplication::focusWidget();
            // The remainder of a negative number is negative in C++, so the size is added and the
            // remainder taken again. The first Shift+Tab gives -1, then -1 + 7 = 6, the Cancel
            // button; the seventh gives 0, the CD's name.
            const QWidget* expected = order[((i * c.step) % order.size() + order.size()) % order.size()];
            // An assertion, because each key press starts from the control reached before, and one
            // wrong stop would spoil the steps after it.
            ASSERT_EQ(focused, expected) << "step " << i << ": "
                                         << (focused ? focused->metaObject()->className() : "nothing");
            EXPECT_TRUE(focused->isVisible() && !focused->size().isEmpty());
        }
        // The style list's look follows its 100 ms poll; the grid's editor stands on row 1's title.
        EXPECT_EQ(editor->Grid1()->Row(), 1);
        EXPECT_EQ(editor->Grid1()->Col(), 1);
    }
    // The focus look may come later than the focus itself, so it is waited for and not checked at
    // once.
    editor->CategoryLabel()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(waitUntil([&] { return editor->CategoryLabel()->FocusShown(); }, 2000));
}
