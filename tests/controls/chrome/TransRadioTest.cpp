/*
 * Checks the option button TransRadio inside real windows: how focus, mouse presses, arrow keys
 * and assigned values choose one option of a group, and how the control lays itself out, paints
 * and saves its properties. A press or an arrow key moves the focus, and the arriving focus sets
 * Value unless the after-activation timer runs or a capture is in progress. The capture counter is
 * shared between controls, so a test that raises it lowers it again. Tests that rely on focus
 * first wait for an active window and for the timers to end, because focus arriving earlier
 * selects nothing.
 */
#include <QApplication>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "ChromeTestSupport.h"
#include "ReferenceImage.h"
#include "controls/chrome/RadioButton.h"
#include "controls/chrome/TransRadio.h"
#include "controls/chrome/TransparentModule.h"
#include "widgets/ControlArray.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

using namespace Qt::StringLiterals;

namespace {

// Lets a test start the control's after-activation timer as the host's activation does.
struct ProbeRadio : TransRadio {
    using TransparentControl::Timer1;
    using TransRadio::TransRadio;
};

// A window with the array playOption(0..2) in the frame "Frame1" (tab indexes 0 to 2), a push
// button in the same frame, and outside it a standard option button, an option of another frame
// and a button on the window.
struct OptionWindow : ::testing::Test {
    // Declared before the widgets below because their initialisers take its address. It is their
    // Qt parent, directly or through a frame, so it deletes them and the raw pointers here own
    // nothing.
    QWidget window;
    QWidget* frame = new QWidget(&window);
    std::vector<ProbeRadio*> play;
    PushButton* frameButton = nullptr;
    QWidget* otherFrame = new QWidget(&window);
    ProbeRadio* sleepOption = nullptr;
    PushButton* windowButton = nullptr;
    // Collects the Click signals of the play array in order of arrival. The option in the other
    // frame is not connected, so its clicks would not show up here.
    QStringList events;

    void SetUp() override
    {
        window.setObjectName(u"frmAlarm"_s);
        window.resize(400, 200);
        frame->setObjectName(u"Frame1"_s);
        frame->setGeometry(0, 0, 200, 120);
        for (int i = 0; i < 3; ++i) {
            auto* option = new ProbeRadio(frame);
            option->setObjectName(u"playOption"_s);
            controls::SetArrayIndex(option, i);
            // Twips at 15 to the pixel: the options start at x 10 and y 10, 34 and 58, each 160
            // pixels wide and 17 high. The mouse positions used in the tests depend on this.
            controls::MoveTwips(option, 150, 150 + 360 * i, 2400, 255);
            option->setCaption(u"Option %1"_s.arg(i));
            QObject::connect(option, &TransRadio::Click, option, [this, i] { events << u"Click(%1)"_s.arg(i); });
            play.push_back(option);
        }
        frameButton = new PushButton(u"Test"_s, frame);
        frameButton->move(150, 10);
        otherFrame->setObjectName(u"Frame2"_s);
        otherFrame->setGeometry(200, 0, 200, 120);
        sleepOption = new ProbeRadio(otherFrame);
        sleepOption->setObjectName(u"sleepOption"_s);
        controls::MoveTwips(sleepOption, 150, 150, 2400, 255);
        windowButton = new PushButton(u"OK"_s, &window);
        windowButton->move(10, 150);
    }

    // Call it through ASSERT_NO_FATAL_FAILURE: an ASSERT that fails in here leaves just this
    // helper, and the test would carry on with an inactive window or a running timer, where focus
    // does not select.
    void activate()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The after-activation timers run out; the initial focus step has run by then.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !play[0]->Timer1()->isActive() && !sleepOption->Timer1()->isActive(); }, 5000));
        // Runs the event loop a little longer, so that events queued by the ending timers are
        // handled before the test starts to move the focus.
        QTest::qWait(20);
    }

    std::vector<bool> values() const
    {
        std::vector<bool> v;
        for (const TransRadio* o : play)
            v.push_back(o->Value());
        return v;
    }

    // Read next to values(), because the two can differ: clearing the selected option leaves its
    // tab stop set, so that the group stays reachable by Tab.
    std::vector<bool> tabStops() const
    {
        std::vector<bool> v;
        for (const TransRadio* o : play)
            v.push_back(o->TabStop());
        return v;
    }
};

