/*
 * Checks, with wheel and mouse events delivered to real widgets, that a wheel control turns deltas
 * into signed notch counts and that the shared hook beneath it registers, calls and drops its
 * clients as expected. Events are handled before the helper returns, so the spies, the recorded
 * messages and a widget's own counter can be read straight after it. The hook is reached without
 * an object, and its client list outlasts a single control. Tests therefore switch off or detach
 * what they attached, so that the next one starts with no hook installed.
 */
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "widgets/MouseHook.h"
#include "widgets/MouseWheel.h"

namespace {

// The pixel delta stays null, so the vertical angle delta alone carries the turn. sendEvent
// returns only after delivery, which lets the event live on the stack and the caller check results
// at once.
void wheel(QWidget* widget, int delta)
{
    QWheelEvent event(QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), QPoint(), QPoint(0, delta), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// A hook client that records the messages it is told of and may consume them.
struct Recorder : IWindowsHook {
    // Kept in call order, so comparing whole lists also catches a message that was reported twice.
    QList<int> messages;
    bool consume = false;
    // Runs inside the notification, after the message is stored and bConsume is set, so a test can
    // change the client list in the middle of a walk.
    std::function<void()> onCall;

    long HookProc(int nCode, int wParam, const HookNotification&, bool& bConsume) override
    {
        EXPECT_EQ(nCode, MouseHook::HC_ACTION);
        messages << wParam;
        bConsume = consume;
        if (onCall)
            onCall();
        return 0;
    }
};

// A positive delta gives a negative direction. Ties go to the even number: 60 / -120 is -0.5 and
// gives 0, while 180 / -120 is -1.5 and gives -2. Rounding halves away from zero would turn 60
// into -1.
TEST(MouseWheel, DirectionIsTheDeltaOverMinus120RoundedHalfToEven)
{
    const struct {
        int delta, direction;
    } cases[] = {{120, -1}, {-120, 1}, {240, -2}, {360, -3}, {60, 0}, {-60, 0}, {180, -2}, {-180, 2}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.delta);
        EXPECT_EQ(MouseWheel::WheelDirection(c.delta), c.direction) << c.delta;
    }
}

TEST(MouseWheel, RaisesWheelMovedForEveryNotchWhileEnabled)
{
    QWidget target;
    target.show();
    // The control is never tied to target: it hears of the wheel through the hook, so enabling it
    // is enough.
    MouseWheel control;
    QSignalSpy moved(&control, &MouseWheel::WheelMoved);
    wheel(&target, 120);
    EXPECT_EQ(moved.count(), 0) << "not enabled";

    control.setEnabled(true);
    wheel(&target, 120);
    wheel(&target, -240);
    // A high-resolution wheel sends parts of a notch: they count once they make a whole one.
    wheel(&target, 60);
    wheel(&target, 60);
    // Four events make three signals: 120 gives -1, -240 gives a single signal with 2, and the two
    // 60s together give -1. The assertion stops the test here because the lines below index the
    // spy.
    ASSERT_EQ(moved.count(), 3);
    EXPECT_EQ(moved[0][0].toInt(), -1);
    EXPECT_EQ(moved[1][0].toInt(), 2);
    EXPECT_EQ(moved[2][0].toInt(), -1);

    // Other mouse messages raise nothing; nor does a control whose events are frozen.
    QTest::mouseClick(&target, Qt::LeftButton);
    control.blockSignals(true);
    wheel(&target, 120);
    control.blockSignals(false);
    EXPECT_EQ(moved.count(), 3);
    control.setEnabled(false);
}

// Whole notches are taken out of the running sum and the rest is kept, but a turn the other way
// drops that rest. With {-60, -120, -60}, -60 waits, -180 gives 1 and leaves -60, then -120 gives
// 1. With {60, -120}, the 60 is dropped and 1 is raised; a plain sum of -60 would raise nothing.
TEST(MouseWheel, OnlyWholeNotchesMoveAndTheRestWaitsForTheNextTurnTheSameWay)
{
    const struct Case {
        const char* name;
        QList<int> deltas;
        QList<int> directions;
    } cases[] = {
        {"half down, then a notch down", {-60, -120}, {1}},
        {"half down, a notch down, half down", {-60, -120, -60}, {1, 1}},
        {"a notch and a half up at once, then half up", {180, 60}, {-1, -1}},
        {"two notches and a half up, then a notch down", {300, -120}, {-2, 1}},
        {"half up, then a notch down", {60, -120}, {1}},
        {"half down, then a notch up", {-60, 120}, {-1}},
        {"two halves up, then a notch down", {60, 60, -120}, {-1, 1}},
        {"three-quarters up, a quarter down, a notch up", {90, -30, 120}, {-1}},
        {"half up, half down, half up", {60, -60, 60}, {}},
        {"half down, a notch down, a notch up", {-60, -120, 120}, {1, -1}},
    };
    QWidget target;
    target.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh hook for every case, so no part of a notch is left over from the one before.
        MouseWheel control;
        control.setEnabled(true);
        ASSERT_TRUE(MouseHook::HookInstalled(MouseHook::WH_MOUSE));
        QSignalSpy moved(&control, &MouseWheel::WheelMoved);
        for (int delta : c.deltas)
            wheel(&target, delta);
        QList<int> directions;
        for (const QList<QVariant>& args : moved)
            directions << args[0].toInt();
        EXPECT_EQ(directions, c.directions);
        control.setEnabled(false);
        // Stops at the first leftover client, since a hook that stayed installed could carry its
        // remainder into the next case.
        ASSERT_FALSE(MouseHook::HookInstalled(MouseHook::WH_MOUSE));
    }
}

