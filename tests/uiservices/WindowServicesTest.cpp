/*
 * Drives the form's shortcut keys, the form question, the song notice, the tray icon's place and
 * the early showing of a window, and checks what each call leaves behind. The two fixtures swap
 * members of the global WindowHooks() for lambdas that write to a log, so a test compares a list
 * of strings instead of needing a tray or a mixer. The hooks and IconLocator's geometry source are
 * shared by the whole process, so they are put back or cleared after use. Where a call waits, its
 * answer or event is queued before the call is made.
 */
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "MessageBoxAnswer.h"

#include "uiservices/IconLocator.h"
#include "uiservices/MessageBox.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/MsgDefs.h"
#include "uiservices/WindowServices.h"

namespace {

using OrvalenModule::WindowHooks;
using OrvalenModule::WindowServiceHooks;

// A window as the key handling sees it: it records its closes and may refuse them, and may
// have a folder tree.
class KeyWindow : public QWidget, public OrvalenModule::FolderTreeHost {
public:
    explicit KeyWindow(QStringList* log)
        : m_log(log)
    {
    }
    void RefreshFolderTree() override { *m_log << QStringLiteral("refresh tree"); }
    bool refuseClose = false;

protected:
    // Ignoring the event is how a widget refuses: QWidget::close() then leaves the window shown.
    // Both outcomes are logged, so a refused close can be told from one that was not tried.
    void closeEvent(QCloseEvent* event) override
    {
        *m_log << (refuseClose ? QStringLiteral("close refused") : QStringLiteral("closed"));
        if (refuseClose)
            event->ignore();
        else
            event->accept();
    }

private:
    // Belongs to the fixture, which outlives the windows made in a test body.
    QStringList* m_log;
};

// The tray entries and the mixer as the hooks reach them, recording what runs.
class KeyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The whole set is copied first, since the lines below replace three of its members and
        // leave the others as they were.
        m_saved = WindowHooks();
        m_help.setObjectName(QStringLiteral("mnuShowHelp"));
        m_search.setObjectName(QStringLiteral("mnuSearch"));
        QObject::connect(&m_help, &QAction::triggered, [this] { log << QStringLiteral("help"); });
        QObject::connect(&m_search, &QAction::triggered, [this] { log << QStringLiteral("search"); });
        WindowServiceHooks& h = WindowHooks();
        // Entries are looked up by object name, so the names set above have to be the ones the key
        // handling asks for. An unknown name gives null.
        h.trayEntry = [this](const QString& name) -> QAction* {
            if (name == m_help.objectName())
                return &m_help;
            return name == m_search.objectName() ? &m_search : nullptr;
        };
        h.stepVolume = [this](qint16 d) { log << QStringLiteral("step %1").arg(d); };
        h.toggleMute = [this] { log << QStringLiteral("mute"); };
    }
    // The lambdas hold a pointer to this fixture, so they must be out of the global hooks before
    // it is destroyed.
    void TearDown() override { WindowHooks() = m_saved; }

    QStringList log;
    QAction m_help;
    QAction m_search;
    WindowServiceHooks m_saved;
};