TEST_F(OptionWindow, APressSelectsThroughTheFocusAndValueClearsTheGroupSilently)
{
    ASSERT_NO_FATAL_FAILURE(activate());
    EXPECT_EQ(TransparentControl::TabIndexOf(play[2]), 2);

    events.clear();
    // The point lies on the round button, which is 13 pixels square. The press goes to the child
    // widget, yet it has to move the focus to the option and select it there, with a single Click
    // as the result.
    QTest::mouseClick(play[2]->RadioButton1(), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(values(), (std::vector<bool> {false, false, true}));
    EXPECT_EQ(tabStops(), (std::vector<bool> {false, false, true}));
    EXPECT_EQ(events, QStringList {u"Click(2)"_s});

    // A click on the option that has the focus already changes nothing but raises Click.
    events.clear();
    // Sent to the option itself at x 40, which is 600 twips and so right of the caption's start at
    // 270. No focus arrives this time, so Click has to come from the press and release alone.
    QTest::mouseClick(play[2], Qt::LeftButton, {}, QPoint(40, 6));
    EXPECT_EQ(values(), (std::vector<bool> {false, false, true}));
    EXPECT_EQ(events, QStringList {u"Click(2)"_s});

    events.clear();
    // An assignment goes past focus and mouse: it clears the rest of the group and moves the tab
    // stop along with the selection.
    play[0]->setValue(true);
    EXPECT_EQ(values(), (std::vector<bool> {true, false, false}));
    EXPECT_EQ(tabStops(), (std::vector<bool> {true, false, false}));
    EXPECT_TRUE(events.isEmpty()) << "assigning Value raises no Click";

    // False clears only this option and leaves its tab stop: the group has no selection.
    play[0]->setValue(false);
    EXPECT_EQ(values(), (std::vector<bool> {false, false, false}));
    EXPECT_EQ(tabStops(), (std::vector<bool> {true, false, false}));
}

// The press that activates the window comes while the focus it brings selects nothing; the
// option is still the chosen one when its Click is handled, whether the press was on the round
// button or on the caption. Other buttons and a capture select nothing.
TEST_F(OptionWindow, APressJustAfterActivationSelectsBeforeClick)
{
    ASSERT_NO_FATAL_FAILURE(activate());
    // The expected outcome of a press on element 2 while its after-activation timer runs. The
    // first two cases select although the arriving focus is ignored, so there the press itself has
    // to do the selecting.
    struct Case {
        const char* name;
        bool onButton;
        Qt::MouseButton button;
        bool capturing;
        bool selects;
    };
    for (const Case c : {Case {"the round button", true, Qt::LeftButton, false, true},
             Case {"the caption", false, Qt::LeftButton, false, true},
             Case {"the right button", false, Qt::RightButton, false, false},
             Case {"during a capture", false, Qt::LeftButton, true, false}}) {
        SCOPED_TRACE(c.name);
        // Gives each case the same start, element 0 selected and the focus elsewhere. The expected
        // values follow from it: {false, false, true} when the press selects, {true, false, false}
        // when it does not.
        play[0]->setValue(true);
        windowButton->setFocus();
        // Empty means that no Click arrived, which a plain bool could not tell from a Click that
        // found the option unselected.
        std::optional<bool> valueAtClick;
        // The handler refers to a variable of this loop pass, so it has to be disconnected before
        // the pass ends. Otherwise the next case's Click would write through a dangling reference.
        const QMetaObject::Connection seen
            = QObject::connect(play[2], &TransRadio::Click, [&] { valueAtClick = play[2]->Value(); });
        play[2]->Timer1()->start();
        // The counter is raised just around the click and lowered by the same amount. A missing
        // decrement would make focus select nothing in the later cases and tests.
        TransparentModule::CaptureInProgress += c.capturing ? 1 : 0;
        QWidget* target = c.onButton ? static_cast<QWidget*>(play[2]->RadioButton1()) : play[2];
        QTest::mouseClick(target, c.button, {}, c.onButton ? QPoint(6, 6) : QPoint(40, 6));
        TransparentModule::CaptureInProgress -= c.capturing ? 1 : 0;
        play[2]->Timer1()->stop();
        QObject::disconnect(seen);
        EXPECT_EQ(values(), (std::vector<bool> {!c.selects, false, c.selects}));
        // Only the left button is required to raise Click. During a capture it must still arrive,
        // but with the option unselected, so the value seen by the handler is compared with
        // c.selects and not with true.
        if (c.button == Qt::LeftButton) {
            ASSERT_TRUE(valueAtClick.has_value());
            EXPECT_EQ(*valueAtClick, c.selects) << "the option is chosen when Click is handled";
        }
    }
}

TEST_F(OptionWindow, TheGroupIsTheContainersNameWithStandardButtonsIncluded)
{
    // A second frame of the same name, and a standard option button in it; the other frame's
    // option stays untouched.
    auto* twin = new QWidget(&window);
    // The twin has the same object name as the fixture's frame but is a different widget. Clearing
    // the button inside it shows that the group goes by the name of the container and not by its
    // identity.
    twin->setObjectName(u"Frame1"_s);
    auto* standard = new QRadioButton(u"standard"_s, twin);
    standard->setChecked(true);
    // Selected before play[1] and in a container with another name, so it must survive. The
    // standard button added next to it has to stay checked for the same reason.
    sleepOption->setValue(true);
    auto* stranger = new QRadioButton(u"elsewhere"_s, otherFrame);
    stranger->setChecked(true);

    play[1]->setValue(true);
    EXPECT_FALSE(standard->isChecked());
    // Losing the selection also takes the standard button out of the Tab chain, as it does for the
    // group's own options. A mouse click can still focus it.
    EXPECT_EQ(standard->focusPolicy(), Qt::ClickFocus) << "no tab stop";
    EXPECT_TRUE(stranger->isChecked());
    EXPECT_TRUE(sleepOption->Value());
    EXPECT_EQ(values(), (std::vector<bool> {false, true, false}));

    // The option control never reacts to the standard button being selected.
    standard->setChecked(true);
    // Clearing works in one direction: assigning Value on the option unchecks the standard button,
    // while checking the standard button leaves the option selected, so both are on at this point.
    EXPECT_TRUE(play[1]->Value());
}

TEST_F(OptionWindow, FocusSelectsExceptAfterActivationAndDuringACapture)
{
    ASSERT_NO_FATAL_FAILURE(activate());
    windowButton->setFocus();

    // Selection and focus frame are separate effects of an arriving focus. A running timer holds
    // back the selection but still lets the frame appear, while a capture holds back both.
    struct Case {
        const char* name;
        bool timerRunning;
        bool capturing;
        bool selects;
        bool frame;
    };
    for (const Case c : {Case {"after activation", true, false, false, true},
             Case {"during a capture", false, true, false, false}, Case {"otherwise", false, false, true, true}}) {
        SCOPED_TRACE(c.name);
        play[1]->setValue(false);
        // The focus has to leave before the picture is taken, or the frame from the previous case
        // would be part of the plain image and the comparison below would mean nothing.
        windowButton->setFocus();
        const QImage plain = play[1]->grab().toImage();
        if (c.timerRunning)
            play[1]->Timer1()->start();
        TransparentModule::CaptureInProgress += c.capturing ? 1 : 0;
        // Timer and counter matter at the moment the focus arrives, so both are set before this
        // line and reset right after it, ahead of the checks.
        play[1]->setFocus();
        TransparentModule::CaptureInProgress -= c.capturing ? 1 : 0;
        play[1]->Timer1()->stop();
        // The focus itself is accepted in all three cases. What varies is what the control does
        // with it.
        ASSERT_TRUE(play[1]->hasFocus());
        EXPECT_EQ(play[1]->Value(), c.selects);
        EXPECT_EQ(play[1]->grab().toImage() != plain, c.frame) << "the focus frame";
    }

    // Leaving clears the frame.
    play[1]->setValue(false);
    windowButton->setFocus();
    const QImage plain = play[1]->grab().toImage();
    play[1]->setFocus();
    // The arriving focus has selected the option, so Value is cleared again. Without this the
    // final picture would differ from the plain one by the selected button, even with the frame
    // gone.
    play[1]->setValue(false);
    windowButton->setFocus();
    EXPECT_EQ(play[1]->grab().toImage(), plain);
}

TEST_F(OptionWindow, ANestedRefreshEndingFirstKeepsFocusArrivalsIgnored)
{
    ASSERT_NO_FATAL_FAILURE(activate());
    windowButton->setFocus();
    play[1]->setValue(false);
    play[2]->setValue(false);
    bool ranNested = false;
    // Starts as true so that the expectation below passes only if the nested code has really read
    // an unselected option.
    bool selectedDuringOuter = true;
    // While the outer refresh waits for the host to repaint, another control refreshes and ends
    // first; the focus then arrives on an option before the outer refresh has ended.
    QTimer::singleShot(0, play[1], [&] {
        ranNested = true;
        play[1]->Refresh();
        play[2]->setFocus();
        selectedDuringOuter = play[2]->Value();
    });
    play[0]->Refresh();
    ASSERT_TRUE(ranNested);
    EXPECT_FALSE(selectedDuringOuter) << "the inner refresh ending must not end the outer capture";
    // The captures are counted, not flagged: the inner refresh must give back its own share alone,
    // leaving the count above zero when the focus arrives, and the outer one brings it back to
    // zero.
    EXPECT_EQ(TransparentModule::CaptureInProgress, 0);
    EXPECT_FALSE(play[2]->Value());
}

TEST_F(OptionWindow, ArrowKeysWalkTheContainerInTabOrderAndSelect)
{
    ASSERT_NO_FATAL_FAILURE(activate());
    play[0]->setFocus();
    ASSERT_TRUE(play[0]->Value());

    struct Step {
        Qt::Key key;
        QWidget* expected;
        const char* name;
    };
    // Tab order in the frame: playOption(0), (1), (2), the frame's button; the window's button and
    // the other frame are never reached.
    const std::vector<Step> steps = {
        {Qt::Key_Down, play[1], "Down to element 1"},
        {Qt::Key_Right, play[2], "Right to element 2"},
        {Qt::Key_Right, frameButton, "Right to the frame's button"},
        {Qt::Key_Up, play[2], "Up from the button is not the option's key"},
    };
    QStringList keys;
    // Listens to element 1 alone. The Down key is pressed on element 0 and must not show up here,
    // so the list holds just the 39 of the Right key, which is raised on element 1 although the
    // focus has already moved on to element 2.
    QObject::connect(play[1], &TransRadio::KeyDown, play[1], [&](int k, int) { keys << QString::number(k); });
    QTest::keyClick(play[0], steps[0].key);
    EXPECT_EQ(QApplication::focusWidget(), steps[0].expected) << steps[0].name;
    EXPECT_EQ(values(), (std::vector<bool> {false, true, false}));
    QTest::keyClick(play[1], steps[1].key);
    EXPECT_EQ(QApplication::focusWidget(), steps[1].expected) << steps[1].name;
    EXPECT_EQ(keys, QStringList {u"39"_s}) << "KeyDown follows the walk";
    QTest::keyClick(play[2], steps[2].key);
    EXPECT_EQ(QApplication::focusWidget(), steps[2].expected) << steps[2].name;
    EXPECT_TRUE(play[2]->Value()) << "the button's focus changes no option";

    // Left from the first element wraps to the last control of the frame.
    play[0]->setFocus();
    // Element 0 has the lowest tab index of the frame, so stepping back from it leads to the
    // highest, the push button. The window's own button is not considered.
    QTest::keyClick(play[0], Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), frameButton);

    // A hidden or disabled target keeps the focus where it was.
    play[2]->setFocus();
    frameButton->hide();
    // The walk chooses its target first and then tries to focus it. It does not look further when
    // the target is hidden, or the focus would have wrapped to element 0 here.
    QTest::keyClick(play[2], Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), play[2]) << "the hidden button";
    frameButton->setFocusPolicy(Qt::NoFocus); // no longer a candidate
    // With the button out of the candidates the next target is element 0. Disabling that gives the
    // same result as hiding: the focus stays on element 2 and does not skip ahead to element 1.
    play[0]->setEnabled(false);
    QTest::keyClick(play[2], Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), play[2]) << "the disabled element 0";
    play[0]->setEnabled(true);
    QTest::keyClick(play[2], Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), play[0]) << "wraps to the smallest tab index";
    EXPECT_TRUE(play[0]->Value());
}