TEST(MouseWheel, OneHookServesAllEnabledControls)
{
    MouseWheel first;
    MouseWheel second;
    QSignalSpy changed(&first, &MouseWheel::PropertyChanged);
    first.setEnabled(true);
    second.setEnabled(true);
    EXPECT_TRUE(MouseHook::HookInstalled(MouseHook::WH_MOUSE));
    first.setEnabled(false);
    EXPECT_TRUE(MouseHook::HookInstalled(MouseHook::WH_MOUSE)) << "the second still needs it";
    second.setEnabled(false);
    EXPECT_FALSE(MouseHook::HookInstalled(MouseHook::WH_MOUSE));

    // Freed entries are reused: the client list does not grow.
    const int entries = MouseHook::ClientCount();
    // The count was taken after both controls had left, so a list that only ever appended would be
    // three entries longer after this loop.
    for (int i = 0; i < 3; ++i) {
        first.setEnabled(true);
        first.setEnabled(false);
    }
    EXPECT_EQ(MouseHook::ClientCount(), entries);

    // Writing the current value does nothing.
    changed.clear();
    // The control is already disabled here, so neither a PropertyChanged signal nor a new
    // attachment may follow.
    first.setEnabled(false);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(first.Attached());

    // A destroyed control leaves the hook.
    {
        MouseWheel temporary;
        temporary.setEnabled(true);
        EXPECT_TRUE(MouseHook::HookInstalled(MouseHook::WH_MOUSE));
    }
    EXPECT_FALSE(MouseHook::HookInstalled(MouseHook::WH_MOUSE));
}

TEST(MouseWheel, PropertyBag)
{
    MouseWheel control;
    QVariantMap bag;
    control.WriteProperties(bag);
    // A disabled control is the default state and is left out of the bag.
    EXPECT_TRUE(bag.isEmpty());
    control.ReadProperties({{"enabled", true}});
    EXPECT_TRUE(control.Attached());
    control.WriteProperties(bag);
    // QVariantMap keys are case-sensitive: the value is written as "Enabled", although reading
    // above also accepted "enabled".
    EXPECT_EQ(bag.value("Enabled").toBool(), true);
    control.setEnabled(false);
}

