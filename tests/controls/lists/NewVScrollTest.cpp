#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "Pointer.h"
#include "ReferenceImage.h"
#include "controls/chrome/NewImage.h"
#include "controls/lists/NewVScroll.h"
#include "widgets/MouseHook.h"
#include "widgets/MouseWheel.h"
#include "widgets/TwipsGeometry.h"

using testsupport::pixelsOf;

namespace {

// A scroll bar of the given height on a shown window, with its events recorded in order.
struct Bar {
    QWidget window;
    NewVScroll* bar = new NewVScroll(&window);
    QStringList events;

    explicit Bar(int heightTwips, int max = 9, int largeChange = 3)
    {
        window.setGeometry(50, 50, 120, 420);
        controls::MoveTwips(bar, 300, 150, 255, heightTwips);
        bar->setBackColor(0x00C0C0C0);
        bar->setMax(max);
        bar->setLargeChange(largeChange);
        window.show();
        QObject::connect(
            bar, &NewVScroll::Change, bar, [this](int value) { events << QStringLiteral("Change(%1)").arg(value); });
        QObject::connect(
            bar, &NewVScroll::Scroll, bar, [this] { events << QStringLiteral("Scroll(%1)").arg(bar->Value()); });
    }

    QTimer* timer(const char* name) const { return bar->findChild<QTimer*>(QLatin1String(name)); }
    QPoint at(double yTwips, double xTwips = 127) const { return pixelsOf(xTwips, yTwips); }
    QStringList take() { return std::exchange(events, {}); }
};

TEST(NewVScroll, ThumbHeightAndPlace)
{
    // H, Max, Value -> thumb height, thumb top. The track is H - 450 long and starts at 225;
    // the lowest top is H - 225 - height - 15.
    const struct {
        int height, max, value, thumbHeight, thumbTop;
    } cases[] = {
        {3000, 0, 0, 2550, 225}, // one value: the thumb fills the track
        {3000, 9, 0, 255, 225}, //
        {3000, 9, 5, 255, 1500}, // step (2550 - 255) / 9 = 255
        {3000, 9, 9, 255, 2505}, // the last value sits at the lowest place
        {3000, 99, 50, 120, 1452}, // never shorter than 120; 24.545 x 50 + 225 = 1452.27
        {3000, 99, 99, 120, 2640}, //
        {1500, 3, 2, 262, 750}, // 1050 \ 4 = 262; (1050 - 262) / 3 x 2 + 225 = 750.33
        {3000, 10000, 9999, 120, 2640}, // a large Max: near the end, held at the lowest place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.height);
        Bar b(c.height, c.max);
        b.bar->setValue(c.value);
        EXPECT_EQ(b.bar->TrackLength(), c.height - 450);
        EXPECT_EQ(b.bar->ThumbHeight(), c.thumbHeight) << c.height << " " << c.max << " " << c.value;
        EXPECT_EQ(b.bar->ThumbTop(), c.thumbTop) << c.height << " " << c.max << " " << c.value;
    }
}

TEST(NewVScroll, ValueWritesClampAndRaiseChangeOnlyWhenMoved)
{
    Bar b(3000, 9);
    const struct {
        int written, value;
        QStringList events;
    } writes[] = {
        {4, 4, {"Change(4)"}},
        {4, 4, {}},
        {-5, 0, {"Change(0)"}},
        {-5, 0, {}},
        {19, 9, {"Change(9)"}},
        {9, 9, {}},
        {100, 9, {}},
    };
    for (const auto& w : writes) {
        b.bar->setValue(w.written);
        EXPECT_EQ(b.bar->Value(), w.value) << w.written;
        EXPECT_EQ(b.take(), w.events) << w.written;
    }

    // Lowering Max leaves Value and the thumb where they were.
    b.bar->setValue(8);
    b.take();
    const int top = b.bar->ThumbTop();
    b.bar->setMax(3);
    EXPECT_EQ(b.bar->Value(), 8);
    EXPECT_EQ(b.bar->ThumbTop(), top);
    EXPECT_TRUE(b.take().isEmpty());

    // Limits of the other properties; a negative Max is taken as 0 rather than dividing by zero.
    b.bar->setLargeChange(0);
    EXPECT_EQ(b.bar->LargeChange(), 1);
    b.bar->setLargeChange(1000);
    EXPECT_EQ(b.bar->LargeChange(), 999);
    b.bar->setMax(-1);
    EXPECT_EQ(b.bar->Max(), 0);
    EXPECT_EQ(b.bar->ThumbHeight(), 2550);
    b.bar->setMax(-32768);
    b.bar->setValue(0);
    EXPECT_EQ(b.bar->ThumbTop(), 225);
}

TEST(NewVScroll, ArrowPressStepsAtOnceAndRepeatsWhileHeld)
{
    Bar b(3000, 4);
    QTimer* timerDown = b.timer("TimerDown");
    QWidget* grabber = testsupport::pressAt(b.bar, b.at(3000 - 110));
    EXPECT_EQ(grabber, b.bar->ArrowDown());
    EXPECT_EQ(b.take(), QStringList {"Change(1)"});
    EXPECT_EQ(b.bar->PressedArrow(), 2);
    EXPECT_TRUE(timerDown->isActive());
    EXPECT_EQ(timerDown->interval(), 50);

    // Held: one step per tick until Max, where the timer stops.
    for (int i = 0; i < 4; ++i)
        testsupport::tick(timerDown);
    EXPECT_EQ(b.take(), (QStringList {"Change(2)", "Change(3)", "Change(4)"}));
    EXPECT_FALSE(timerDown->isActive());
    EXPECT_EQ(timerDown->interval(), 200);

    // The release raises Change once more, as the value moved since the press.
    testsupport::releaseAt(b.bar, b.at(3000 - 110), grabber);
    EXPECT_EQ(b.take(), QStringList {"Change(4)"});
    EXPECT_EQ(b.bar->PressedArrow(), 0);

    // Up arrow, with the pointer wandering off it while held: no step, but the timer runs on
    // until the release.
    grabber = testsupport::pressAt(b.bar, b.at(110));
    EXPECT_EQ(b.take(), QStringList {"Change(3)"});
    testsupport::moveTo(b.bar, b.at(1500), grabber);
    testsupport::tick(b.timer("TimerUp"));
    EXPECT_TRUE(b.take().isEmpty());
    EXPECT_TRUE(b.timer("TimerUp")->isActive());
    testsupport::releaseAt(b.bar, b.at(1500), grabber);
    EXPECT_FALSE(b.timer("TimerUp")->isActive());
    EXPECT_EQ(b.take(), QStringList {"Change(3)"});
}

TEST(NewVScroll, PressInAnArrowBoxBesideTheImageShowsPressedButTakesNoStep)
{
    Bar b(3000, 4);
    // x 5 twips: inside the box's bevel, left of the image (which starts at 30).
    QWidget* grabber = testsupport::pressAt(b.bar, b.at(3000 - 110, 5));
    EXPECT_EQ(grabber, b.bar);
    EXPECT_EQ(b.bar->PressedArrow(), 2);
    EXPECT_EQ(b.bar->Value(), 0);
    testsupport::releaseAt(b.bar, b.at(3000 - 110, 5), grabber);
    EXPECT_EQ(b.bar->PressedArrow(), 0);
    EXPECT_TRUE(b.take().isEmpty());
}

TEST(NewVScroll, TrackPressPagesTowardsThePressPoint)
{
    Bar b(3000, 20, 3);
    QTimer* timer = b.timer("TimerScrollDn");
    // Thumb 120 high at 225; press far below it.
    QWidget* grabber = testsupport::pressAt(b.bar, b.at(2400));
    EXPECT_EQ(b.take(), QStringList {"Change(3)"});
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 50);
    int ticks = 0;
    while (timer->isActive() && ticks++ < 50)
        testsupport::tick(timer);
    // The thumb's middle has passed the press point: pages of 3 until then, then it stops.
    const double middle = b.bar->ThumbTop() + b.bar->ThumbHeight() / 2.0;
    EXPECT_GE(middle, 2400);
    const QStringList pages = b.take();
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages.first(), QStringLiteral("Change(6)"));
    EXPECT_EQ(pages.size(), b.bar->Value() / 3 - 1);
    // The release raises nothing.
    testsupport::releaseAt(b.bar, b.at(2400), grabber);
    EXPECT_TRUE(b.take().isEmpty());

    // A press above the thumb pages up; at 0 it stops.
    const int before = b.bar->Value();
    grabber = testsupport::pressAt(b.bar, b.at(300));
    EXPECT_EQ(b.take(), QStringList {QStringLiteral("Change(%1)").arg(before - 3)});
    testsupport::releaseAt(b.bar, b.at(300), grabber);
    EXPECT_FALSE(b.timer("TimerScrollUp")->isActive());
}

