/*
 * Checks the song notice from layout to closing, and how it shares the screen with the volume
 * notice. Most tests fetch the single notice with instance(), let Popup size, place and show it,
 * then read back its geometry, timer and global flags. Sizes are worked out in twips, at 15 to the
 * pixel, and divided down for comparison with widget pixels. Where a loop needs a fresh notice for
 * each case, it ends with Unload and flushDeletes.
 */
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

#include <cmath>
#include <optional>

#include "NoticeFixture.h"
#include "ReferenceImage.h"
#include "controls/chrome/Translucent.h"
#include "controls/chrome/TranslucentForm.h"

namespace {

// Rounds to the nearest whole twip, so the sums in the tests stay in integers; 112 pixels
// correspond to 1680 twips.
int twipsOf(int pixels)
{
    return int(std::lround(platform::ui::PixelsToTwips(pixels)));
}

// The text label's width in twips, as the notice measures it.
int textTwips(const SongPopup* notice)
{
    return twipsOf(notice->SongTitle()->width());
}

} // namespace

// The expected width is built from the label as it was actually laid out, so the test holds for
// whatever font the machine supplies. The label must therefore be measured after Popup has run.
TEST_F(NoticeTest, SongNoticeWidensToItsOneLineTextAndSitsInTheWorkAreaCorner)
{
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"short", QStringLiteral("Song")},
        {"usual", QStringLiteral("Artist - Title   (Length - 4:05)   Playing - 1:23")},
        {"very long, no limit", QString(400, QLatin1Char('W'))},
        {"ampersand and markup as typed", QStringLiteral("Tom & Jerry <b>bold</b> &amp;")},
        {"line breaks kept on one line", QStringLiteral("first\r\nsecond\nthird")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongPopup* notice = SongPopup::instance();
        notice->Popup(c.text);
        const QString shown = notice->SongTitle()->text();
        QString expected = c.text;
        // Each control character becomes its own space, so a "\r\n" pair leaves two:
        // "first\r\nsecond\nthird" is shown as "first", two spaces, "second", one space, "third".
        expected.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_EQ(shown, expected);
        // Plain text format keeps "<b>" and "&amp;" from being read as markup, so song titles
        // appear exactly as they were typed.
        EXPECT_EQ(notice->SongTitle()->textFormat(), Qt::PlainText);
        // The text's width plus 195 on each side plus the frame.
        const int w = 2 * 195 + textTwips(notice) + 90;
        // For a label 100 pixels wide the sum is 390 + 1500 + 90 = 1980 twips, which makes a
        // window of 132 pixels. Because the label is a whole number of pixels wide and 480 is a
        // multiple of 15, the division leaves no remainder.
        EXPECT_EQ(notice->OuterWidthTwips(), w);
        EXPECT_EQ(notice->width(), w / 15);
        // The label must be at least as wide as its text in its own font, otherwise the end of a
        // long title would be cut off. This also covers the 400 letters, for which there is no
        // upper limit.
        EXPECT_GE(notice->SongTitle()->width(), QFontMetrics(notice->SongTitle()->font()).horizontalAdvance(shown));
        // Client 1020 high plus the frame.
        EXPECT_EQ(notice->height(), (1020 + 90) / 15);
        const QRect g = notice->frameGeometry();
        // QRect::right() and bottom() name the last pixel inside the rectangle, so one is added to
        // get the edge that must meet the work area's edge.
        EXPECT_EQ(g.right() + 1, workArea().x() + workArea().width());
        EXPECT_EQ(g.bottom() + 1, workArea().y() + workArea().height());
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->Timer3()->isActive());
        notice->Unload();
        // The old window is really deleted here, so the next case builds a new notice instead of
        // meeting a leftover one.
        flushDeletes();
    }
}