TEST_F(KeyFixture, TheCommonKeysActOnlyWithoutShiftOrAltAndOnlyWhereTheirConditionHolds)
{
    using namespace OrvalenModule;
    // Bits of the shift argument, combined by adding: Ctrl + Shift is 3 and Ctrl + Alt is 6. A
    // handler that tested just the Ctrl bit would take both for Ctrl+F, hence the two cases with
    // F.
    constexpr int Shift = 1, Ctrl = 2, Alt = 4;
    struct Case {
        const char* name;
        int key;
        int shift;
        // Goes in as the last argument. KeyWindow is a FolderTreeHost in every case, so F5 with
        // false shows that the flag decides and the window's type is not enough.
        bool folderTree;
        bool helpEnabled;
        bool searchEnabled;
        bool refuse;
        QStringList expected;
    };
    const QStringList none;
    const Case cases[] = {
        {"Esc closes the window", kKeyEscape, 0, false, true, true, false, {QStringLiteral("closed")}},
        {"Esc on a window that refuses leaves it open", kKeyEscape, 0, false, true, true, true,
            {QStringLiteral("close refused")}},
        {"Shift+Esc does nothing", kKeyEscape, Shift, false, true, true, false, none},
        {"Ctrl+Esc does nothing", kKeyEscape, Ctrl, false, true, true, false, none},
        {"F1 opens help", kKeyF1, 0, false, true, true, false, {QStringLiteral("help")}},
        {"F1 while the help entry is off does nothing", kKeyF1, 0, false, false, true, false, none},
        {"Alt+F1 does nothing", kKeyF1, Alt, false, true, true, false, none},
        {"Ctrl+F opens the file search", kKeyF, Ctrl, false, true, true, false, {QStringLiteral("search")}},
        {"Ctrl+F while the search entry is off does nothing", kKeyF, Ctrl, false, true, false, false, none},
        {"F alone does nothing", kKeyF, 0, false, true, true, false, none},
        {"Ctrl+Shift+F does nothing", kKeyF, Ctrl + Shift, false, true, true, false, none},
        {"Ctrl+Alt+F does nothing", kKeyF, Ctrl + Alt, false, true, true, false, none},
        {"F5 with a folder tree refreshes it", kKeyF5, 0, true, true, true, false, {QStringLiteral("refresh tree")}},
        {"F5 without the folder-tree flag does nothing", kKeyF5, 0, false, true, true, false, none},
        {"F6 steps the volume down", kKeyF6, 0, false, true, true, false, {QStringLiteral("step -1")}},
        {"F7 steps the volume up", kKeyF7, 0, false, true, true, false, {QStringLiteral("step 1")}},
        {"F8 toggles mute", kKeyF8, 0, false, true, true, false, {QStringLiteral("mute")}},
        {"Shift+F8 does nothing", kKeyF8, Shift, false, true, true, false, none},
        {"Ctrl+F7 does nothing", kKeyF7, Ctrl, false, true, true, false, none},
        {"another key does nothing", 65, 0, true, true, true, false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A new window for each case: an accepted close hides it, and the next case has to start
        // with a visible one.
        KeyWindow window(&log);
        window.refuseClose = c.refuse;
        window.show();
        m_help.setEnabled(c.helpEnabled);
        m_search.setEnabled(c.searchEnabled);
        HandleFormKeyDown(&window, c.key, c.shift, false, c.folderTree);
        EXPECT_EQ(log, c.expected);
        // The window may be gone only where Esc was accepted. With Esc refused the expected log is
        // "close refused", the right side becomes !(true && false), and the window must still be
        // visible.
        EXPECT_EQ(window.isVisible(), !(c.key == kKeyEscape && c.expected == QStringList {QStringLiteral("closed")}));
    }
}

TEST_F(KeyFixture, QtKeyEventsMapToTheSameKeys)
{
    struct Case {
        const char* name;
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        QStringList expected;
    };
    const Case cases[] = {
        {"F7", Qt::Key_F7, Qt::NoModifier, {QStringLiteral("step 1")}},
        {"Ctrl+F", Qt::Key_F, Qt::ControlModifier, {QStringLiteral("search")}},
        {"Shift+F6", Qt::Key_F6, Qt::ShiftModifier, {}},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, {QStringLiteral("closed")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        KeyWindow window(&log);
        window.show();
        const QKeyEvent event(QEvent::KeyPress, c.qtKey, c.modifiers);
        // This overload takes Qt's key code and modifiers, which must reach the same decisions as
        // the plain numbers above. Shift+F6 with an empty log shows that the modifier is carried
        // over and not just the key.
        OrvalenModule::HandleFormKeyDown(&window, event, false, false);
        EXPECT_EQ(log, c.expected);
    }
}

TEST(ShowFormMessage, AQuestionStandsOverItsWindowUnlessThatIsMinimisedAndTheNextOneOnTheScreen)
{
    MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
    box.setSoundBeep(false);
    // The starting value differs from the 1 expected over a normal window, so both the change
    // during the question and the return to 2 afterwards can be seen.
    box.setStartUpPosition(2);
    struct Case {
        const char* name;
        bool minimised;
        int expectedPosition;
    };
    for (const Case& c : {Case {"a normal window", false, 1}, Case {"a minimised window", true, 2}}) {
        SCOPED_TRACE(c.name);
        QWidget window;
        if (c.minimised)
            window.showMinimized();
        else
            window.show();
        // A window asks while it is the active one.
        QApplication::setActiveWindow(&window);
        // Neither expected position is -1, so a question that did not open fails the comparison
        // below.
        int seen = -1;
        // Has to exist before ShowFormMessage, which returns only with an answer. The callback
        // reads the position while the box is open, the one moment when the temporary value can be
        // observed.
        testsupport::MessageBoxAnswer<MessageBox> answer(
            MsgBoxEnhanced::IDNO, [&seen](MessageBox&) { seen = MsgDefs::AppMessageBox().StartUpPosition(); });
        EXPECT_EQ(OrvalenModule::ShowFormMessage(&window, QStringLiteral("Save?"), 36, QStringLiteral("Editor")),
            MsgBoxEnhanced::IDNO);
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(seen, c.expectedPosition);
        // The box is shared by the application, so a position left at 1 would carry over to the
        // next question, and to the next case here.
        EXPECT_EQ(box.StartUpPosition(), 2);
    }
}

// The windowless stand-in notice and the hooks it reports to.
class NoticeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = WindowHooks();
        WindowServiceHooks& h = WindowHooks();
        h.unloadVolumePopup = [this] { log << QStringLiteral("volume notice unloaded"); };
        h.stopHoverDelay = [this] { log << QStringLiteral("hover delay off"); };
        h.stopHoverTimers = [this] { log << QStringLiteral("hover timers off"); };
        // No icon: the notice goes at its first tick.
        IconLocator::SetIconGeometrySource([] { return QRect(); });
    }
    void TearDown() override
    {
        // Comes before the hooks are restored: closing runs stopHoverDelay, which should still be
        // the recording one, and it takes down a notice whose timer could otherwise tick into the
        // next test.
        OrvalenModule::ClosePopups();
        WindowHooks() = m_saved;
        IconLocator::SetIconGeometrySource(nullptr);
    }
    QStringList log;
    WindowServiceHooks m_saved;
};