TEST(NewVScroll, DragRaisesScrollOnEachMoveAndChangeAtTheRelease)
{
    Bar b(3000, 9); // thumb 255 high, values 255 twips apart
    QWidget* grabber = testsupport::pressAt(b.bar, b.at(300));
    EXPECT_TRUE(b.bar->Dragging());
    EXPECT_TRUE(b.take().isEmpty());

    testsupport::moveTo(b.bar, b.at(600), grabber); // thumb top 525: the window of value 1 holds 600
    testsupport::moveTo(b.bar, b.at(1100), grabber);
    EXPECT_EQ(b.take(), (QStringList {"Scroll(1)", "Scroll(3)"}));
    EXPECT_EQ(b.bar->Value(), 3);
    testsupport::releaseAt(b.bar, b.at(1100), grabber);
    EXPECT_EQ(b.take(), QStringList {"Change(3)"});
    EXPECT_FALSE(b.bar->Dragging());

    // Dragging away and back to the starting value raises neither at the release.
    grabber = testsupport::pressAt(b.bar, b.at(1100));
    testsupport::moveTo(b.bar, b.at(1400), grabber);
    testsupport::moveTo(b.bar, b.at(1100), grabber);
    testsupport::releaseAt(b.bar, b.at(1100), grabber);
    EXPECT_EQ(b.take(), QStringList {"Scroll(4)"});
    EXPECT_EQ(b.bar->Value(), 3);

    // Dragged past the end: the last value.
    grabber = testsupport::pressAt(b.bar, b.at(1100));
    testsupport::moveTo(b.bar, b.at(2990), grabber);
    testsupport::releaseAt(b.bar, b.at(2990), grabber);
    EXPECT_EQ(b.bar->Value(), 9);
    EXPECT_EQ(b.bar->ThumbTop(), 2505);
}

