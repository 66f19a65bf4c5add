/*
 * Checks the slider TransSlider: the geometry that turns a value into a thumb position, and the
 * signals raised by assignments, mouse, keys and wheel. The control computes in twips, 15 to the
 * pixel, while the simulated mouse works in pixels, so expected positions are converted. The
 * fixture writes the signals into one list, and the tests compare that list whole, so an extra,
 * missing or misplaced signal fails. The remaining tests cover focus walking, saved properties,
 * the about box hook and the painted looks.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "ChromeTestSupport.h"
#include "ReferenceImage.h"
#include "controls/chrome/AboutBoxHook.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "uiservices/MsgDefs.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

using chrometest::f;

// A slider 2100 twips wide (140 pixels) on a plain window: its track runs from 90 to 2010 and
// one unit of 0..100 is 19.2 twips.
struct SliderFixture : ::testing::Test {
    // Declared before the slider, whose initialiser takes its address as the parent. The window
    // deletes the slider with it.
    QWidget window;
    TransSlider* slider = new TransSlider(&window);
    QStringList events;

    void SetUp() override
    {
        window.resize(300, 100);
        controls::MoveTwips(slider, 150, 150, 2100, 285);
        window.show();
        // The handlers append in order of arrival, which lets a test check that Changed comes
        // before Scroll, or Click before MouseUp. MouseDown records its position in twips, while
        // moves and releases leave theirs out to keep the expected lists short.
        QObject::connect(
            slider, &TransSlider::Scroll, slider, [this](qint32 v) { events << QString("Scroll(%1)").arg(v); });
        QObject::connect(
            slider, &TransSlider::Changed, slider, [this](qint32 v) { events << QString("Changed(%1)").arg(v); });
        QObject::connect(
            slider, &TransSlider::Click, slider, [this](qint32 v) { events << QString("Click(%1)").arg(v); });
        QObject::connect(slider, &TransSlider::DblClick, slider, [this] { events << "DblClick"; });
        QObject::connect(slider, &TransSlider::KeyDown, slider,
            [this](int k, int s) { events << QString("KeyDown(%1,%2)").arg(k).arg(s); });
        QObject::connect(slider, &TransSlider::MouseDown, slider,
            [this](int b, int, float x, float y) { events << QString("MouseDown(%1,%2,%3)").arg(b).arg(f(x), f(y)); });
        QObject::connect(slider, &TransSlider::MouseMove, slider,
            [this](int b, int, float, float) { events << QString("MouseMove(%1)").arg(b); });
        QObject::connect(slider, &TransSlider::MouseUp, slider,
            [this](int b, int, float, float) { events << QString("MouseUp(%1)").arg(b); });
    }
    // The responder is shared by the whole program, and a test may install one that refers to its
    // local variables. Removing it after each test keeps a later message from calling into a
    // finished test.
    void TearDown() override { MsgDefs::SetTestResponder(nullptr); }
};

TEST_F(SliderFixture, TrackAndScaleFollowTheWidthAndRange)
{
    EXPECT_EQ(slider->height(), 19) << "always 285 twips";
    // The track leaves 90 twips free on both sides: (2010 - 90) / 100 = 19.2 per unit. The thumb's
    // left edge lies 45 before its centre, so value 0 is at 90 - 45 = 45 and value 50 at 960 + 45
    // = 1005.
    EXPECT_FLOAT_EQ(slider->Scale(), 19.2f);
    EXPECT_EQ(slider->TrackEnd(), 2010);
    EXPECT_FLOAT_EQ(slider->ThumbLeft(), 45.0f);

    slider->setValue(50);
    EXPECT_FLOAT_EQ(slider->ThumbLeft(), 19.2f * 50 + 45);

    // After a resize the track spans the new width and the thumb keeps its value's place.
    controls::SetWidthTwips(slider, 1080);
    // (1080 - 180) / 100 = 9 twips per unit, which puts the thumb for value 50 at 450 + 45 = 495.
    EXPECT_FLOAT_EQ(slider->Scale(), 9.0f);
    EXPECT_EQ(slider->TrackEnd(), 990);
    EXPECT_FLOAT_EQ(slider->ThumbLeft(), 495.0f);

    // Narrower than 181 twips: one twip per unit and a track ending at Width - 90.
    controls::SetWidthTwips(slider, 150);
    EXPECT_FLOAT_EQ(slider->Scale(), 1.0f);
    EXPECT_EQ(slider->TrackEnd(), 60);

    // Max = Min divides by zero: scale and track stay as they were.
    controls::SetWidthTwips(slider, 2100);
    slider->setValue(0);
    slider->setMax(0);
    EXPECT_FLOAT_EQ(slider->Scale(), 19.2f);
    EXPECT_EQ(slider->TrackEnd(), 2010);
}

TEST_F(SliderFixture, ValueAssignmentsClampAndAlwaysReportChanged)
{
    struct Case {
        qint32 assigned;
        qint32 stored;
    };
    // The second 30 repeats the first to show that an unchanged value is reported as well. Signals
    // carry the clamped number: assigning 150 reports Changed(100).
    for (const Case c : {Case {30, 30}, Case {30, 30}, Case {150, 100}, Case {-7, 0}, Case {100, 100}}) {
        events.clear();
        slider->setValue(c.assigned);
        EXPECT_EQ(slider->Value(), c.stored) << c.assigned;
        EXPECT_EQ(events, QStringList {QString("Changed(%1)").arg(c.stored)}) << "also when the value is the same";
    }

    // Lowering Max below the value leaves the value (and the thumb past the track end) alone.
    slider->setMax(40);
    EXPECT_EQ(slider->Value(), 100);
    // The scale is recomputed for the new range, 1920 / 40 = 48, so the thumb stands at 100 * 48 +
    // 45 = 4845. With the old 19.2 it would be at 1965, short of the track end.
    EXPECT_GT(slider->ThumbLeft(), float(slider->TrackEnd()));
    // Assigning the value to itself is enough to bring it back into the range, because the
    // clamping is part of the assignment.
    slider->setValue(slider->Value());
    EXPECT_EQ(slider->Value(), 40);
}

TEST_F(SliderFixture, RangeSettersRefuseACrossedRangeWithAMessage)
{
    QStringList messages;
    // Stands in for the message box: it records the text and answers at once, so the test does not
    // wait for a user. The list outlives the calls below, and TearDown removes the responder.
    MsgDefs::SetTestResponder([&](const QString& prompt, int flags, const QString& title) {
        messages << QString("%1|%2|%3").arg(prompt).arg(flags).arg(title);
        return 1;
    });
    slider->setMin(10);
    // A crossing value is refused as a whole, not clamped: Max stays 100 and Min stays 10. Each
    // refusal shows one message, and its title begins with a space.
    slider->setMax(5);
    EXPECT_EQ(slider->Max(), 100);
    slider->setMin(101);
    EXPECT_EQ(slider->Min(), 10);
    EXPECT_EQ(messages,
        (QStringList {"The Max property cannot be less than the Min property|16| TransSlider",
            "The Min property cannot be greater than the Max property|16| TransSlider"}));
}

TEST_F(SliderFixture, AClickMovesTheThumbThereAndReportsOnlyClick)
{
    struct Case {
        double xPixels;
        qint32 value;
    };
    // Within one Scale of either end the thumb goes to that end exactly; elsewhere it centres on
    // the pointer.
    for (const Case c : {Case {70, 50}, Case {10, 3}, Case {7, 0}, Case {133, 100}, Case {139, 100}, Case {0, 0}}) {
        events.clear();
        chrometest::click(slider, QPointF(c.xPixels, 9));
        EXPECT_EQ(slider->Value(), c.value) << c.xPixels;
        EXPECT_EQ(events,
            (QStringList {
                QString("MouseDown(1,%1,135)").arg(c.xPixels * 15), QString("Click(%1)").arg(c.value), "MouseUp(1)"}))
            << c.xPixels;
        EXPECT_FALSE(slider->Scrolling());
    }
    chrometest::click(slider, QPointF(7, 9));
    // The thumb is placed on the end itself and not under the pointer: pixel 7 would otherwise
    // give 105 - 45 = 60, and pixel 133 would give 1950.
    EXPECT_FLOAT_EQ(slider->ThumbLeft(), 45.0f);
    chrometest::click(slider, QPointF(133, 9));
    EXPECT_FLOAT_EQ(slider->ThumbLeft(), 1965.0f);
}

TEST_F(SliderFixture, ADragScrollsInsideTheControlAndFreezesOutsideIt)
{
    // The press already moves the thumb, to value 3, but raises no Scroll. Scroll comes from the
    // moves that follow.
    chrometest::press(slider, QPointF(10, 9));
    EXPECT_TRUE(slider->Scrolling());
    chrometest::move(slider, QPointF(70, 9));
    EXPECT_EQ(slider->Value(), 50);
    chrometest::move(slider, QPointF(70, -3));
    // Both points are outside, one above the control and one past its width of 140 pixels.
    // MouseMove is still reported for them, but no Scroll.
    chrometest::move(slider, QPointF(200, 9));
    EXPECT_EQ(slider->Value(), 50) << "outside the rectangle the thumb stays";
    chrometest::move(slider, QPointF(40, 9));
    EXPECT_EQ(slider->Value(), 27) << "(555 - 45) / 19.2 = 26.56";
    // The release outside does not move the thumb either, so Click carries 27, the last value
    // reached inside the control.
    chrometest::release(slider, QPointF(200, 50));
    EXPECT_FALSE(slider->Scrolling());
    EXPECT_EQ(events,
        (QStringList {"MouseDown(1,150,135)", "Scroll(50)", "MouseMove(1)", "MouseMove(1)", "MouseMove(1)",
            "Scroll(27)", "MouseMove(1)", "Click(27)", "MouseUp(1)"}));

    // A right release during a left drag ends it without Click; a right press never starts one.
    events.clear();
    chrometest::press(slider, QPointF(70, 9));
    // The left button is still held here, yet the release of another button ends the drag. The
    // move after it raises no Scroll and leaves the value at the 50 set by the press.
    chrometest::release(slider, QPointF(70, 9), Qt::RightButton, Qt::LeftButton);
    EXPECT_FALSE(slider->Scrolling());
    chrometest::move(slider, QPointF(100, 9), Qt::NoButton);
    chrometest::press(slider, QPointF(100, 9), Qt::RightButton);
    EXPECT_FALSE(slider->Scrolling());
    EXPECT_EQ(slider->Value(), 50);
    EXPECT_EQ(events, (QStringList {"MouseDown(1,1050,135)", "MouseUp(2)", "MouseMove(0)", "MouseDown(2,1500,135)"}));
}

TEST_F(SliderFixture, KeysStepTheValueWithinTheRange)
{
    struct Case {
        qint32 start;
        int key;
        QStringList expected;
    };
    slider->setSmallChange(1);
    slider->setLargeChange(5);
    // Page keys use LargeChange and are clamped: 98 + 5 = 103 becomes 100, and 3 - 5 becomes 0. A
    // step from an end outwards changes nothing and raises neither Changed nor Scroll, while
    // KeyDown follows in each case, after the value has been updated.
    const std::vector<Case> cases = {
        {100, Qt::Key_Right, {"KeyDown(39,0)"}},
        {0, Qt::Key_Left, {"KeyDown(37,0)"}},
        {98, Qt::Key_PageUp, {"Changed(100)", "Scroll(100)", "KeyDown(33,0)"}},
        {3, Qt::Key_PageDown, {"Changed(0)", "Scroll(0)", "KeyDown(34,0)"}},
        {50, Qt::Key_Right, {"Changed(51)", "Scroll(51)", "KeyDown(39,0)"}},
        {50, Qt::Key_Left, {"Changed(49)", "Scroll(49)", "KeyDown(37,0)"}},
        {50, Qt::Key_A, {"KeyDown(65,0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.start);
        slider->setValue(c.start);
        // Assigning the start value raises Changed itself, so the list is emptied after it and not
        // before.
        events.clear();
        QTest::keyClick(slider, Qt::Key(c.key));
        EXPECT_EQ(events, c.expected) << c.start << " key " << c.key;
    }

    // A step past the 32-bit range counts as past the end.
    slider->setMax(std::numeric_limits<qint32>::max());
    // With a step of the largest 32-bit number, 10 plus the step does not fit in 32 bits. The
    // result must be the maximum and not a wrapped negative number, which clamping would turn into
    // Min.
    slider->setLargeChange(std::numeric_limits<qint32>::max());
    slider->setValue(10);
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_EQ(slider->Value(), std::numeric_limits<qint32>::max());
}

TEST_F(SliderFixture, TheWheelLeavesTheValueAlone)
{
    slider->setValue(40);
    events.clear();
    chrometest::wheel(slider, QPointF(70, 9), 120);
    chrometest::wheel(slider, QPointF(70, 9), -240);
    EXPECT_EQ(slider->Value(), 40);
    EXPECT_TRUE(events.isEmpty()) << events.join(',').toStdString();
}

TEST(TransSlider, UpAndDownWalkTheFocusThroughTheSameContainerAndWrap)
{
    QWidget window;
    auto* first = new PushButton(QStringLiteral("A"), &window);
    auto* slider = new TransSlider(&window);
    auto* last = new PushButton(QStringLiteral("B"), &window);
    QWidget* frame = new QWidget(&window);
    // The button in this frame comes after the window's controls in Qt's focus chain. A walk that
    // simply followed that chain would end up there instead of wrapping.
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* inFrame = new PushButton(QStringLiteral("C"), frame);
    (void)inFrame;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Down);
    EXPECT_TRUE(last->hasFocus()) << "the next higher tab index";
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Up);
    EXPECT_TRUE(first->hasFocus());
    // The last control of the container wraps to the first; the one in the frame is never chosen.
    QWidget::setTabOrder(last, slider);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Down);
    EXPECT_TRUE(first->hasFocus());
}

TEST(TransSlider, SavedPropertiesKeepTheirOrderNamesAndDefaults)
{
    TransSlider slider;
    QSignalSpy changed(&slider, &TransSlider::PropertyChanged);
    QVariantMap bag;
    slider.WriteProperties(bag);
    // Nothing has been changed yet, and values equal to their defaults are not written, so the bag
    // stays empty.
    EXPECT_TRUE(bag.isEmpty());

    slider.setSliderShape(1);
    EXPECT_EQ(changed.last()[0].toString(), QStringLiteral("SliderShape"));
    // The shape is stored as given, without a range check, and it is saved under the name Shape
    // although the change is announced as SliderShape.
    slider.setSliderShape(7);
    EXPECT_EQ(slider.SliderShape(), 7);
    // The range has to grow before the value is set: with the default Max of 100 the 250 would be
    // clamped to 100.
    slider.setMax(500);
    slider.setValue(250);
    slider.setSliderColor(0xFF0000);
    slider.WriteProperties(bag);
    EXPECT_EQ(bag.value("Shape").toInt(), 7);
    EXPECT_EQ(bag.value("Max").toInt(), 500);
    EXPECT_EQ(bag.value("Value").toInt(), 250);
    EXPECT_EQ(bag.value("SliderColor").toUInt(), 0xFF0000u);
    EXPECT_FALSE(bag.contains("Min"));

    // Loading takes the stored range and value as they are, without the setters' checks, and
    // matches names without regard to case.
    TransSlider loaded;
    // Min 20 above Max 10 would be refused by the setters, and 99 lies outside either limit. All
    // three are kept, so loading does not depend on the order in which the range and the value are
    // read.
    loaded.ReadProperties({{"max", 10}, {"MIN", 20}, {"value", 99}, {"BorderStyle", 1}});
    EXPECT_EQ(loaded.Max(), 10);
    EXPECT_EQ(loaded.Min(), 20);
    EXPECT_EQ(loaded.Value(), 99);
    QVariantMap again;
    loaded.WriteProperties(again);
    EXPECT_FALSE(again.contains("BorderStyle")) << "read, never saved";
}

TEST(TransSlider, TheAboutBoxEntryGoesThroughTheInstalledHook)
{
    TransSlider slider;
    TransCheck check;
    slider.DisplayAboutBox(); // no hook yet: nothing happens
    int shown = 0;
    // One hook serves both kinds of control, so the slider and the check box add one each and the
    // call made before it was installed adds nothing. It refers to a local counter and has to be
    // removed before the test ends.
    controls::SetAboutBoxHook([&] { ++shown; });
    slider.DisplayAboutBox();
    check.DisplayAboutBox();
    controls::SetAboutBoxHook(nullptr);
    EXPECT_EQ(shown, 2);
}

TEST(TransSlider, LooksInItsStates)
{
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(183, 251, 255));
    window.setPalette(palette);
    window.resize(170, 120);
    // Focused first after each activation, so that no slider takes the focus by itself.
    auto* first = new PushButton(QStringLiteral("x"), &window);
    first->move(-50, -50);
    // Each entry names the reference image its slider is compared with, and the state that the
    // slider is put into for it.
    struct Look {
        const char* name;
        qint32 value;
        int shape;
        bool enabled;
        bool focus;
    };
    const Look looks[] = {{"slider-normal", 30, 0, true, false}, {"slider-oval", 70, 1, true, false},
        {"slider-disabled", 50, 0, false, false}, {"slider-focus", 0, 0, true, true}};
    std::vector<TransSlider*> sliders;
    int top = 0;
    for (const Look& look : looks) {
        auto* s = new TransSlider(&window);
        controls::MoveTwips(s, 150, 150 + top, 2100, 285);
        // Rows are 420 twips, or 28 pixels, apart. With a height of 19 pixels the last slider ends
        // at 10 + 84 + 19 = 113, inside the window's 120.
        top += 420;
        s->setValue(look.value);
        s->setSliderShape(look.shape);
        s->setEnabled(look.enabled);
        sliders.push_back(s);
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (size_t i = 0; i < sliders.size(); ++i) {
        // A slider is refreshed before it gets the focus. The focused one is last in the table, so
        // no later refresh runs while it holds the focus.
        sliders[i]->Refresh();
        if (looks[i].focus)
            sliders[i]->setFocus();
    }
    QTest::qWait(20);
    // The sliders are compared one by one and not as a window, so a difference points to the state
    // that caused it. This happens after the wait, once pending focus and paint events have been
    // handled.
    for (size_t i = 0; i < sliders.size(); ++i)
        testsupport::expectMatchesReference(sliders[i], "tests/controls/chrome", QLatin1String(looks[i].name), 16, 0);
}

} // namespace
