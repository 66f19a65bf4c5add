/*
 * Drives the drawn pop-up menu through its public calls, simulated keys and pointer moves, and
 * hand-fired timers, then checks what it reports about itself. Most tests build a Host, a window
 * that fills its menu and records each Click as text together with whether the menu was still
 * visible. Sizes are in twips, 15 to the pixel: a row takes 225 and the frame 45 on each side, so
 * n rows are n * 225 + 90 high. Pointer tests aim at row centres through rowPoint and send input
 * through small helpers. The last tests grab the menu as an image and check its contrast or
 * compare it with stored references.
 */
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/Units.h"
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "GridTestSupport.h"
#include "Pointer.h"
#include "ReferenceImage.h"
#include "controls/lists/NewMenu.h"
#include "controls/lists/NewVScroll.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"

using testsupport::pixelsOf;

namespace {

// A base colour dark enough that its highlight, the same colour adjusted by -60, takes white text
// and a white tick. Lighter bases, which switch to black, have a test of their own.
constexpr NewMenu::OleColor kTheme = 0x00B48C64;

// A pop-up host window holding one menu at its top-left corner, as the player pop-ups do.
struct Host : QWidget {
    // A child of the host, so deleting the host deletes the menu too. The deletion test depends on
    // this.
    NewMenu* menu = new NewMenu(this);
    QStringList events;