TEST(TransRadio, TheInitialFocusFollowsTheTabIndexRules)
{
    // The option takes the initial focus when its group has no selection and no tab stop comes
    // before it. The four cases vary the position, the control in front and the selection.
    struct Case {
        const char* name;
        bool firstIsOption; // the option is tab index 0
        bool earlierTabStop; // otherwise: whether the control before it is a tab stop
        bool groupSelected;
        bool takesFocus;
    };
    const Case cases[] = {
        {"index 0, group without selection", true, false, false, true},
        {"index 0, group with a selection", true, false, true, false},
        {"index 1 behind a tab stop", false, true, false, false},
        {"index 1 behind no tab stop", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs new controls, because the initial focus step happens once in a control's
        // life and could not be repeated on the same option.
        QWidget window;
        window.resize(300, 120);
        // Tab indexes follow the order of creation, so this button takes index 0 and pushes the
        // option to index 1.
        if (!c.firstIsOption) {
            auto* before = new PushButton(u"before"_s, &window);
            before->setTabStop(c.earlierTabStop);
        }
        auto* option = new ProbeRadio(&window);
        option->setObjectName(u"opt"_s);
        controls::MoveTwips(option, 150, 900, 2400, 255);
        auto* other = new ProbeRadio(&window);
        other->setObjectName(u"opt2"_s);
        controls::MoveTwips(other, 150, 1300, 2400, 255);
        other->setTabStop(false);
        // The selection sits on the second option of the same container and is set before the
        // window is shown, so it is already in place when the initial focus step looks at the
        // group.
        if (c.groupSelected)
            other->setValue(true);
        auto* last = new PushButton(u"last"_s, &window);
        last->move(200, 10);
        // The first short wait lets the activation start the timers, since a timer that has not
        // started yet also reads as inactive. The last wait leaves room for the focus step that
        // follows the timers. Its ASSERTs leave only the lambda, hence the wrapper around the
        // calls.
        const auto settle = [&] {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            QTest::qWait(20);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !option->Timer1()->isActive() && !other->Timer1()->isActive(); }, 5000));
            QTest::qWait(100);
        };
        window.show();
        window.activateWindow();
        ASSERT_NO_FATAL_FAILURE(settle());
        EXPECT_EQ(option->Value(), c.takesFocus) << "taking the focus selects";
        if (c.takesFocus) {
            EXPECT_TRUE(option->hasFocus());
        }
        EXPECT_EQ(other->Value(), c.groupSelected);

        // Once in the control's life: a later activation selects nothing.
        option->setValue(false);
        last->setFocus();
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        window.activateWindow();
        ASSERT_NO_FATAL_FAILURE(settle());
        EXPECT_FALSE(option->Value());
        EXPECT_EQ(QApplication::focusWidget(), last);
    }
}