// 4500 ms has to lie between a full interval and what is left of it after one second. That holds
// for an interval above 4500 and below about 5500 ms: 5000, for example, leaves about 4000 before
// the second notice and about 5000 after it.
TEST_F(NoticeFixture, ASecondNoticeRestartsTheCloseTimerAndTheVolumeNoticeGoes)
{
    OrvalenModule::CloseSongPopup(QStringLiteral("first"));
    ASSERT_TRUE(OrvalenModule::SongPopupVisible);
    QTimer* timer = WindowHooks().songCloseTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), OrvalenModule::kSongPopupCloseMs);
    QTest::qWait(1000);
    // The timer is a coarse one: its remaining time is only good to a few per cent.
    EXPECT_LT(timer->remainingTime(), 4500);
    OrvalenModule::CloseSongPopup(QStringLiteral("second"));
    // The pointer was fetched before the second notice, so this also shows that the same timer was
    // restarted and not replaced by another.
    EXPECT_GT(timer->remainingTime(), 4500);
    EXPECT_TRUE(OrvalenModule::SongPopupVisible);
    EXPECT_EQ(log, QStringList({QStringLiteral("volume notice unloaded"), QStringLiteral("volume notice unloaded")}));
}

TEST_F(NoticeFixture, ClosePopupsWithNoNoticeOnlyStopsTheHoverDelay)
{
    OrvalenModule::ClosePopups();
    EXPECT_EQ(log, QStringList {QStringLiteral("hover delay off")});
    EXPECT_FALSE(OrvalenModule::SongPopupVisible);
    // The hook gives null while no notice exists, so callers have to check before using the timer.
    EXPECT_EQ(WindowHooks().songCloseTimer(), nullptr);
}

TEST_F(NoticeFixture, WithoutAnIconPlaceTheNoticeGoesAtItsFirstTickAndStopsTheHover)
{
    OrvalenModule::CloseSongPopup(QStringLiteral("song"));
    QTimer* timer = WindowHooks().songCloseTimer();
    ASSERT_NE(timer, nullptr);
    // The normal interval is several seconds; 50 ms brings the first tick at once. The tick needs
    // the event loop, so the loop below waits in short steps and gives up after five seconds.
    timer->setInterval(50);
    timer->start();
    QElapsedTimer clock;
    clock.start();
    while (OrvalenModule::SongPopupVisible && clock.elapsed() < 5000)
        QTest::qWait(10);
    EXPECT_FALSE(OrvalenModule::SongPopupVisible);
    // A search and not a comparison of the whole log, because CloseSongPopup has already written
    // "volume notice unloaded".
    EXPECT_TRUE(log.contains(QStringLiteral("hover timers off")));
}