TEST(NewVScroll, WheelStepsOnlyWhileSwitchedOn)
{
    Bar b(3000, 2);
    QWidget elsewhere;
    elsewhere.show();

    testsupport::wheel(&elsewhere, -120);
    EXPECT_TRUE(b.take().isEmpty()) << "wheel off";

    b.bar->setMouseWheel(true);
    EXPECT_TRUE(MouseHook::HookInstalled(MouseHook::WH_MOUSE));
    // Towards the user steps down, away steps up; nothing at the ends.
    for (int delta : {-120, -120, -120, 120, 120, 120})
        testsupport::wheel(&elsewhere, delta);
    EXPECT_EQ(b.take(), (QStringList {"Change(1)", "Change(2)", "Change(1)", "Change(0)"}));

    b.bar->setMouseWheel(false);
    EXPECT_FALSE(MouseHook::HookInstalled(MouseHook::WH_MOUSE));
    testsupport::wheel(&elsewhere, -120);
    EXPECT_TRUE(b.take().isEmpty());
}

TEST(NewVScroll, KeysArePassedOn)
{
    Bar b(3000);
    QSignalSpy downs(b.bar, &NewVScroll::KeyDown);
    QSignalSpy ups(b.bar, &NewVScroll::KeyUp);
    QTest::keyClick(b.bar, Qt::Key_PageDown);
    ASSERT_EQ(downs.count(), 1);
    EXPECT_EQ(downs[0][0].toInt(), 34);
    ASSERT_EQ(ups.count(), 1);
    EXPECT_EQ(ups[0][0].toInt(), 34);
    EXPECT_EQ(b.bar->Value(), 0) << "the bar takes no keys of its own";
}