// The pixels of `image` in exactly `colour`.
QList<QPoint> pixelsOf(const QImage& image, const QColor& colour)
{
    QList<QPoint> found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour)
                found << QPoint(x, y);
        }
    }
    return found;
}

TEST(TransRadio, ADisabledCaptionIsEngravedAndEnablingRestoresForeColor)
{
    QWidget window;
    window.resize(200, 40);
    auto* option = new TransRadio(&window);
    controls::MoveTwips(option, 0, 0, 2400, 300);
    QFont font = option->Font();
    // Without antialiasing each text pixel has exactly the text colour. Smoothed edges would give
    // mixed colours, which pixelsOf does not match.
    font.setStyleStrategy(QFont::NoAntialias);
    option->setFont(font);
    // Colours have red in the low byte: this one is red 0x20, green 0x20, blue 0x60, and 0x0000FF
    // below is pure red. The dark background differs from grey, white and red, so the pixel counts
    // see text and button alone.
    option->setBackColor(0x00602020u);
    option->setCaption(u"Sleep & wake"_s);
    window.show();

    const QColor grey(0x8A, 0x8A, 0x8A);
    const QColor white(0xFF, 0xFF, 0xFF);
    const QColor red(0xFF, 0, 0);
    option->setEnabled(false);
    option->setForeColor(0x0000FFu); // stored, not shown while disabled
    option->setCaption(u"Sleep & wake!"_s);
    QImage image = option->grab().toImage();
    // The caption rectangle is in twips and the image in pixels. Cropping to it leaves out the
    // round button, which has white pixels of its own.
    const QRect caption = platform::ui::TwipsToPixels(option->CaptionRect().toRect());
    const QList<QPoint> greyPixels = pixelsOf(image.copy(caption), grey);
    // Makes sure that there is text to examine. With no grey pixels the loop below would run zero
    // times and prove nothing about the engraving.
    ASSERT_GT(greyPixels.size(), 20);
    EXPECT_TRUE(pixelsOf(image, red).isEmpty());
    // Every grey text pixel has white or grey text one pixel to the right and below, and the
    // white copy peeks out somewhere.
    int whiteBelowRight = 0;
    for (const QPoint p : greyPixels) {
        // The white copy of the last letter's right edge lies past the caption's measured width.
        if (!image.copy(caption).rect().contains(p + QPoint(1, 1)))
            continue;
        const QColor c = image.copy(caption).pixelColor(p + QPoint(1, 1));
        // The white copy lies one pixel right and down, with the grey copy on top. The pixel
        // diagonal to a grey one is therefore white, or grey where the letter covers it.
        EXPECT_TRUE(c == white || c == grey) << p.x() << "," << p.y();
        whiteBelowRight += c == white ? 1 : 0;
    }
    EXPECT_GT(whiteBelowRight, 10);

    option->setEnabled(true);
    image = option->grab().toImage();
    EXPECT_GT(pixelsOf(image, red).size(), 20) << "ForeColor shows again";
    EXPECT_TRUE(pixelsOf(image, grey).isEmpty());
    // The button is 195 twips, or 13 pixels, square, so more than 169 white pixels would mean that
    // some of the engraving is left.
    EXPECT_TRUE(pixelsOf(image, white).size() <= 13 * 13) << "only the button has white";
}