// A panel that reserves no room leaves the tray icon inside the work area, under the notice's
// corner, where the notice would take the next click meant for the icon: the notice moves the
// least way off the icon and stays whole on the screen. Elsewhere it keeps its corner.
TEST_F(NoticeTest, SongNoticeNeverLiesOverTheTrayIcon)
{
    const QRect area = workArea();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char* name;
        QRect icon;
        // The notice's bottom-right pixel; none: the work area's corner.
        std::optional<QPoint> corner;
    };
    // This icon touches the bottom of the work area. Clearing it takes 24 pixels upwards but 61 to
    // the left, so the shorter move is up.
    const QRect inCorner(area.right() - 60, area.bottom() - 23, 24, 24);
    // This icon touches the right edge. Clearing it takes 24 pixels to the left but 41 upwards, so
    // here the notice goes left and keeps its bottom edge.
    const QRect onRightEdge(area.right() - 23, area.bottom() - 40, 24, 24);
    const Case cases[] = {
        {"bottom panel: above the icon", inCorner, QPoint(area.right(), inCorner.top() - 1)},
        {"right panel: left of the icon", onRightEdge, QPoint(onRightEdge.left() - 1, area.bottom())},
        {"icon beyond the notice's left end", QRect(area.left(), area.bottom() - 23, 24, 24), std::nullopt},
        {"top panel", QRect(area.right() - 30, area.top(), 24, 24), std::nullopt},
        {"no icon place", QRect(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IconLocator::SetIconGeometrySource([&] { return c.icon; });
        SongPopup* notice = SongPopup::instance();
        notice->Popup(QStringLiteral("Artist - Title   (Length - 4:05)   Playing - 1:23"));
        const QRect g = notice->frameGeometry();
        // With no icon place the rectangle is null, and a null QRect intersects nothing, so the
        // check holds for that case too.
        EXPECT_FALSE(g.intersects(c.icon));
        // Measured against the whole screen, not the work area: moving off the icon must not push
        // a part of the notice out of sight.
        EXPECT_TRUE(screen.contains(g));
        EXPECT_EQ(g.bottomRight(), c.corner.value_or(area.bottomRight()));
        notice->Unload();
        flushDeletes();
    }
}

// Parts on the right are placed back from the outer width, those on the left from zero. With an
// outer width of 1980 twips, Label4 starts at 1830, or pixel 122, and the close box at 1635, or
// pixel 109.
TEST_F(NoticeTest, SongNoticePartsFollowTheOuterWidth)
{
    SongPopup* notice = SongPopup::instance();
    notice->Popup(QStringLiteral("A song title of some length"));
    const int w = notice->OuterWidthTwips();
    struct Part {
        const char* name;
        QRect twips; // left, top, width, height; width or height 0: not checked
    };
    const Part parts[] = {
        {"Header", QRect(0, 0, w, 330)},
        {"Label2", QRect(0, 330, 60, 960 - 330)},
        {"Label4", QRect(w - 150, 330, 60, 960 - 330)},
        {"Label3", QRect(0, 960, w, 60)},
        {"Label1", QRect(75, 60, 0, 0)},
        {"ControlBoxUp", QRect(w - 345, 75, 14 * 15, 14 * 15)},
        {"SongTitle", QRect(195, 435, 0, 0)},
    };
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        // Children are looked up by object name, so renaming one in the notice breaks this test;
        // the assertion stops it before a null pointer is used.
        auto* child = notice->findChild<QWidget*>(QLatin1String(part.name));
        ASSERT_NE(child, nullptr);
        const QRect g = child->geometry();
        EXPECT_EQ(g.x(), part.twips.x() / 15);
        EXPECT_EQ(g.y(), part.twips.y() / 15);
        // Label1 and SongTitle are checked for position only, marked by a zero size in the table.
        if (part.twips.width() > 0) {
            EXPECT_EQ(g.width(), part.twips.width() / 15);
            EXPECT_EQ(g.height(), part.twips.height() / 15);
        }
    }
    // The right line lies 15 twips, one pixel, to the left of Label4, which starts at w - 150.
    EXPECT_EQ(notice->RightLine(), w - 165);
    EXPECT_EQ(notice->Label1()->text(), QStringLiteral("Current Song"));
    EXPECT_EQ(notice->windowTitle(), QStringLiteral("Current Song"));
}

// Guards against a shortcut that skips the layout when the text has not changed: a notice that was
// moved must return to its place.
TEST_F(NoticeTest, SongNoticeLaysOutAgainForTheSameText)
{
    SongPopup* notice = SongPopup::instance();
    notice->Popup(QStringLiteral("Same text"));
    const QRect placed = notice->geometry();
    // Moved away on purpose; without this the second Popup could do nothing and the comparison
    // would still pass.
    notice->move(10, 10);
    notice->Popup(QStringLiteral("Same text"));
    EXPECT_EQ(notice->geometry(), placed);
}