TEST(IconLocator, TheIconsEdgesCountAndNoPlaceHoldsNoPoint)
{
    // The last pixels inside are 500 + 24 - 1 = 523 across and 700 + 24 - 1 = 723 down. A default
    // QRect has its right and bottom at -1, so even the origin lies outside it.
    const QRect icon(500, 700, 24, 24);
    struct Case {
        const char* name;
        QRect geometry;
        QPoint pointer;
        bool inside;
    };
    const Case cases[] = {
        {"top-left pixel", icon, QPoint(500, 700), true},
        {"right edge", icon, QPoint(523, 710), true},
        {"bottom edge", icon, QPoint(510, 723), true},
        {"bottom-right corner", icon, QPoint(523, 723), true},
        {"one past the right edge", icon, QPoint(524, 710), false},
        {"one above", icon, QPoint(510, 699), false},
        {"no place, the origin", QRect(), QPoint(0, 0), false},
        {"no place, one pixel in", QRect(), QPoint(1, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IconLocator::IconRectFor(c.geometry).Contains(c.pointer), c.inside);
    }
}

TEST(IconLocator, TheAreaIsTheWorkAreasCornerNearestTheIcon)
{
    // A 1024x768 screen with a 24-pixel panel: at the bottom, or at the top.
    const QRect bottomPanel(0, 0, 1024, 744);
    // The expected areas are single points with left equal to right and top equal to bottom. They
    // use the work area's far edge as position plus size, 1024 and 744, not QRect's last pixel,
    // 1023 and 743. An icon at x 990 is nearer 1024 than 0, so it takes the right corner; without
    // an icon the bottom right is used.
    const QRect topPanel(0, 24, 1024, 744);
    struct Case {
        const char* name;
        QRect icon;
        QRect workArea;
        IconLocator::Rect expected;
    };
    const Case cases[] = {
        {"icon at the bottom right", QRect(990, 746, 22, 22), bottomPanel, {1024, 744, 1024, 744}},
        {"icon at the bottom left", QRect(4, 746, 22, 22), bottomPanel, {0, 744, 0, 744}},
        {"icon at the top right", QRect(990, 1, 22, 22), topPanel, {1024, 24, 1024, 24}},
        {"no icon place", QRect(), bottomPanel, {1024, 744, 1024, 744}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IconLocator::AreaRectFor(c.icon, c.workArea), c.expected);
    }
}

TEST(IconLocator, TheRefreshTakesTheIconsPlaceFromItsSource)
{
    IconLocator::SetIconGeometrySource([] { return QRect(100, 200, 16, 16); });
    // Called for its side effect, reading the source again into TrayIconRect. Its result depends
    // on where the pointer happens to be, so it is not checked. A 16-pixel icon at 100, 200 ends
    // at 115, 215.
    IconLocator::IsCursorOnTrayIcon();
    EXPECT_TRUE(IconLocator::IconPlaceKnown());
    EXPECT_EQ(IconLocator::TrayIconRect, (IconLocator::Rect {100, 200, 115, 215}));
    // A source that loses the icon must wipe the old rectangle too, or its former place would
    // still count as a hit.
    IconLocator::SetIconGeometrySource([] { return QRect(); });
    IconLocator::IsCursorOnTrayIcon();
    EXPECT_FALSE(IconLocator::IconPlaceKnown());
    EXPECT_FALSE(IconLocator::TrayIconRect.Contains(QPoint(100, 200)));
    IconLocator::SetIconGeometrySource(nullptr);
}

} // namespace

// A window that counts its paints.
class PaintedWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(ShowBeforeLoading, ReturnsWithTheWindowPaintedAndAtOnceWhenThereIsNothingToWaitFor)
{
    struct Case {
        const char* name;
        bool shownBefore;
        bool minimised;
        bool hiddenMeanwhile; // an event run during the wait hides the window
        // expected
        bool eventsRan; // an event posted before the call ran during it
        // A minimised window still counts as visible to Qt, so that case expects true here
        // although nothing was painted.
        bool visible;
        // Checked only when true.
        bool paintedDuring;
    };
    const Case cases[] = {
        {"a new window: shown, exposed and painted", false, false, false, true, true, true},
        {"shown already: nothing runs", true, false, false, false, true, false},
        {"minimised: shown minimised, nothing runs", false, true, false, false, true, false},
        {"hidden while it waits: the wait ends", false, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintedWindow window;
        window.resize(200, 100);
        if (c.shownBefore) {
            window.show();
            // Lets the first exposure finish before the counter is cleared, so that it is not
            // taken for work done by the call.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        if (c.minimised)
            window.setWindowState(Qt::WindowMinimized);
        window.paints = 0;
        bool ran = false;
        // A zero timer fires only when events are processed, so it tells whether the call waited
        // at all. With the window as its context it dies with the window, and cannot fire later
        // into variables of a finished case.
        QTimer::singleShot(0, &window, [&] {
            ran = true;
            if (c.hiddenMeanwhile)
                window.hide();
        });
        OrvalenModule::ShowBeforeLoading(&window);
        EXPECT_EQ(ran, c.eventsRan);
        EXPECT_EQ(window.isVisible(), c.visible);
        if (c.paintedDuring) {
            ASSERT_NE(window.windowHandle(), nullptr);
            EXPECT_TRUE(window.windowHandle()->isExposed());
            EXPECT_GT(window.paints, 0);
        }
    }
    // A null window has to be accepted; returning is all that is asked of it.
    OrvalenModule::ShowBeforeLoading(nullptr);
}