TEST(TransRadio, LayoutFollowsHeightAndAlignment)
{
    QWidget window;
    auto* option = new TransRadio(&window);
    controls::MoveTwips(option, 0, 0, 2400, 255);
    const double captionHeight = option->CaptionRect().height();
    ASSERT_DOUBLE_EQ(captionHeight, QFontMetrics(option->font()).height() * 15.0);
    // The button is centred in the height: (255 - 195) / 2 = 30 twips, which is 2 pixels for the
    // child widget. For a line of 195 twips the caption would come to (255 - 195) / 2 - 15 = 15
    // and is raised to 30.
    EXPECT_EQ(option->ButtonRect(), QRectF(0, 30, 195, 195));
    EXPECT_EQ(option->CaptionRect().topLeft(), QPointF(270, 30)) << "(255 - the line) / 2 - 15, at least 30";
    EXPECT_EQ(option->RadioButton1()->pos(), QPoint(0, 2));

    controls::SetHeightTwips(option, 600);
    EXPECT_EQ(option->ButtonRect().top(), (600 - 195) / 2.0);
    EXPECT_EQ(option->CaptionRect().top(), std::nearbyint((600 - captionHeight) / 2 - 15))
        << "(600 - the line) / 2 - 15 rounded";

    controls::SetHeightTwips(option, 90);
    EXPECT_EQ(controls::HeightTwips(option), 195.0) << "never lower than the button";
    EXPECT_EQ(option->CaptionRect().top(), 30);
    // The lower limit of 30 does not apply once the text line is higher than the control. The
    // caption then starts at 0, so that as much of it as possible stays visible.
    option->setFontSize(20);
    EXPECT_EQ(option->CaptionRect().top(), 0) << "a caption taller than the control sits at the top";

    // Alignment 1: the button at the right edge, the caption at 30; a later width leaves them.
    option->setFontSize(8);
    controls::SetHeightTwips(option, 255);
    option->setAlignment(1);
    EXPECT_EQ(option->ButtonRect().left(), 2400 - 195);
    EXPECT_EQ(option->CaptionRect().left(), 30);
    // The position is worked out when Alignment is assigned, from the width at that time. The
    // button therefore stays at 2400 - 195 = 2205 and does not move to 3000 - 195 = 2805.
    controls::SetWidthTwips(option, 3000);
    EXPECT_EQ(option->ButtonRect().left(), 2400 - 195);
    option->setAlignment(0);
    EXPECT_EQ(option->ButtonRect().left(), 0);
    EXPECT_EQ(option->CaptionRect().left(), 270);
}

