/*
 * Drives a push button with simulated mouse and keyboard input and checks its signals, its focus
 * and default-button behaviour, and its look. The input tests share a small window whose
 * constructor shows and activates it, since focus, Enter and access keys depend on an active
 * window. Signal spies count over a whole test, so most expected numbers are running totals. The
 * picture test uses its own fixed-size window and compares the button with a stored image in each
 * state.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ReferenceImage.h"
#include "widgets/PushButton.h"

namespace {

// A shown, active window with two buttons and a text field.
struct ButtonWindow {
    // Declared first because the widgets below take its address as their parent. The window owns
    // them, so the raw pointers are never deleted here.
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    PushButton* ok = new PushButton(QStringLiteral("&OK"), &window);
    PushButton* cancel = new PushButton(QStringLiteral("&Cancel"), &window);

    ButtonWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(ok);
        layout->addWidget(cancel);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST(PushButton, MouseClickCountsOnlyAReleaseOverTheButton)
{
    ButtonWindow w;
    QSignalSpy clicks(w.ok, &PushButton::Click);
    QTest::mouseClick(w.ok, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(w.ok->hasFocus()) << "a click takes the focus";

    // The press lands on the button, but (-5, -5) is relative to its top-left corner and so lies
    // outside it. The button still gets the release and must not count it.
    QTest::mousePress(w.ok, Qt::LeftButton);
    QTest::mouseRelease(w.ok, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(clicks.count(), 1) << "released off the button";

    QTest::mouseClick(w.ok, Qt::RightButton);
    EXPECT_EQ(clicks.count(), 1);

    w.ok->setEnabled(false);
    QTest::mouseClick(w.ok, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1) << "a disabled button";
}

TEST(PushButton, KeyboardPressesTheRightButton)
{
    ButtonWindow w;
    QSignalSpy okClicks(w.ok, &PushButton::Click);
    QSignalSpy cancelClicks(w.cancel, &PushButton::Click);
    // Cancel is made the default although OK comes first, so Enter cannot pass by merely picking
    // the first button.
    w.cancel->setDefault(true);

    // Enter with the focus on the text field presses the default button.
    w.edit->setFocus();
    QTest::keyClick(w.edit, Qt::Key_Return);
    EXPECT_EQ(cancelClicks.count(), 1);
    EXPECT_EQ(okClicks.count(), 0);

    // Enter and Space on a focused button press that button, not the default.
    w.ok->SetFocus();
    QTest::keyClick(w.ok, Qt::Key_Return);
    QTest::keyClick(w.ok, Qt::Key_Space);
    // One click from Return and one from Space; the default button's count stays at the 1 it got
    // from the text field.
    EXPECT_EQ(okClicks.count(), 2);
    EXPECT_EQ(cancelClicks.count(), 1);

    // The access key presses the button and moves the focus to it.
    w.edit->setFocus();
    QTest::keyClick(w.edit, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(okClicks.count(), 3);
    EXPECT_TRUE(w.ok->hasFocus());

    // Making another button the default clears the old mark.
    w.ok->setDefault(true);
    EXPECT_FALSE(w.cancel->Default());
    w.edit->setFocus();
    // The keypad's Enter is a separate key code in Qt from Key_Return, so it needs its own check.
    QTest::keyClick(w.edit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(okClicks.count(), 4);
    EXPECT_EQ(cancelClicks.count(), 1);
}

TEST(PushButton, KeyEventsCarryKeyCodesAndShiftState)
{
    ButtonWindow w;
    QSignalSpy downs(w.ok, &PushButton::KeyDown);
    QSignalSpy ups(w.ok, &PushButton::KeyUp);
    QSignalSpy focus(w.ok, &PushButton::GotFocus);
    w.ok->SetFocus();
    EXPECT_EQ(focus.count(), 1);

    // The shift state is a sum of bits, 1 for Shift and 2 for Ctrl, so Shift+Ctrl+X expects 3.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int keyCode;
        int shift;
    } cases[] = {
        {Qt::Key_Up, Qt::NoModifier, 38, 0},
        {Qt::Key_Left, Qt::NoModifier, 37, 0},
        {Qt::Key_Down, Qt::ShiftModifier, 40, 1},
        {Qt::Key_Right, Qt::ControlModifier, 39, 2},
        {Qt::Key_F1, Qt::NoModifier, 112, 0},
        {Qt::Key_X, Qt::ShiftModifier | Qt::ControlModifier, 88, 3},
        {Qt::Key_Escape, Qt::NoModifier, 27, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key code " << c.keyCode << ", shift state " << c.shift);
        downs.clear();
        ups.clear();
        QTest::keyClick(w.ok, c.key, c.modifiers);
        // QTest presses the modifier keys first (Shift 16, Ctrl 17), as a keyboard does.
        ASSERT_FALSE(downs.isEmpty());
        // The last key down is the key itself, as the modifiers go down before it. For
        // Shift+Ctrl+X, 88 follows the two modifier codes.
        EXPECT_EQ(downs.last()[0].toInt(), c.keyCode);
        EXPECT_EQ(downs.last()[1].toInt(), c.shift);
        ASSERT_FALSE(ups.isEmpty());
        // Keys come up in the opposite order, the modifiers after the key, so here the first entry
        // is the one to check.
        EXPECT_EQ(ups.first()[0].toInt(), c.keyCode);
    }
}

TEST(PushButton, Pictures)
{
    QWidget window;
    // A fixed window size and explicit geometry keep the button at 73 by 25, so its picture does
    // not depend on a layout or on the text's width.
    window.setFixedSize(90, 36);
    auto* button = new PushButton(QStringLiteral("&Play"), &window);
    button->setGeometry(8, 5, 73, 25);
    button->setBackColor(0x00C8A080); // a theme blue
    window.show();

    testsupport::expectMatchesReference(button, QStringLiteral("tests/widgets"), QStringLiteral("pushbutton-normal"));
    // The states build on each other: the default mark set here is still on for the pressed and
    // disabled pictures, so reordering the steps would change what those show.
    button->setDefault(true);
    testsupport::expectMatchesReference(button, QStringLiteral("tests/widgets"), QStringLiteral("pushbutton-default"));
    QTest::mousePress(button, Qt::LeftButton);
    testsupport::expectMatchesReference(button, QStringLiteral("tests/widgets"), QStringLiteral("pushbutton-pressed"));
    // Released before disabling, so that the last picture shows a disabled button that is not also
    // held down.
    QTest::mouseRelease(button, Qt::LeftButton);
    button->setEnabled(false);
    testsupport::expectMatchesReference(button, QStringLiteral("tests/widgets"), QStringLiteral("pushbutton-disabled"));
}

} // namespace