TEST_F(NoticeTest, SongNoticeNeverTakesTheFocusAndStaysOnTop)
{
    QWidget working;
    working.show();
    working.activateWindow();
    // Activation arrives asynchronously from the window system, so the test waits until the
    // working window has it before the notice appears. Otherwise a later loss of focus could not
    // be put down to the notice.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&working));
    SongPopup* notice = SongPopup::instance();
    notice->Popup(QStringLiteral("Song"));
    EXPECT_TRUE(notice->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(notice->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(notice->testAttribute(Qt::WA_ShowWithoutActivating));
    // The window the user works in keeps the activation; another window of the program
    // becoming active leaves the notice in place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &working; }, 2000));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(SongPopup::existing(), notice);
    EXPECT_TRUE(notice->isVisible());
}

// Both flags must be on for a translucent notice. If either is off, the alpha is 255, fully
// opaque, whatever the fixture's 191 says.
TEST_F(NoticeTest, NoticeOpacityFollowsTheTranslucentPopUpSetting)
{
    struct Case {
        const char* name;
        bool layered;
        bool popups;
        int alpha;
    };
    const Case cases[] = {
        {"translucent pop-ups on", true, true, 191},
        {"translucent pop-ups off", true, false, 255},
        {"no layered windows", false, true, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommonRoutines::LayeredWindowsSupported = c.layered;
        CommonRoutines::TranslucentPopups = c.popups;
        SongPopup* song = SongPopup::instance();
        song->Popup(QStringLiteral("Song"));
        // The song notice is read before the volume notice pops up, because showing the second
        // unloads the first. That is also why only the volume notice is unloaded at the end of the
        // loop.
        EXPECT_EQ(Translucent::LayeredAlpha(song), c.alpha);
        VolumePopup* volume = VolumePopup::instance();
        volume->Popup(QStringLiteral("51 Percent"));
        EXPECT_EQ(Translucent::LayeredAlpha(volume), c.alpha);
        volume->Unload();
        flushDeletes();
    }
}

// When the time runs out the notice stays only if the icon's place is known, the time-only rule is
// off and the pointer is on the icon. The edges count as on it: the icon spans x 700 to 723, so
// 723 keeps the notice and 724 lets it close.
TEST_F(NoticeTest, SongNoticeClosesAfterItsTimeUnlessThePointerRestsOnTheIcon)
{
    const QRect icon(700, 570, 24, 24);
    struct Case {
        const char* name;
        bool iconKnown;
        bool vistaRule;
        QPoint pointer;
        bool stays;
    };
    const Case cases[] = {
        {"no icon place: always closes", false, false, icon.center(), false},
        {"pointer on the icon", true, false, icon.center(), true},
        {"pointer on the right edge", true, false, QPoint(icon.right(), icon.center().y()), true},
        {"pointer on the bottom edge", true, false, QPoint(icon.center().x(), icon.bottom()), true},
        {"pointer one past the edge", true, false, QPoint(icon.right() + 1, icon.center().y()), false},
        {"pointer on the icon, watch by time only", true, true, icon.center(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IconLocator::SetIconGeometrySource([&] { return c.iconKnown ? icon : QRect(); });
        OrvalenModule::OsIsVistaOrWow64 = c.vistaRule;
        QCursor::setPos(c.pointer);
        // The fixture's counters run through the whole test, so each case clears them to count its
        // own calls only.
        hoverTimersStopped = 0;
        playerTimerStopped = 0;
        // Set by the test itself, so that finding it false afterwards proves the closing cleared
        // it.
        OrvalenModule::SongPopupVisible = true;
        SongPopup* notice = SongPopup::instance();
        notice->Popup(QStringLiteral("Song"));
        // The real period is checked before it is shortened to 30 ms for the rest of the case.
        EXPECT_EQ(notice->Timer3()->interval(), 5000);
        notice->Timer3()->setInterval(30);
        notice->Timer3()->start();
        // 200 ms gives the shortened timer room to expire, so a notice still there has outlasted
        // its time and was not merely looked at too early.
        QTest::qWait(200);
        if (c.stays) {
            EXPECT_EQ(SongPopup::existing(), notice);
            EXPECT_TRUE(OrvalenModule::SongPopupVisible);
            // Read before the Unload below: while the notice stays, the hover timers must be left
            // running.
            EXPECT_EQ(hoverTimersStopped, 0);
            notice->Unload();
        } else {
            EXPECT_EQ(SongPopup::existing(), nullptr);
            EXPECT_FALSE(OrvalenModule::SongPopupVisible);
            EXPECT_EQ(hoverTimersStopped, 1);
        }
        // By now the notice is unloaded in both branches, by its timer or by hand, and the
        // player's notice timer must have been stopped exactly once either way.
        EXPECT_EQ(playerTimerStopped, 1);
        flushDeletes();
    }
}

// Pressing only changes the picture; it is the release that unloads. The box belongs to the
// notice, so it is not touched after the release.
TEST_F(NoticeTest, SongNoticeCloseBoxShowsPressedThenUnloads)
{
    OrvalenModule::SongPopupVisible = true;
    SongPopup* notice = SongPopup::instance();
    notice->Popup(QStringLiteral("Song"));
    notices::NoticeCloseBox* box = notice->ControlBoxUp();
    QTest::mousePress(box, Qt::LeftButton);
    EXPECT_TRUE(box->Pressed());
    EXPECT_NE(SongPopup::existing(), nullptr);
    QTest::mouseRelease(box, Qt::LeftButton);
    EXPECT_EQ(SongPopup::existing(), nullptr);
    EXPECT_FALSE(OrvalenModule::SongPopupVisible);
    EXPECT_EQ(playerTimerStopped, 1);
    // The pressed picture is the up one with its light and dark edges swapped.
    const QImage up = notices::NoticeCloseBox::Picture(false);
    const QImage down = notices::NoticeCloseBox::Picture(true);
    // The box is 14 pixels square, so (0, 0) and (13, 13) are opposite corners, one on the light
    // edge and one on the dark.
    EXPECT_EQ(up.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(up.pixelColor(13, 13), QColor(0x6E, 0x6E, 0x6E));
    EXPECT_EQ(down.pixelColor(0, 0), QColor(0x6E, 0x6E, 0x6E));
    EXPECT_EQ(down.pixelColor(13, 13), QColor(Qt::white));
    EXPECT_EQ(up.pixelColor(2, 7), QColor(0xBE, 0xBE, 0xBE));
}

// The two notices use the same corner, so showing one has to unload the other and clear its
// visible flag. Both directions are tried.
TEST_F(NoticeTest, ShowingEitherNoticeUnloadsTheOther)
{
    OrvalenModule::SongPopupVisible = true;
    SongPopup::instance()->Popup(QStringLiteral("Song"));
    VolumePopup::instance()->Popup(QStringLiteral("51 Percent"));
    EXPECT_EQ(SongPopup::existing(), nullptr);
    EXPECT_FALSE(OrvalenModule::SongPopupVisible);
    EXPECT_TRUE(OrvalenModule::VolumePopupVisible);
    SongPopup::instance()->Popup(QStringLiteral("Song"));
    EXPECT_EQ(VolumePopup::existing(), nullptr);
    EXPECT_FALSE(OrvalenModule::VolumePopupVisible);
    flushDeletes();
    int shown = 0;
    // Counts by the common base class, so a notice that was unloaded but still stood on the screen
    // would raise the number to 2.
    for (QWidget* w : QApplication::topLevelWidgets())
        shown += w->isVisible() && qobject_cast<notices::NoticeWindow*>(w) ? 1 : 0;
    EXPECT_EQ(shown, 1);
}

// Goes through the shared routines instead of calling the notice directly. The hooks connect those
// routines to the real windows; a second call while the notice shows must reuse the same object
// with the new text.
TEST_F(NoticeTest, SharedNoticeRoutineRestartsAShownNotice)
{
    OrvalenModule::WindowServiceHooks& hooks = OrvalenModule::WindowHooks();
    // A copy, not a reference: the lines below overwrite the hooks in place.
    const auto saved = hooks;
    hooks.songPopup = [](const QString& text) { SongPopup::instance()->Popup(text); };
    hooks.unloadSongPopup = &SongPopup::UnloadIfLoaded;
    // Looks with existing() and returns null when nothing is loaded; instance() here would create
    // a notice merely by asking for its timer.
    hooks.songCloseTimer = []() -> QTimer* {
        SongPopup* n = SongPopup::existing();
        return n ? n->Timer3() : nullptr;
    };
    hooks.unloadVolumePopup = &VolumePopup::UnloadIfLoaded;
    OrvalenModule::CloseSongPopup(QStringLiteral("First"));
    EXPECT_TRUE(OrvalenModule::SongPopupVisible);
    SongPopup* notice = SongPopup::existing();
    ASSERT_NE(notice, nullptr);
    OrvalenModule::CloseSongPopup(QStringLiteral("A second, longer text"));
    EXPECT_EQ(SongPopup::existing(), notice);
    EXPECT_EQ(notice->SongTitle()->text(), QStringLiteral("A second, longer text"));
    OrvalenModule::ClosePopups();
    EXPECT_EQ(SongPopup::existing(), nullptr);
    EXPECT_FALSE(OrvalenModule::SongPopupVisible);
    // The saved copy includes the fixture's counting callback, which teardown then replaces as
    // usual.
    hooks = saved;
}

TEST_F(NoticeTest, SongNoticeLooksAsDrawn)
{
    SongPopup* notice = SongPopup::instance();
    // The notice's width follows its text, so changing this string changes the size of the picture
    // being compared.
    notice->Popup(QStringLiteral("Orvalen Test Artist - Reference Song"));
    testsupport::expectMatchesReference(notice, QStringLiteral("tests/players/notices"), QStringLiteral("song-notice"));
}