TEST(TransRadio, SavedPropertiesKeepTheirNamesDefaultsAndFont)
{
    QWidget host;
    auto* option = new TransRadio(&host);
    option->setObjectName(u"playOption"_s);
    const QFont uiFont = option->Font();
    // An empty bag stands for a control saved with nothing but defaults. The object name has to be
    // set before this call, since the caption falls back to it.
    option->ReadProperties({});
    EXPECT_EQ(option->Caption(), u"playOption"_s) << "the caption defaults to the control's name";
    EXPECT_EQ(option->Font(), uiFont) << "no FontSize or FontName keeps the UI font";
    EXPECT_EQ(option->BackColor(), TransRadio::kDefaultBackColor);
    EXPECT_EQ(option->ForeColor(), TransRadio::kDefaultForeColor);
    EXPECT_EQ(option->Appearance(), 1);
    EXPECT_EQ(option->RadioButton1()->Appearance(), 1);
    QVariantMap bag;
    option->WriteProperties(bag);
    // Values equal to their defaults are left out when saving. The font name and size are written
    // even though nothing was changed.
    EXPECT_EQ(QStringList(bag.keys()), (QStringList {u"FontName"_s, u"FontSize"_s}));

    QSignalSpy clicks(option, &TransRadio::Click);
    // Mixes the case of the names to show that they are matched regardless of it. A size of 0 and
    // an unknown face are ignored, which leaves the UI font, and loading a true Value selects the
    // option without a Click.
    option->ReadProperties({{u"VALUE"_s, true}, {u"caption"_s, u"Stop"_s}, {u"Appearance"_s, 0}, {u"Alignment"_s, 1},
        {u"FontSize"_s, 0}, {u"FontName"_s, u"No Such Face 12345"_s}});
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_TRUE(option->Value());
    EXPECT_EQ(option->RadioButton1()->Appearance(), 0);
    EXPECT_EQ(option->Font(), uiFont);
    // WriteProperties adds to the map it is given, so the map is emptied first. The names come
    // back in their regular spelling, whatever the case they were loaded with.
    bag.clear();
    option->WriteProperties(bag);
    EXPECT_EQ(bag.value(u"Value"_s).toBool(), true);
    EXPECT_EQ(bag.value(u"Caption"_s).toString(), u"Stop"_s);
    EXPECT_EQ(bag.value(u"Appearance"_s).toInt(), 0);
    EXPECT_EQ(bag.value(u"Alignment"_s).toInt(), 1);
}