    // In `items` a "-" stands for a separator and anything else for a plain row. A `maxHeight` of
    // 0 means no limit. With `show` false the menu is filled but not shown, for tests that only
    // measure it or that show it themselves later.
    explicit Host(const QStringList& items = {}, int maxHeight = 0, bool show = true)
    {
        setGeometry(40, 40, 300, 300);
        menu->setBackColor(kTheme);
        // Set before the rows are added, because a limit changed afterwards takes effect only when
        // the next row is added.
        menu->setMaxHeight(maxHeight);
        menu->Clear();
        for (const QString& item : items) {
            if (item == QLatin1String("-"))
                menu->AddLine();
            else
                menu->AddItem(item);
        }
        // The visibility is read inside the handler, so the recorded text tells whether the menu
        // was hidden before or after the signal went out, for example "Click(Jazz, 1, 1) hidden".
        QObject::connect(menu, &NewMenu::Click, menu, [this](const QString& text, int row, int button) {
            events << QStringLiteral("Click(%1, %2, %3) %4")
                          .arg(text)
                          .arg(row)
                          .arg(button)
                          .arg(menu->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"));
        });
        if (show) {
            this->show();
            menu->Show();
        }
    }

    // Hands over the recorded events and leaves the list empty, so that each check sees only what
    // happened since the one before.
    QStringList take() { return std::exchange(events, {}); }
    // The middle of row `row`, with the view's first row at `top`, in the menu's pixels.
    QPoint rowPoint(int row, int top = 0) const { return pixelsOf(45 + 300, 45 + (row - top) * 225 + 112); }
};

// A full click at one point, with the cursor brought there first. `at` is in the widget's own
// pixels.
void release(QWidget* w, QPoint at, Qt::MouseButton button)
{
    testsupport::moveCursorTo(w, at);
    QTest::mousePress(w, button, {}, at);
    QTest::mouseRelease(w, button, {}, at);
}

void hover(QWidget* w, QPoint at)
{
    testsupport::moveTo(w, at, w, false);
}

void key(QWidget* w, Qt::Key k)
{
    QTest::keyPress(w, k);
    QTest::keyRelease(w, k);
}

// Captions count from zero, so "Item 3" is row 3.
QStringList items(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("Item %1").arg(i);
    return list;
}

TEST(NewMenu, HeightLimitKeepsWholeRowsAndAtLeastOne)
{
    // The stored limit is the largest n * 225 + 90 that fits, with n at least 1. For 800, (800 -
    // 90) / 225 gives 3 whole rows and 3 * 225 + 90 = 765; for 539 only one row fits, so 315 is
    // kept; 100 is raised to 315. Zero stays zero and means no limit, with a page step of 999.
    const struct {
        const char* name;
        int limit, stored, visible, largeChange;
    } cases[] = {
        {"no limit", 0, 0, 0, 999},
        {"below one row", 100, 315, 1, 1},
        {"one row exactly", 315, 315, 1, 1},
        {"just short of two rows", 539, 315, 1, 1},
        {"two rows", 540, 540, 2, 2},
        {"three rows", 765, 765, 3, 3},
        {"rounded down to three rows", 800, 765, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewMenu menu;
        menu.setMaxHeight(c.limit);
        EXPECT_EQ(menu.MaxHeight(), c.stored);
        EXPECT_EQ(menu.VisibleRows(), c.visible);
        EXPECT_EQ(menu.VScroll1()->LargeChange(), c.largeChange);
    }
}

TEST(NewMenu, SizeFollowsRowsUpToTheLimitAndWidensOnceForTheBar)
{
    // Two rows need 2 * 225 + 90 = 540, which is under the limit of 765, so there is no bar and
    // the rows get the whole width less the frame's 90.
    Host two({QStringLiteral("Rock"), QStringLiteral("Jazz")}, 765, false);
    EXPECT_EQ(two.menu->Height(), 540);
    EXPECT_TRUE(two.menu->VScroll1()->isHidden());
    EXPECT_EQ(two.menu->Width(), two.menu->WidestItem());
    EXPECT_EQ(two.menu->RowWidth(), two.menu->Width() - 90);

    // Five rows would need 1215, so the height stops at 765, three rows show and the bar's Max is
    // 5 - 3 = 2. The control grows by the bar's 255, and the rows keep the width they would have
    // had without it: widest + 255 - 90 - 255.
    Host five(items(5), 765, false);
    const int widest = five.menu->WidestItem();
    EXPECT_EQ(five.menu->Height(), 765);
    EXPECT_FALSE(five.menu->VScroll1()->isHidden());
    EXPECT_EQ(five.menu->VScroll1()->Max(), 2);
    EXPECT_EQ(five.menu->Width(), widest + 255);
    EXPECT_EQ(five.menu->RowWidth(), widest - 90);
    // The bar at the frame's right edge, 105 shorter than the control.
    const QRect bar = five.menu->VScroll1()->geometry();
    EXPECT_EQ(bar.left(), platform::ui::TwipsToPixels(widest + 255 - 45 - 255));
    EXPECT_EQ(bar.top(), 3);
    EXPECT_EQ(bar.height(), (765 - 105) / 15);
    // Twips are rounded to the nearest pixel: a remainder of 8 or more out of 15 adds one. The
    // height has no remainder, as 765 / 15 = 51.
    EXPECT_EQ(five.menu->size(), QSize((widest + 255) / 15 + ((widest + 255) % 15 > 7), 51));

    // A sixth row: no second widening.
    five.menu->AddItem(QStringLiteral("Item 5"));
    // The bar's 255 is added once, when the bar first shows. Adding it again for each further row
    // would make the menu creep wider.
    EXPECT_EQ(five.menu->Width(), widest + 255);
    EXPECT_EQ(five.menu->VScroll1()->Max(), 3);
    // A wider row after the bar showed keeps the bar's room beside it.
    five.menu->AddItem(QStringLiteral("A much wider item than the others"));
    EXPECT_GT(five.menu->WidestItem(), widest);
    EXPECT_EQ(five.menu->Width(), five.menu->WidestItem() + 255);
    EXPECT_EQ(five.menu->RowWidth(), five.menu->WidestItem() - 90);

    // No limit: the control grows with every row and never shows the bar.
    Host tall(items(12), 0, false);
    EXPECT_EQ(tall.menu->Height(), 12 * 225 + 90);
    EXPECT_TRUE(tall.menu->VScroll1()->isHidden());
}

TEST(NewMenu, WidthMeasuresTheCaptionAndIsCappedByMaxWidthOnly)
{
    // The same caption in a plain and in a checkable row: the difference of 180 is the room for
    // the tick, which also pushes the caption's left edge from 0 to 180.
    NewMenu plain;
    plain.AddItem(QStringLiteral("Random order, continuous play"));
    NewMenu checkable;
    checkable.AddItem(QStringLiteral("Random order, continuous play"), true);
    EXPECT_GT(plain.WidestItem(), 1500);
    EXPECT_EQ(checkable.WidestItem(), plain.WidestItem() + 180);
    EXPECT_EQ(checkable.CaptionLeft(0), 180);
    EXPECT_EQ(plain.CaptionLeft(0), 0);
    EXPECT_EQ(plain.RowCaption(0), QStringLiteral("  Random order, continuous play  "));

    // A cap keeps the control narrow while the widest item keeps its measure.
    NewMenu capped;
    capped.setMaxWidth(900);
    capped.AddItem(QStringLiteral("Random order, continuous play"));
    EXPECT_EQ(capped.Width(), 900);
    EXPECT_EQ(capped.WidestItem(), plain.WidestItem());
    // ... also when the bar shows.
    capped.setMaxHeight(315);
    capped.AddItem(QStringLiteral("Two"));
    EXPECT_FALSE(capped.VScroll1()->isHidden());
    EXPECT_EQ(capped.Width(), 900);

    // A narrower item changes nothing; limits set after rows wait for the next row.
    NewMenu later;
    later.AddItem(QStringLiteral("A rather long caption"));
    const int width = later.Width();
    later.AddItem(QStringLiteral("X"));
    EXPECT_EQ(later.Width(), width);
    // Neither setter lays the menu out again: two rows still measure 540 and the old width stays.
    // The separator added next counts as a row and applies both limits at once.
    later.setMaxHeight(315);
    later.setMaxWidth(600);
    EXPECT_EQ(later.Height(), 2 * 225 + 90);
    EXPECT_EQ(later.Width(), width);
    later.AddLine();
    EXPECT_EQ(later.Height(), 315);
    EXPECT_EQ(later.Width(), 600); // the bar's widening, capped

    // Bad input: an empty caption adds nothing.
    const int rows = later.Rows();
    later.AddItem(QString());
    EXPECT_EQ(later.Rows(), rows);
}

TEST(NewMenu, LeftReleaseHidesBeforeClickAndRightReleaseKeepsTheMenuOpen)
{
    Host h({QStringLiteral("Rock"), QStringLiteral("Jazz")});
    ASSERT_TRUE(h.menu->isVisible());

    // The number in the event is the button: 1 left, 2 right, 4 middle. Only the left one closes
    // the menu; the others report their row and leave it open.
    const struct {
        const char* name;
        int row;
        Qt::MouseButton button;
        QString event;
        bool shownAfter;
    } cases[] = {
        {"left on row 1", 1, Qt::LeftButton, QStringLiteral("Click(Jazz, 1, 1) hidden"), false},
        {"right on row 0", 0, Qt::RightButton, QStringLiteral("Click(Rock, 0, 2) shown"), true},
        {"middle on row 1", 1, Qt::MiddleButton, QStringLiteral("Click(Jazz, 1, 4) shown"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The left-button case hides the menu, so it is shown again for each case. Clearing the
        // highlight makes sure that the row found highlighted afterwards was set by this release
        // and not by an earlier case.
        h.menu->Show();
        h.menu->HighlightLine(-1);
        release(h.menu, h.rowPoint(c.row), c.button);
        EXPECT_EQ(h.take(), QStringList {c.event});
        EXPECT_EQ(h.menu->isVisible(), c.shownAfter);
        if (c.shownAfter) {
            EXPECT_EQ(h.menu->CurrentRow(), c.row);
            EXPECT_EQ(h.menu->RowPanelColor(c.row), CommonRoutines::AdjustColor(kTheme, -60));
            EXPECT_EQ(h.menu->RowTextColor(c.row), 0x00FFFFFFu);
            EXPECT_TRUE(h.menu->RowHandPointer(c.row));
        }
    }

    // Escape released: hidden, no event.
    h.menu->Show();
    h.menu->setFocus();
    key(h.menu, Qt::Key_Escape);
    EXPECT_FALSE(h.menu->isVisible());
    EXPECT_TRUE(h.take().isEmpty());
    // Hiding also stops the timer that watches for the pointer and takes the wheel away from the
    // bar, so a hidden menu no longer reacts to either.
    EXPECT_FALSE(h.menu->Timer2()->isActive());
    EXPECT_FALSE(h.menu->VScroll1()->MouseWheel());
}

TEST(NewMenu, SeparatorsDisabledRowsAndEnterWithoutARowChooseNothing)
{
    Host h({QStringLiteral("Play"), QStringLiteral("-"), QStringLiteral("Stop")});
    h.menu->setRowEnabled(2, false);

    // Row 1 is the separator and row 2 is disabled. Releasing on them neither reports a click nor
    // closes the menu, even with the left button.
    release(h.menu, h.rowPoint(1), Qt::LeftButton);
    release(h.menu, h.rowPoint(2), Qt::LeftButton);
    release(h.menu, h.rowPoint(2), Qt::RightButton);
    EXPECT_TRUE(h.take().isEmpty());
    EXPECT_TRUE(h.menu->isVisible());

    // Enter with no highlighted row, then on a highlighted disabled row.
    key(h.menu, Qt::Key_Return);
    // A disabled row can be made the current row from code; it just gets no hand pointer and Enter
    // does not choose it.
    h.menu->HighlightLine(2);
    EXPECT_EQ(h.menu->CurrentRow(), 2);
    EXPECT_FALSE(h.menu->RowHandPointer(2));
    key(h.menu, Qt::Key_Return);
    EXPECT_TRUE(h.take().isEmpty());
    EXPECT_TRUE(h.menu->isVisible());

    // Enter on an enabled row chooses it with the left button.
    h.menu->HighlightLine(0);
    key(h.menu, Qt::Key_Enter);
    EXPECT_EQ(h.take(), QStringList {QStringLiteral("Click(Play, 0, 1) hidden")});

    // Out-of-range rows are ignored.
    h.menu->setRowEnabled(7, false);
    h.menu->setChecked(-1, true);
    EXPECT_FALSE(h.menu->RowEnabled(7));
}

// The handler destroys the menu, directly or through its window, while the menu is still inside
// its own event handling. After emitting Click the menu must therefore not touch its members,
// whichever button or key led there.
TEST(NewMenu, HostMayDeleteTheMenuOrItsWindowInClick)
{
    const struct {
        const char* name;
        bool deleteWindow;
        Qt::MouseButton button;
        bool byEnter;
    } cases[] = {
        {"menu, left", false, Qt::LeftButton, false},
        {"menu, right", false, Qt::RightButton, false},
        {"window, left", true, Qt::LeftButton, false},
        {"window, Enter", true, Qt::LeftButton, true},
        {"menu, Enter", false, Qt::LeftButton, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On the heap, because the handler may delete it. The QPointers turn null on deletion,
        // which is how the checks below tell what is gone without touching freed memory.
        auto* host = new Host({QStringLiteral("Rock"), QStringLiteral("Jazz")});
        QPointer<QWidget> window(host);
        QPointer<NewMenu> menu(host->menu);
        int clicks = 0;
        QObject::connect(menu, &NewMenu::Click, [&, host](const QString&, int, int) {
            ++clicks;
            if (c.deleteWindow)
                delete host;
            else
                delete host->menu;
        });
        if (c.byEnter) {
            // Enter chooses the highlighted row, so one has to be highlighted first; a mouse
            // release picks its row by position.
            menu->HighlightLine(1);
            menu->setFocus();
            key(menu, Qt::Key_Return);
        } else {
            release(menu, host->rowPoint(1), c.button);
        }
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(menu.isNull());
        EXPECT_EQ(window.isNull(), c.deleteWindow);
        // Frees the host in the cases that deleted only the menu. Where the window is already gone
        // the pointer is null and the delete does nothing.
        delete window.data();
    }
}

TEST(NewMenu, HighlightFollowsThePointerAndKeepsItsRules)
{
    Host h({QStringLiteral("One"), QStringLiteral("-"), QStringLiteral("Three")});
    hover(h.menu, h.rowPoint(0));
    EXPECT_EQ(h.menu->CurrentRow(), 0);
    EXPECT_EQ(h.menu->LastHoverRow(), 0);
    EXPECT_EQ(h.menu->cursor().shape(), Qt::PointingHandCursor);
    hover(h.menu, h.rowPoint(2));
    EXPECT_EQ(h.menu->CurrentRow(), 2);
    // The row left behind goes back to the base colour and black text, so two rows never look
    // highlighted at once.
    EXPECT_EQ(h.menu->RowPanelColor(0), kTheme);
    EXPECT_EQ(h.menu->RowTextColor(0), 0u);
    // A separator clears the highlight; leaving the menu keeps what was there.
    hover(h.menu, h.rowPoint(1));
    EXPECT_EQ(h.menu->CurrentRow(), -1);
    EXPECT_EQ(h.menu->cursor().shape(), Qt::ArrowCursor);
    hover(h.menu, h.rowPoint(2));
    // One pixel in from the corner lies on the 45-twip frame and not on a row, so the highlight
    // stays on row 2, unlike over a separator.
    hover(h.menu, pixelsOf(15, 15));
    EXPECT_EQ(h.menu->CurrentRow(), 2);

    // The same row again does nothing, even when its look was reset meanwhile.
    h.menu->setBackColor(kTheme);
    h.menu->HighlightLine(2);
    EXPECT_EQ(h.menu->RowPanelColor(2), kTheme);
    // Frozen: nothing moves.
    h.menu->setFreeze(true);
    h.menu->HighlightLine(0);
    hover(h.menu, h.rowPoint(0));
    EXPECT_EQ(h.menu->CurrentRow(), 2);
    h.menu->setFreeze(false);
    // A row that does not exist clears the highlight, the same as passing -1.
    h.menu->HighlightLine(99);
    EXPECT_EQ(h.menu->CurrentRow(), -1);
}

TEST(NewMenu, TicksTakeTheLookOfTheirRow)
{
    NewMenu menu;
    menu.setBackColor(kTheme);
    const NewMenu::OleColor highlight = CommonRoutines::AdjustColor(kTheme, -60);
    menu.AddItem(QStringLiteral("Checkable"), true);
    menu.AddItem(QStringLiteral("Plain"));
    menu.setChecked(1, true);
    EXPECT_FALSE(menu.RowChecked(1)); // not checkable: ignored
    menu.setChecked(0, true);
    EXPECT_TRUE(menu.RowChecked(0));

    // Being disabled decides the tick's look before the highlight does: a disabled row keeps the
    // grey tick in both states, and only the colour behind it follows the highlight.
    const struct {
        const char* name;
        bool enabled;
        int highlighted;
        int look;
        NewMenu::OleColor ground;
    } cases[] = {
        {"enabled", true, -1, NewMenu::CheckBlack, kTheme},
        {"disabled", false, -1, NewMenu::CheckDisabled, kTheme},
        {"enabled, highlighted", true, 0, NewMenu::CheckWhite, highlight},
        {"disabled, highlighted", false, 0, NewMenu::CheckDisabled, highlight},
        {"enabled again", true, -1, NewMenu::CheckBlack, kTheme},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Highlighting the row that is already current does nothing, so the highlight is cleared
        // between cases. Otherwise the fourth case, which highlights row 0 just as the third does,
        // would not redraw it.
        menu.HighlightLine(-1);
        menu.setRowEnabled(0, c.enabled);
        menu.HighlightLine(c.highlighted);
        EXPECT_EQ(menu.RowCheckLook(0), c.look);
        EXPECT_EQ(menu.RowCheckColor(0), c.ground);
        EXPECT_EQ(menu.RowHandPointer(0), c.enabled && c.highlighted == 0);
    }
    menu.setChecked(0, false);
    EXPECT_EQ(menu.RowCheckLook(0), NewMenu::CheckBlank);
}

// The highlight is the menu's colour made darker; on a light colour that shade is still light,
// and white text and ticks would not read on it.
TEST(NewMenu, TheHighlightsTextReadsOnALightOrADarkTheme)
{
    const struct {
        const char* name;
        NewMenu::OleColor theme;
        NewMenu::OleColor text;
        int tick;
    } cases[] = {
        {"dark enough for white", kTheme, 0x00FFFFFFu, NewMenu::CheckWhite},
        {"the default light grey", 0x00E6E6E6u, 0u, NewMenu::CheckBlack},
        {"white", 0x00FFFFFFu, 0u, NewMenu::CheckBlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewMenu menu;
        menu.setBackColor(c.theme);
        menu.AddItem(QStringLiteral("Checkable"), true);
        menu.setChecked(0, true);
        menu.HighlightLine(0);
        EXPECT_EQ(menu.RowTextColor(0), c.text);
        EXPECT_EQ(menu.RowCheckLook(0), c.tick);
    }
}

TEST(NewMenu, ShowingTicksResetsTheLookButNotTheCurrentRow)
{
    Host h({}, 0, false);
    h.menu->AddItem(QStringLiteral("A"), true);
    h.menu->AddItem(QStringLiteral("B"), true);
    h.menu->setChecked(1, true);
    h.menu->HighlightLine(1);
    h.show();
    h.menu->Show();
    // Current row and drawn look part company here: showing a menu whose first row is checkable
    // draws every row plain, though row 1 is still the current one and Enter or the arrow keys
    // start from it.
    EXPECT_EQ(h.menu->CurrentRow(), 1);
    EXPECT_EQ(h.menu->RowPanelColor(1), kTheme);
    EXPECT_EQ(h.menu->RowCheckLook(1), NewMenu::CheckBlack);

    // Without a checkable first row, showing keeps the highlight.
    Host plain({QStringLiteral("A"), QStringLiteral("B")}, 0, false);
    plain.menu->HighlightLine(1);
    plain.show();
    plain.menu->Show();
    EXPECT_EQ(plain.menu->RowPanelColor(1), plain.menu->HighlightColor());
}

TEST(NewMenu, ShowClearAndHideKeepTheirState)
{
    Host h({}, 765, false);
    h.show();
    h.menu->Hide();
    // No rows: stays hidden, but the wheel timer runs.
    h.menu->Show();
    // A menu without rows has nothing to show, yet Show still starts the timer.
    EXPECT_FALSE(h.menu->isVisible());
    EXPECT_TRUE(h.menu->Timer2()->isActive());

    for (const QString& item : items(8))
        h.menu->AddItem(item);
    // With eight rows and three showing, 4 is within the bar's Max of 5, and the strip of rows
    // moves up by 4 * 225. Show must bring both back to the top.
    h.menu->setValue(4);
    EXPECT_EQ(h.menu->StripTop(), -4 * 225);
    h.menu->Show();
    EXPECT_TRUE(h.menu->isVisible());
    EXPECT_EQ(h.focusWidget(), h.menu);
    EXPECT_EQ(h.menu->VScroll1()->Value(), 0);
    EXPECT_EQ(h.menu->StripTop(), 0);

    // Hide keeps rows, highlight and position.
    h.menu->setValue(3);
    h.menu->HighlightLine(5);
    // The view starts at row 3, so row 4 is aimed at as the second visible row. The hover replaces
    // the highlight on row 5 and also sets the last hovered row, which gives Clear something to
    // reset.
    hover(h.menu, h.rowPoint(4, 3));
    h.menu->setFreeze(true);
    h.menu->Hide();
    EXPECT_FALSE(h.menu->isVisible());
    EXPECT_FALSE(h.menu->Freeze());
    EXPECT_EQ(h.menu->Rows(), 8);
    EXPECT_EQ(h.menu->CurrentRow(), 4);
    EXPECT_EQ(h.menu->VScroll1()->Value(), 3);

    // Clear: no rows, no highlight, no hovered row, first row at the top; a refill's highlight shows.
    h.menu->Clear();
    EXPECT_EQ(h.menu->Rows(), 0);
    EXPECT_EQ(h.menu->CurrentRow(), -1);
    EXPECT_EQ(h.menu->LastHoverRow(), -1);
    EXPECT_EQ(h.menu->StripTop(), 0);
    EXPECT_EQ(h.menu->WidestItem(), 0);
    for (const QString& item : items(8))
        h.menu->AddItem(item);
    h.menu->Show();
    // The same row number as was current before Clear. Had Clear kept it, this call would be taken
    // for a repeat and the new row would stay plain.
    h.menu->HighlightLine(4);
    EXPECT_EQ(h.menu->RowPanelColor(4), h.menu->HighlightColor());
}

TEST(NewMenu, ArrowKeysSkipSeparatorsAndDisabledRowsScrollAndNeverWrap)
{
    // Rows: 0 A, 1 B, 2 C, 3 separator, 4 E, 5 F (disabled), 6 G; three rows show.
    const QStringList rows = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("-"),
        QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")};
    // Seven rows with three showing give a Max of 4. Each row passed scrolls by one if it is out
    // of view, skipped rows included: down from 2 goes over 3 to 4, so the value goes from 0 to 2.
    // With no current row, moving up starts from the first visible row, so value 3 leads to row 2.
    // Paging moves by three and stops at the ends: 0 to 3, then 4 and not 6.
    const struct {
        const char* name;
        int current, value;
        QList<Qt::Key> keys;
        int currentAfter, valueAfter;
    } cases[] = {
        {"down from nothing at the top highlights the first row", -1, 0, {Qt::Key_Down}, 0, 0},
        {"up from nothing at the top does nothing", -1, 0, {Qt::Key_Up}, -1, 0},
        {"down over a separator scrolls twice", 2, 0, {Qt::Key_Down}, 4, 2},
        {"right moves as down", 1, 0, {Qt::Key_Right}, 2, 0},
        {"down over a disabled row", 4, 2, {Qt::Key_Down}, 6, 4},
        {"down on the last row stays", 6, 4, {Qt::Key_Down}, 6, 4},
        {"up on the first row stays", 0, 0, {Qt::Key_Up}, 0, 0},
        {"up over the separator into view", 4, 3, {Qt::Key_Up, Qt::Key_Left}, 1, 1},
        {"up from nothing with the view scrolled", -1, 3, {Qt::Key_Up}, 2, 2},
        {"page down moves only the view", 1, 0, {Qt::Key_PageDown}, 1, 3},
        {"page down at the end keeps Max", 1, 3, {Qt::Key_PageDown, Qt::Key_PageDown}, 1, 4},
        {"page up to the top", 6, 4, {Qt::Key_PageUp, Qt::Key_PageUp}, 6, 0},
        {"other keys do nothing", 1, 0, {Qt::Key_Home, Qt::Key_A}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host h(rows, 765);
        h.menu->setRowEnabled(5, false);
        h.menu->setValue(c.value);
        h.menu->HighlightLine(c.current);
        // Only presses are sent, as navigation acts on the press.
        for (Qt::Key k : c.keys)
            QTest::keyPress(h.menu, k);
        EXPECT_EQ(h.menu->CurrentRow(), c.currentAfter);
        EXPECT_EQ(h.menu->VScroll1()->Value(), c.valueAfter);
        EXPECT_EQ(h.menu->StripTop(), -225 * c.valueAfter);
    }

    // Keys pressed on the bar reach the navigation too; the bar's change gives the menu the focus.
    Host h(rows, 765);
    // From row 2, Down passes the separator and lands on row 4, which scrolls the view. That
    // change of the bar's value is what moves the focus from the bar to the menu.
    h.menu->HighlightLine(2);
    h.menu->VScroll1()->setFocus();
    QTest::keyPress(h.menu->VScroll1(), Qt::Key_Down);
    EXPECT_EQ(h.menu->CurrentRow(), 4);
    EXPECT_EQ(h.focusWidget(), h.menu);
}

TEST(NewMenu, AKeyboardMoveIsNotUndoneByTheNextPointerReport)
{
    Host h(items(6), 765);
    hover(h.menu, h.rowPoint(1));
    ASSERT_EQ(h.menu->CurrentRow(), 1);
    // Two steps from row 1 reach row 3, just below the visible rows 0 to 2, so the view scrolls by
    // one. The rows now lie differently under a pointer that has not moved, which is why the next
    // hover must not count.
    QTest::keyPress(h.menu, Qt::Key_Down);
    QTest::keyPress(h.menu, Qt::Key_Down);
    EXPECT_EQ(h.menu->CurrentRow(), 3);
    EXPECT_EQ(h.menu->VScroll1()->Value(), 1);
    EXPECT_TRUE(h.menu->SuppressHover());
    // The pointer reports another row: only the flag goes.
    hover(h.menu, h.rowPoint(0));
    EXPECT_EQ(h.menu->CurrentRow(), 3);
    EXPECT_FALSE(h.menu->SuppressHover());
    // The next change of row moves the highlight.
    hover(h.menu, h.rowPoint(1));
    EXPECT_EQ(h.menu->CurrentRow(), 2);
    // Starting from the hovered row when nothing is highlighted.
    h.menu->HighlightLine(-1);
    QTest::keyPress(h.menu, Qt::Key_Down);
    EXPECT_EQ(h.menu->CurrentRow(), 3);
}

TEST(NewMenu, WheelBelongsToTheBarOnlyWhileThePointerIsInside)
{
    Host h(items(8), 765);
    QSignalSpy changes(h.menu->VScroll1(), &NewVScroll::Change);
    QWidget elsewhere;
    // Placed clear of the host, which ends at 340 in both directions, so that a pointer over this
    // window is surely outside the menu.
    elsewhere.setGeometry(600, 400, 50, 50);
    elsewhere.show();

    testsupport::moveCursorTo(h.menu, h.rowPoint(1));
    // The bar gets or loses the wheel only when this timer fires and finds the pointer inside or
    // outside; moving the cursor alone does not switch it.
    testsupport::tick(h.menu->Timer2());
    EXPECT_TRUE(h.menu->VScroll1()->MouseWheel());
    testsupport::wheel(h.menu, -120);
    testsupport::wheel(h.menu, -120);
    EXPECT_EQ(h.menu->VScroll1()->Value(), 2);
    EXPECT_EQ(h.menu->StripTop(), -450);
    testsupport::wheel(h.menu, 120);
    EXPECT_EQ(h.menu->VScroll1()->Value(), 1);
    // One Change for each notch: down, down, up gives the values 1, 2, 1. The assertion stops the
    // test before the third entry is read if there are fewer.
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes.at(2).at(0).toInt(), 1);

    testsupport::moveCursorTo(&elsewhere, QPoint(5, 5));
    testsupport::tick(h.menu->Timer2());
    EXPECT_FALSE(h.menu->VScroll1()->MouseWheel());
    testsupport::wheel(&elsewhere, -120);
    EXPECT_EQ(h.menu->VScroll1()->Value(), 1);

    // Inside a menu without the bar: the wheel stays off.
    Host small(items(2), 765);
    small.move(400, 40);
    testsupport::moveCursorTo(small.menu, small.rowPoint(0));
    testsupport::tick(small.menu->Timer2());
    EXPECT_FALSE(small.menu->VScroll1()->MouseWheel());
}

TEST(NewMenu, RestingOnABorderBandScrollsEveryTick)
{
    Host h(items(8), 765);
    h.menu->setValue(2);
    const int midX = 45 + 300;
    // The bottom band.
    hover(h.menu, pixelsOf(midX, 765 - 30));
    ASSERT_TRUE(h.menu->TimerDn()->isActive());
    EXPECT_EQ(h.menu->TimerDn()->interval(), 200);
    // From 2 with a Max of 5, three ticks reach the end and the other two change nothing.
    for (int i = 0; i < 5; ++i)
        testsupport::tick(h.menu->TimerDn());
    EXPECT_EQ(h.menu->VScroll1()->Value(), 5); // Max, and the timer keeps running there
    EXPECT_TRUE(h.menu->TimerDn()->isActive());
    // Onto the rows: the next tick stops it.
    testsupport::moveCursorTo(h.menu, h.rowPoint(1, 5));
    testsupport::tick(h.menu->TimerDn());
    EXPECT_FALSE(h.menu->TimerDn()->isActive());

    // The top band, then off the control.
    hover(h.menu, pixelsOf(midX, 15));
    // Two ticks at the top band take the value from 5 to 3. The tick after the pointer has left
    // only stops the timer and does not scroll once more.
    ASSERT_TRUE(h.menu->TimerUp()->isActive());
    testsupport::tick(h.menu->TimerUp());
    testsupport::tick(h.menu->TimerUp());
    EXPECT_EQ(h.menu->VScroll1()->Value(), 3);
    testsupport::moveCursorTo(h.menu, pixelsOf(midX, -300));
    testsupport::tick(h.menu->TimerUp());
    EXPECT_FALSE(h.menu->TimerUp()->isActive());
    EXPECT_EQ(h.menu->VScroll1()->Value(), 3);

    // The corner bands start nothing.
    hover(h.menu, pixelsOf(15, 15));
    EXPECT_FALSE(h.menu->TimerUp()->isActive());
    EXPECT_FALSE(h.menu->TimerDn()->isActive());
}

TEST(NewMenu, HidesWhenItsWindowIsClickedOrMinimised)
{
    Host h({QStringLiteral("Rock"), QStringLiteral("Jazz")});
    auto* child = new QWidget(&h);
    child->setGeometry(200, 200, 40, 40);
    child->show();
    // A press on a child of the window is not the window's own surface.
    QTest::mouseClick(child, Qt::LeftButton);
    EXPECT_TRUE(h.menu->isVisible());
    // The point is below the menu, which is only 540 twips or 36 pixels high, and clear of the
    // child at 200 to 240, so the window itself gets the press.
    QTest::mouseClick(&h, Qt::LeftButton, {}, QPoint(150, 280));
    EXPECT_FALSE(h.menu->isVisible());

    h.menu->Show();
    h.showMinimized();
    // Lets the window's state change be delivered, so that the menu has had the chance to react
    // before it is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.menu->isVisible());
    EXPECT_FALSE(h.menu->Timer2()->isActive());
    EXPECT_TRUE(h.take().isEmpty());
}

TEST(NewMenu, PropertyBagKeepsOnlyChangedValues)
{
    NewMenu menu;
    EXPECT_EQ(menu.BackColor(), 0x8000000Fu);
    EXPECT_EQ(menu.Alignment(), 2);
    QVariantMap bag;
    menu.WriteProperties(bag);
    EXPECT_TRUE(bag.isEmpty());

    QSignalSpy changed(&menu, &NewMenu::PropertyChanged);
    // The keys are matched without regard to case, and each value that differs from the current
    // one is reported once, hence four signals.
    menu.ReadProperties({{QStringLiteral("backcolor"), 0x00808080u}, {QStringLiteral("ALIGNMENT"), 0},
        {QStringLiteral("MaxHeight"), 800}, {QStringLiteral("MaxWidth"), 3000}});
    EXPECT_EQ(menu.BackColor(), 0x00808080u);
    // The highlight takes 60 off each channel: 0x80 is 128, and 128 - 60 = 68 is 0x44.
    EXPECT_EQ(menu.HighlightColor(), 0x00444444u);
    EXPECT_EQ(menu.Alignment(), 0);
    // The limit is rounded to whole rows on reading as well, so the bag written afterwards holds
    // 765 and not the 800 that was read.
    EXPECT_EQ(menu.MaxHeight(), 765);
    EXPECT_EQ(menu.MaxWidth(), 3000);
    EXPECT_EQ(changed.size(), 4);
    menu.WriteProperties(bag);
    EXPECT_EQ(bag.value(QStringLiteral("MaxHeight")).toInt(), 765);
    EXPECT_EQ(bag.size(), 4);
}

// ---- pictures

struct Picture {
    // Also the name under which the reference image is looked up.
    const char* name;
    std::vector<const char*> rows;
    int maxHeight;
    int alignment;
    // Runs after the rows are added and may be empty. It does what a list of captions cannot:
    // checkable rows, ticks, disabled rows, scrolling and the highlight.
    std::function<void(NewMenu&)> setUp;
};

// The highlighted row's caption, white on the base colour darkened, reads at 3:1 on every stored
// theme's base colour: on a light one it turns black, on a dark one it stays white.
TEST(NewMenu, TheHighlightedRowReadsOnEveryThemesBaseColour)
{
    for (const NewMenu::OleColor base : OrvalenModule::ThemeBaseColors) {
        SCOPED_TRACE(testing::Message() << "base " << std::hex << base);
        Host h({QStringLiteral("Sequential order, single play"), QStringLiteral("Random order, continuous play")});
        h.menu->setBackColor(base);
        h.menu->HighlightLine(0);
        const QImage shot = h.menu->grab().toImage();
        // The two points are opposite corners of a rectangle inside row 0 that avoids the frame
        // and the row below. It is cut to the image in case the menu is narrower than 1500 twips.
        const QRect caption = QRect(pixelsOf(90, 75), pixelsOf(1500, 240)).intersected(shot.rect());
        EXPECT_GE(
            testsupport::bestContrast(shot, caption, platform::ui::ToQColor(h.menu->HighlightColor()).rgb()), 3.0);
    }
}

TEST(NewMenu, LooksAsItsReferences)
{
    // The last plain caption holds an ampersand and tags, so its picture shows how such characters
    // are drawn. The limit of 1250 leaves five whole rows, so with the value at 3 the bar picture
    // shows rows 3 to 7 and the highlighted row 5 is in the middle.
    const Picture pictures[] = {
        {"newmenu-plain", {"Rename", "Delete", "Move up", "&Markup <b>kept</b>"}, 0, 2, nullptr},
        {"newmenu-ticks", {}, 0, 0,
            [](NewMenu& m) {
                m.AddItem(QStringLiteral("Sequential order, single play"), true);
                m.AddItem(QStringLiteral("Random order, continuous play"), true);
                m.AddItem(QStringLiteral("Selected songs, continuous play"), true);
                m.setChecked(0, true);
                m.setChecked(1, true);
                m.setRowEnabled(1, false);
                m.setChecked(2, true);
                m.HighlightLine(2);
            }},
        {"newmenu-highlight-separators", {"Open", "-", "Save", "Close", "-", "Quit"}, 0, 2,
            [](NewMenu& m) {
                m.setRowEnabled(3, false);
                m.HighlightLine(2);
            }},
        {"newmenu-bar", {}, 1250, 0,
            [](NewMenu& m) {
                for (int i = 1; i <= 12; ++i)
                    m.AddItem(QStringLiteral("Playlist %1").arg(i));
                m.setValue(3);
                m.HighlightLine(5);
            }},
    };
    for (const auto& pic : pictures) {
        SCOPED_TRACE(pic.name);
        Host h({}, 0, false);
        // Alignment and limit come before the rows so that the limit already applies as they are
        // added.
        h.menu->setAlignment(pic.alignment);
        h.menu->setMaxHeight(pic.maxHeight);
        for (const char* r : pic.rows) {
            if (QLatin1String(r) == QLatin1String("-"))
                h.menu->AddLine();
            else
                h.menu->AddItem(QString::fromUtf8(r));
        }
        if (pic.setUp)
            pic.setUp(*h.menu);
        testsupport::expectMatchesReference(
            h.menu, QStringLiteral("tests/controls/lists"), QString::fromLatin1(pic.name));
    }
}

} // namespace