TEST(NewVScroll, WidthSnapsBackAndLayoutFollowsHeight)
{
    Bar b(3000);
    controls::MoveTwips(b.bar, 0, 0, 600, 1500);
    EXPECT_EQ(controls::WidthTwips(b.bar), 255);
    EXPECT_EQ(b.bar->TrackLength(), 1050);
    EXPECT_EQ(controls::TopTwips(b.bar->ArrowDown()), 1500 - 195);

    // Shorter than both boxes: no track, but nothing breaks.
    controls::SetHeightTwips(b.bar, 300);
    EXPECT_EQ(b.bar->TrackLength(), -150);
    b.bar->setValue(5);
    b.bar->setValue(0);
    EXPECT_EQ(b.bar->ThumbHeight(), 120);
}

TEST(NewVScroll, PropertyBag)
{
    NewVScroll fresh;
    QVariantMap bag;
    fresh.WriteProperties(bag);
    EXPECT_TRUE(bag.isEmpty()) << "defaults are not stored";

    // Values read from the bag are not clamped (only a negative Max is); BackColor recolours.
    bag = {{"max", 20}, {"LargeChange", 5000}, {"Value", 7}, {"MouseWheel", true}, {"BackColor", 0x00808080u}};
    NewVScroll loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.Max(), 20);
    EXPECT_EQ(loaded.LargeChange(), 5000);
    EXPECT_EQ(loaded.Value(), 7);
    EXPECT_TRUE(loaded.MouseWheel1()->Enabled());
    EXPECT_EQ(loaded.ThumbColor(), 0x006C6C6Cu);
    EXPECT_EQ(loaded.ArrowUp()->BackColor(), 0x006C6C6Cu);

    QVariantMap saved;
    loaded.WriteProperties(saved);
    EXPECT_EQ(saved.value("Max").toInt(), 20);
    EXPECT_EQ(saved.value("LargeChange").toInt(), 5000);
    EXPECT_EQ(saved.value("Value").toInt(), 7);
    EXPECT_EQ(saved.value("MouseWheel").toBool(), true);
    EXPECT_EQ(saved.value("BackColor").toUInt(), 0x00808080u);
    loaded.setMouseWheel(false);
}

TEST(NewVScroll, Pictures)
{
    Bar b(1800, 9);
    b.bar->setBackColor(0x00B48C64); // a theme blue-grey
    b.bar->setValue(3);
    testsupport::expectMatchesReference(
        b.bar, QStringLiteral("tests/controls/lists"), QStringLiteral("vscroll-value3"));

    // Down arrow held: pressed bevel; after the release the inner bevel lines show.
    QWidget* grabber = testsupport::pressAt(b.bar, b.at(1800 - 110));
    testsupport::expectMatchesReference(
        b.bar, QStringLiteral("tests/controls/lists"), QStringLiteral("vscroll-down-pressed"));
    testsupport::releaseAt(b.bar, b.at(1800 - 110), grabber);
    b.bar->setMax(0);
    b.bar->setValue(0);
    testsupport::expectMatchesReference(b.bar, QStringLiteral("tests/controls/lists"), QStringLiteral("vscroll-max0"));
}

} // namespace