TEST(TransRadio, LooksInItsStates)
{
    // Three options on a striped themed background: plain, disabled (selected), focused and
    // selected with Alignment 1.
    QWidget window;
    QImage pattern(16, 16, QImage::Format_RGB32);
    pattern.fill(QColor(40, 70, 120));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Diagonal stripes that repeat every 8 pixels: sums 0 to 2 are light, 3 to 7 dark. The
            // 16-pixel tile holds two full periods and joins without a seam, so a control that
            // shows the background at a wrong offset breaks the lines.
            if ((x + y) % 8 < 3)
                pattern.setPixelColor(x, y, QColor(70, 110, 170));
        }
    }
    QPalette palette = window.palette();
    palette.setBrush(QPalette::Window, QBrush(pattern));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(200, 90);
    auto* first = new PushButton(u"x"_s, &window);
    first->move(-50, -50);
    std::vector<TransRadio*> options;
    for (int i = 0; i < 3; ++i) {
        auto* o = new TransRadio(&window);
        o->setObjectName(u"playOption"_s);
        controls::SetArrayIndex(o, i);
        controls::MoveTwips(o, 150, 150 + 360 * i, 2400, 255);
        o->setForeColor(0xFFFFFFu);
        options.push_back(o);
    }
    options[0]->setCaption(u"Play a song"_s);
    options[1]->setCaption(u"Play a playlist"_s);
    options[2]->setCaption(u"Play a CD"_s);
    options[1]->setEnabled(false);
    options[2]->setAlignment(1);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::qWait(300);
    // Taken again after the window has settled, so that the options show the background as it is
    // now painted. It has to end before the focus moves, because focus arriving during a refresh
    // neither selects nor draws the frame.
    for (TransRadio* o : options)
        o->Refresh();
    // Parking the focus here first makes sure that it really arrives on the third option. Had that
    // one held the focus already, setFocus would do nothing and the option would stay unselected.
    first->setFocus();
    options[2]->setFocus();
    ASSERT_TRUE(options[2]->Value());
    // The disabled one shows its selected picture too (set on the button alone, past the group).
    options[1]->RadioButton1()->setValue(true);
    testsupport::expectMatchesReference(&window, u"tests/controls/chrome"_s, u"radio-window"_s, 16, 8);
}

} // namespace