TEST(MouseHook, RefusesTypesItCannotHook)
{
    Recorder client;
    // Two kinds of refusal: 0, 1, 13 and 14 lie within the known range but cannot be hooked, while
    // -2 and 15 fall just outside it and report a subscript error instead.
    const struct {
        int type;
        qint32 number;
        const char* description;
    } cases[] = {
        {0, MouseHook::kHookError, "Unsupported Hook Type."},
        {1, MouseHook::kHookError, "Unsupported Hook Type."},
        {13, MouseHook::kHookError, "Unsupported Hook Type."},
        {14, MouseHook::kHookError, "Unsupported Hook Type."},
        {15, MouseHook::kSubscriptOutOfRange, "Subscript out of range"},
        {-2, MouseHook::kSubscriptOutOfRange, "Subscript out of range"},
    };
    const int entries = MouseHook::ClientCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.type);
        // A fresh error for each case, so a number left by the one before cannot pass for this
        // one's.
        MouseHook::HookError error;
        EXPECT_FALSE(MouseHook::AttachHook(&client, c.type, &error)) << c.type;
        EXPECT_EQ(error.number, c.number) << c.type;
        EXPECT_EQ(error.description, QString::fromLatin1(c.description)) << c.type;
        EXPECT_FALSE(MouseHook::HookInstalled(c.type));
    }
    EXPECT_EQ(MouseHook::ClientCount(), entries) << "nothing registered";
    MouseHook::HookError error;
    EXPECT_FALSE(MouseHook::DetachHook(&client, 20, &error));
    EXPECT_EQ(error.number, MouseHook::kSubscriptOutOfRange);

    // The supported types without a message stream here register all the same.
    for (int type : {MouseHook::WH_MSGFILTER, MouseHook::WH_GETMESSAGE, MouseHook::WH_SHELL}) {
        EXPECT_TRUE(MouseHook::AttachHook(&client, type));
        EXPECT_TRUE(MouseHook::HookInstalled(type));
        // Detached in the same pass, because the client is a local that must not stay registered
        // after the test.
        MouseHook::DetachHook(&client, type);
        EXPECT_FALSE(MouseHook::HookInstalled(type));
    }
}

TEST(MouseHook, ClientsAreCalledInOrderUntilOneConsumes)
{
    QWidget target;
    target.resize(50, 50);
    target.show();
    Recorder first;
    Recorder second;
    ASSERT_TRUE(MouseHook::AttachHook(&first, MouseHook::WH_MOUSE));
    // The second registration succeeds but adds no second call: the message lists below hold each
    // message once, and a single detach later removes this client.
    ASSERT_TRUE(MouseHook::AttachHook(&first, MouseHook::WH_MOUSE)) << "registering twice is harmless";
    ASSERT_TRUE(MouseHook::AttachHook(&second, MouseHook::WH_MOUSE));

    // A press on a widget that ignores it travels on to the parent: reported once all the same.
    QWidget child(&target);
    // Declared after its parent, the child is destroyed first and so leaves target's children
    // before target would delete them.
    child.setGeometry(5, 5, 20, 20);
    child.show();
    QTest::mousePress(&child, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(&child, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(first.messages, (QList<int> {MouseHook::WM_LBUTTONDOWN, MouseHook::WM_LBUTTONUP}));
    EXPECT_EQ(second.messages, first.messages);

    // A consuming client stops the walk and the event.
    first.messages.clear();
    second.messages.clear();
    first.consume = true;
    // Counts the wheel events that get past the hook. Accepting them keeps Qt from passing them on
    // to a parent.
    struct WheelCounter : QWidget {
        int wheels = 0;
        void wheelEvent(QWheelEvent* e) override
        {
            ++wheels;
            e->accept();
        }
    } counter;
    counter.show();
    wheel(&counter, 120);
    EXPECT_EQ(first.messages, QList<int> {MouseHook::WM_MOUSEWHEEL});
    // The second client registered later, so the first one's consuming ends the walk before
    // reaching it.
    EXPECT_TRUE(second.messages.isEmpty());
    EXPECT_EQ(counter.wheels, 0);
    first.consume = false;
    wheel(&counter, 120);
    EXPECT_EQ(counter.wheels, 1);

    // A client may leave from inside its own notification.
    first.onCall = [&] { MouseHook::DetachHook(&first, MouseHook::WH_MOUSE); };
    // The first client detaches itself during this call, yet the event still reaches the widget
    // and makes the count 2. The last wheel below, with no hook installed, makes it 3.
    wheel(&counter, 120);
    MouseHook::DetachHook(&second, MouseHook::WH_MOUSE);
    EXPECT_FALSE(MouseHook::HookInstalled(MouseHook::WH_MOUSE));
    wheel(&counter, 120);
    EXPECT_EQ(counter.wheels, 3);
}

} // namespace
