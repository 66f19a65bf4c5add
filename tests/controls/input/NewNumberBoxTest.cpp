/*
 * Exercises a number box and the spin buttons that can drive it, using real key, mouse and
 * clipboard events in an active window. Keys go to the text box inside the number box, and the
 * results are read both as shown text and as Value. What is typed depends on the mask and on
 * whether it is the first key after gaining the focus; leaving the box tidies the text. The spin
 * buttons write their value into the box and read it back, so either side can change the number.
 */
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "TestSupport.h"
#include "controls/input/NewNumberBox.h"
#include "controls/input/NewTextbox.h"
#include "controls/input/UpDown.h"

namespace {

using inputtest::Host;

struct NewNumberBoxTest : ::testing::Test {
    // Host has to stay the first member: box is read from it and txt from box, and members are
    // initialised in the order they are declared.
    Host<NewNumberBox> host;
    NewNumberBox* box = host.box;
    NewTextbox* txt = box->hWnd();

    void year()
    {
        box->setFormat(QStringLiteral("####"));
        box->setPositiveOnly(true);
    }
    // The inner box may report the focus a moment later, and the keys of a test must not be sent
    // before that.
    void focus()
    {
        host.enter();
        ASSERT_TRUE(inputtest::waitFor([&] { return txt->HasFocus(); }));
    }
    void type(const char* keys) { QTest::keyClicks(txt, QString::fromLatin1(keys)); }
    void ctrl(Qt::Key key) { QTest::keyClick(txt, key, Qt::ControlModifier); }
};

TEST_F(NewNumberBoxTest, FirstDigitReplacesAndTheMaskLimitsTyping)
{
    year();
    box->setValue(1999);
    focus();
    EXPECT_EQ(txt->Text(), QStringLiteral("1999"));
    // The first digit after gaining the focus replaces 1999; the following ones are appended. The
    // mask has four places, so the 7 after 2005 is ignored.
    type("2");
    EXPECT_EQ(txt->Text(), QStringLiteral("2"));
    type("005");
    EXPECT_EQ(txt->Text(), QStringLiteral("2005"));
    type("7");
    EXPECT_EQ(txt->Text(), QStringLiteral("2005"));
    host.leave();
    EXPECT_DOUBLE_EQ(box->Value(), 2005);
}

TEST_F(NewNumberBoxTest, PointFirstGoesThroughThePendingClear)
{
    box->setFormat(QStringLiteral("##0.0"));
    // Written to the inner text box directly, so the 5 does not pass through the box's own
    // setValue.
    txt->setText(QStringLiteral("5"));
    focus();
    EXPECT_EQ(txt->Text(), QStringLiteral("5"));
    // The point counts as the first key and clears the 5 like a digit would; otherwise the text
    // would become 5 with a point behind it.
    type(".");
    EXPECT_EQ(txt->Text(), QStringLiteral("."));
}

TEST_F(NewNumberBoxTest, MinusAtAnyCaretPosition)
{
    box->setFormat(QStringLiteral("##0"));
    box->setValue(12);
    focus();
    // After End the next key is added to the 12 instead of replacing it. The minus is accepted
    // there while typing and is only dealt with on leaving.
    QTest::keyClick(txt, Qt::Key_End);
    type("-");
    EXPECT_EQ(txt->Text(), QStringLiteral("12-"));
    host.leave();
    EXPECT_EQ(txt->Text(), QStringLiteral("12")) << "a minus that is not first is dropped";
}

// An empty box stays empty on leaving instead of being filled with a zero, although Value reads 0.
TEST_F(NewNumberBoxTest, EmptyBoxWithoutRangeShowsNothing)
{
    year();
    focus();
    host.leave();
    EXPECT_EQ(txt->Text(), QString());
    EXPECT_DOUBLE_EQ(box->Value(), 0);
}

TEST_F(NewNumberBoxTest, ClipboardKeys)
{
    // Letters are taken out first, so 12ab34 becomes 1234 and fits four places. Two places are too
    // few, and the paste is then refused as a whole: the 7 stays, not a shortened 12.
    const struct {
        const char* name;
        const char* mask;
        const char* clip;
        const char* shown;
    } cases[] = {
        {"letters dropped", "####", "12ab34", "1234"},
        {"too many digits refused", "##", "12ab34", "7"},
        {"fits", "##", "42", "42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->setFormat(QString::fromLatin1(c.mask));
        box->setPositiveOnly(true);
        box->setValue(7);
        focus();
        // Created after the value is set, so it counts the paste alone, which raises no Change.
        QSignalSpy changes(box, &NewNumberBox::Change);
        inputtest::setClipboard(QString::fromLatin1(c.clip));
        ctrl(Qt::Key_V);
        EXPECT_EQ(txt->Text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(changes.count(), 0);
        // Leaving lets the next case start with a newly gained focus.
        host.leave();
    }

    year();
    box->setValue(1984);
    focus();
    QSignalSpy changes(box, &NewNumberBox::Change);
    // Cutting empties the box and brings Value to 0, again without a Change.
    ctrl(Qt::Key_X);
    EXPECT_EQ(txt->Text(), QString());
    EXPECT_EQ(inputtest::clipboard(), QStringLiteral("1984"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_DOUBLE_EQ(box->Value(), 0);
}

TEST_F(NewNumberBoxTest, SettingValueRaisesChangeOnce)
{
    for (const char* mask : {"###,##0.00;(##,###.00)", "####", "##0"}) {
        SCOPED_TRACE(mask);
        box->setFormat(QString::fromLatin1(mask));
        // The spy starts after the mask is set, so only setValue is counted. The last mask has
        // three places, yet 1234 is shown in full: the limit on digits applies to typing, not to
        // values set by code.
        QSignalSpy changes(box, &NewNumberBox::Change);
        box->setValue(1234.5);
        EXPECT_EQ(changes.count(), 1);
    }
    EXPECT_EQ(txt->Text(), QStringLiteral("1234"));
}

TEST_F(NewNumberBoxTest, TypingRaisesChangeForNewNumbers)
{
    year();
    box->setValue(1999);
    focus();
    QSignalSpy changes(box, &NewNumberBox::Change);
    // The 2 replaces 1999 and the 0 makes it 20, so there are two new numbers and two signals.
    type("20");
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(NewNumberBoxTest, LockedOnlyThroughTheBag)
{
    // The lock does not keep the stored value from being shown. Afterwards typing, pasting and
    // cutting leave the text alone, while copying still works.
    box->ReadProperties({{QStringLiteral("Format"), QStringLiteral("####")}, {QStringLiteral("Locked"), true},
        {QStringLiteral("Value"), 1999}});
    EXPECT_TRUE(box->Locked());
    EXPECT_EQ(txt->Text(), QStringLiteral("1999"));
    focus();
    type("2");
    inputtest::setClipboard(QStringLiteral("2020"));
    ctrl(Qt::Key_V);
    ctrl(Qt::Key_X);
    EXPECT_EQ(txt->Text(), QStringLiteral("1999"));
    ctrl(Qt::Key_C);
    EXPECT_EQ(inputtest::clipboard(), QStringLiteral("1999"));

    QVariantMap bag;
    box->WriteProperties(bag);
    EXPECT_EQ(bag.value(QStringLiteral("Locked")), true);
    EXPECT_EQ(bag.value(QStringLiteral("Format")), QStringLiteral("####"));
}

TEST_F(NewNumberBoxTest, BoxDestroyedWhileFocusExitLetsEventsRun)
{
    focus();
    // Queued before leaving, so it runs when the loss of focus lets events through. exchange
    // clears the member before the deletion, and a null box right after leave proves that it
    // happened inside that call. host.box is stale from then on.
    QMetaObject::invokeMethod(
        qApp, [this] { delete std::exchange(box, nullptr); }, Qt::QueuedConnection);
    host.leave();
    EXPECT_EQ(box, nullptr);
    EXPECT_TRUE(host.other->hasFocus());
}

TEST_F(NewNumberBoxTest, InnerBoxRightAlignsWhileUnfocused)
{
    year();
    box->setValue(1999);
    EXPECT_TRUE(txt->RightOnLostFocus());
    EXPECT_TRUE(txt->Text() == QStringLiteral("1999"));
    EXPECT_GT(txt->LabelLeft(), 15) << "a value set while unfocused rests at the right";
}

// The spin buttons beside a number box.
struct UpDownTest : ::testing::Test {
    Host<NewNumberBox> host;
    // Owned by the host's window, which must therefore be created first.
    UpDown* spin = new UpDown(host.window.get());

    UpDownTest()
    {
        host.box->setFormat(QStringLiteral("##0"));
        host.box->setPositiveOnly(true);
        spin->setMin(1);
        spin->setMax(30);
        spin->setBuddy(host.box);
        spin->setGeometry(140, 10, 17, 19);
        spin->show();
    }
};

TEST_F(UpDownTest, StepsWithinTheRangeAndWritesTheBuddy)
{
    QSignalSpy changes(spin, &UpDown::Change);
    QSignalSpy ups(spin, &UpDown::UpClick);
    spin->setValue(10);
    EXPECT_EQ(host.box->hWnd()->Text(), QStringLiteral("10"));
    EXPECT_EQ(changes.count(), 1);
    // 99 is brought down to Max. A click on the upper button there still raises UpClick although
    // the value cannot rise.
    spin->setValue(99);
    EXPECT_EQ(spin->Value(), 30);
    QTest::mouseClick(spin->upButton(), Qt::LeftButton);
    EXPECT_EQ(spin->Value(), 30) << "stops at Max";
    EXPECT_EQ(ups.count(), 1);
    QTest::mouseClick(spin->downButton(), Qt::LeftButton);
    EXPECT_EQ(host.box->hWnd()->Text(), QStringLiteral("29"));

    // Typed into the box, then spun: from the typed number.
    host.box->setValue(5);
    EXPECT_EQ(spin->Value(), 5) << "the spin buttons read what the box shows";
    // The step starts from the 5 now in the box, not from the 29 reached by the last click.
    QTest::mouseClick(spin->upButton(), Qt::LeftButton);
    EXPECT_EQ(spin->Value(), 6);
}

TEST_F(UpDownTest, RepeatsWhileHeld)
{
    spin->setValue(1);
    QTest::mousePress(spin->upButton(), Qt::LeftButton);
    // Time for the first delay and five repeats. Only two steps from 1 to 3 are required, which
    // leaves room for late timers.
    QTest::qWait(UpDown::kRepeatDelayMs + 5 * UpDown::kRepeatIntervalMs);
    QTest::mouseRelease(spin->upButton(), Qt::LeftButton);
    EXPECT_GE(spin->Value(), 3);
    EXPECT_EQ(host.box->Value(), spin->Value());
}

} // namespace
