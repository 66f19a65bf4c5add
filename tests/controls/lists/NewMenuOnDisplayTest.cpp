// The drawn pop-up menu under a real pointer: a frameless pop-up holding a 20-row menu that
// shows five rows, driven with xdotool on the test display. The highlight follows the pointer
// from row to row, and the wheel scrolls one row per notch only while the pointer is over the
// menu. It runs in a child process on the test display (the suite itself runs offscreen) and
// skips anywhere else.

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "PrivateDisplayServer.h"
#include "TestSupport.h"
#include "controls/lists/NewMenu.h"
#include "controls/lists/NewVScroll.h"
#include "platform/ui/Units.h"

namespace {

constexpr int kWaitMs = 20000; // a bound only: every wait ends as soon as its condition holds

// Counts the wheel events that reach a window, so that a wheel that must do nothing is known to
// have arrived.
struct WheelCounter : QObject {
    int wheels = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel)
            ++wheels;
        return false;
    }
};

bool xdotool(const QStringList& args)
{
    return testsupport::runProgram(QStringLiteral("xdotool"), args, nullptr, 10000) == 0;
}

bool movePointer(QWidget* widget, QPoint local)
{
    const QPoint global = widget->mapToGlobal(local);
    if (!xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())}))
        return false;
    return QTest::qWaitFor([&] { return QCursor::pos() == global; }, kWaitMs);
}

QPoint rowPoint(int visiblePosition)
{
    return QPoint(platform::ui::TwipsToPixels(345), platform::ui::TwipsToPixels(45 + visiblePosition * 225 + 112));
}

TEST(NewMenuOnDisplay, PointerAndWheelChild)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs as the child of PointerAndWheel, on the test display";

    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(60, 60, 260, 160);
    auto* menu = new NewMenu(&window);
    menu->setBackColor(0x00B48C64);
    menu->setMaxHeight(5 * 225 + 90);
    for (int i = 1; i <= 20; ++i)
        menu->AddItem(QStringLiteral("Playlist %1").arg(i));
    WheelCounter counter;
    window.installEventFilter(&counter);
    menu->installEventFilter(&counter);
    // The pointer starts in the far corner, away from the window, so that no row is highlighted
    // and no wheel handed over before the test moves it.
    const QPoint corner = QGuiApplication::primaryScreen()->geometry().bottomRight();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(corner.x()), QString::number(corner.y())}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::exposeWaitMs()));
    menu->Show();
    ASSERT_EQ(menu->VisibleRows(), 5);
    ASSERT_FALSE(menu->VScroll1()->isHidden());
    ASSERT_EQ(menu->VScroll1()->Max(), 15);

    // The highlight follows the pointer down and back up.
    for (int row : {0, 1, 2, 3, 4, 2}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(movePointer(menu, rowPoint(row)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->CurrentRow() == row; }, kWaitMs)) << menu->CurrentRow();
    }
    EXPECT_EQ(menu->cursor().shape(), Qt::PointingHandCursor);

    // Inside: the wheel timer hands the wheel to the bar; one row per notch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->VScroll1()->MouseWheel(); }, kWaitMs));
    const struct {
        const char* button;
        int value;
    } notches[] = {{"5", 1}, {"5", 2}, {"5", 3}, {"4", 2}};
    for (const auto& n : notches) {
        SCOPED_TRACE(n.value);
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QLatin1String(n.button)}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->VScroll1()->Value() == n.value; }, kWaitMs))
            << menu->VScroll1()->Value();
        EXPECT_EQ(menu->StripTop(), -225 * n.value);
    }

    // Outside the menu, over the same window: the timer takes the wheel away, and a notch that
    // reaches the window moves nothing.
    ASSERT_TRUE(movePointer(&window, QPoint(220, 130)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->VScroll1()->MouseWheel(); }, kWaitMs));
    const int before = counter.wheels;
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("5")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.wheels > before; }, kWaitMs));
    QTest::qWait(100);
    EXPECT_EQ(menu->VScroll1()->Value(), 2);

    // Back inside: the wheel works again.
    ASSERT_TRUE(movePointer(menu, rowPoint(1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->VScroll1()->MouseWheel(); }, kWaitMs));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("5")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->VScroll1()->Value() == 3; }, kWaitMs));
}

TEST(NewMenuOnDisplay, PointerAndWheel)
{
    // A display of its own: on the shared one, parallel tests move the pointer and cover the menu.
    testsupport::expectChildPassesOnPrivateDisplay(
        QStringLiteral("NewMenuOnDisplay.PointerAndWheelChild"), testsupport::wallBound(60000));
}

} // namespace
