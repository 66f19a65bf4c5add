/*
 * Checks a number entry box through its inner line edit: which keys and pastes it lets in, how it
 * spells the number with and without the focus, and how it applies its range. Tests usually enter
 * the box through the host, type or paste, then leave it, since leaving is what formats and clamps
 * the typed text. Text is compared in its shown spelling and the number through Value, because the
 * two differ once grouping commas appear. Signal spies count changes of the number, and saved
 * properties are loaded and written back.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "TestSupport.h"
#include "controls/input/NumberBox.h"
#include "widgets/TwipsGeometry.h"

namespace {

using inputtest::Host;

// The three members build on one another: host creates the box, and the box hands out its line
// edit. Their order has to stay. Keys go to the line edit, not to the box around it.
struct NumberBoxTest : ::testing::Test {
    Host<NumberBox> host;
    NumberBox* box = host.box;
    QLineEdit* txt = box->hWnd();

    void type(const char* keys) { QTest::keyClicks(txt, QString::fromLatin1(keys)); }
    void ctrl(Qt::Key key, Qt::KeyboardModifiers extra = Qt::NoModifier)
    {
        QTest::keyClick(txt, key, Qt::ControlModifier | extra);
    }
    // The range is switched on last, so the clamp this sets off finds both bounds in place; the
    // empty box then becomes 1.
    void rangeOneToHundred()
    {
        box->setFormat(QStringLiteral("##0"));
        box->setPositiveOnly(true);
        box->setMinValue(1);
        box->setMaxValue(100);
        box->setUseMaxMinValues(true);
    }
};

TEST_F(NumberBoxTest, RangeOnThreePlaceMask)
{
    rangeOneToHundred();
    EXPECT_EQ(txt->text(), QStringLiteral("1")) << "switching the range on clamps the empty value";

    // Leaving the box reads its text as a number and clamps it: empty and 0 are raised to 1, 150
    // is cut to 100, and 42 stays.
    const struct {
        const char* name;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"empty", "", "1"},
        {"zero", "0", "1"},
        {"above", "150", "100"},
        {"inside", "42", "42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.enter();
        EXPECT_EQ(txt->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        ASSERT_EQ(txt->selectedText(), txt->text()) << "focus entry selects the whole text";
        // Entry has selected the whole text, so one Backspace empties the box whatever its length.
        QTest::keyClick(txt, Qt::Key_Backspace);
        type(c.typed);
        host.leave();
        EXPECT_EQ(txt->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(txt->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }

    // A fourth digit is refused unless the whole text is selected.
    host.enter();
    // The last case left 42. End drops the selection made on entry, and two Backspaces then remove
    // the two digits one at a time.
    QTest::keyClick(txt, Qt::Key_End);
    QTest::keyClick(txt, Qt::Key_Backspace);
    QTest::keyClick(txt, Qt::Key_Backspace);
    type("123");
    type("4");
    EXPECT_EQ(txt->text(), QStringLiteral("123"));
    txt->selectAll();
    type("9");
    EXPECT_EQ(txt->text(), QStringLiteral("9"));
}

TEST_F(NumberBoxTest, PasteShowsTheNumberFormattedAndSelected)
{
    // Letters are dropped from the clipboard text, leaving 1234, which is then shown in the
    // default mask.
    inputtest::setClipboard(QStringLiteral("12ab34"));
    host.enter();
    ctrl(Qt::Key_V);
    EXPECT_EQ(txt->text(), QStringLiteral("1,234.00"));
    EXPECT_EQ(txt->selectedText(), txt->text());
    // The cursor at 0 with everything selected means the selection runs from the end back to the
    // start. Value still gives 1234, although a plain reading of the shown text would stop at its
    // comma.
    EXPECT_EQ(txt->cursorPosition(), 0);
    EXPECT_DOUBLE_EQ(box->Value(), 1234);
}

TEST_F(NumberBoxTest, ClipboardKeys)
{
    box->setValue(1234.5);
    host.enter();
    // Setting the cursor drops the selection made on entry, so the copy cannot depend on it. Entry
    // has also taken the grouping comma out, which is why the clipboard holds 1234.50.
    txt->setCursorPosition(2);
    ctrl(Qt::Key_C);
    EXPECT_EQ(inputtest::clipboard(), QStringLiteral("1234.50")) << "the whole text, whatever the caret";

    // Only with Ctrl alone: Ctrl+Shift+V pastes nothing.
    inputtest::setClipboard(QStringLiteral("77"));
    ctrl(Qt::Key_V, Qt::ShiftModifier);
    EXPECT_EQ(txt->text(), QStringLiteral("1234.50"));

    QSignalSpy changes(box, &NumberBox::Change);
    ctrl(Qt::Key_X);
    EXPECT_EQ(txt->text(), QString());
    EXPECT_EQ(inputtest::clipboard(), QStringLiteral("1234.50"));
    EXPECT_EQ(changes.count(), 1);

    // The line edit's own clipboard keys cannot bring unchecked text in.
    inputtest::setClipboard(QStringLiteral("9x9"));
    QTest::keyClick(txt, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(txt->text(), QString());
}

TEST_F(NumberBoxTest, PasteThatDoesNotFitIsRefused)
{
    box->setFormat(QStringLiteral("##0"));
    box->setValue(5);
    host.enter();
    // Four digits do not fit the three places of ##0, so the 5 stays. In 123.9 the whole part has
    // three digits and fits; the fraction does not count and is cut off, not rounded to 124.
    inputtest::setClipboard(QStringLiteral("1234"));
    ctrl(Qt::Key_V);
    EXPECT_EQ(txt->text(), QStringLiteral("5"));
    inputtest::setClipboard(QStringLiteral("123.9"));
    ctrl(Qt::Key_V);
    EXPECT_EQ(txt->text(), QStringLiteral("123"));
}

TEST_F(NumberBoxTest, LockedRefusesTypingCutAndPasteButCopies)
{
    // The value is loaded together with the lock, so the lock does not keep a saved number from
    // being shown.
    box->ReadProperties({{QStringLiteral("Locked"), true}, {QStringLiteral("Value"), 42}});
    EXPECT_EQ(txt->text(), QStringLiteral("42.00"));
    host.enter();
    EXPECT_EQ(txt->text(), QStringLiteral("42.00")) << "focus changes leave a locked box alone";
    type("7");
    inputtest::setClipboard(QStringLiteral("99"));
    ctrl(Qt::Key_V);
    EXPECT_EQ(txt->text(), QStringLiteral("42.00"));
    ctrl(Qt::Key_X);
    EXPECT_EQ(txt->text(), QStringLiteral("42.00"));
    ctrl(Qt::Key_C);
    EXPECT_EQ(inputtest::clipboard(), QStringLiteral("42.00"));
}

TEST_F(NumberBoxTest, KeyFilter)
{
    // A point needs a place in the mask and may occur once, unless the key replaces the whole
    // selection. A minus goes in at caret 0 alone, and not with PositiveOnly.
    const struct {
        const char* name;
        const char* format;
        bool positiveOnly;
        const char* before; // typed after entering an empty box
        int caret; // -1: select all first
        const char* key;
        const char* after;
    } cases[] = {
        {"point without one in the mask", "##0", false, "1", 1, ".", "1"},
        {"first point", "###.00", false, "1", 1, ".", "1."},
        {"second point", "###.00", false, "1.5", 3, ".", "1.5"},
        {"second point over a whole selection", "###.00", false, "1.5", -1, ".", "."},
        {"minus at the start", "##0", false, "5", 0, "-", "-5"},
        {"minus elsewhere", "##0", false, "5", 1, "-", "5"},
        {"minus with positive only", "##0", true, "5", 0, "-", "5"},
        {"letter", "##0", false, "5", 1, "a", "5"},
        {"blank", "##0", false, "5", 1, " ", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->setFormat(QString::fromLatin1(c.format));
        box->setPositiveOnly(c.positiveOnly);
        // Mask and sign rule are changed while the box is without focus, and the value is emptied,
        // so a case does not start from the text of the one before.
        box->setValue(QString());
        host.enter();
        txt->clear();
        type(c.before);
        if (c.caret < 0)
            txt->selectAll();
        else
            txt->setCursorPosition(c.caret);
        type(c.key);
        EXPECT_EQ(txt->text(), QString::fromLatin1(c.after));
        // The next round needs a fresh focus entry, so the box is left here.
        host.leave();
    }
}

TEST_F(NumberBoxTest, RefusedEnterReachesTheWindow)
{
    // Both keys are refused as text, but they part afterwards: Return goes on to the window, where
    // a default button could use it, while the letter is swallowed.
    inputtest::KeyArrivals enter(host.window.get(), Qt::Key_Return);
    inputtest::KeyArrivals letter(host.window.get(), Qt::Key_A);
    host.enter();
    QTest::keyClick(txt, Qt::Key_Return);
    type("a");
    EXPECT_EQ(enter.count, 1);
    EXPECT_EQ(letter.count, 0);
}

TEST_F(NumberBoxTest, TabAndShiftTabMoveTheFocusOn)
{
    for (const auto& [key, modifiers] :
        {std::pair {Qt::Key_Tab, Qt::NoModifier}, std::pair {Qt::Key_Backtab, Qt::ShiftModifier}}) {
        SCOPED_TRACE(int(key));
        host.enter();
        QTest::keyClick(txt, key, modifiers);
        EXPECT_TRUE(host.other->hasFocus()) << "the focus stayed in the box";
    }
}

TEST_F(NumberBoxTest, HostChangesOrCancelsTheKeyByReference)
{
    QObject::connect(box, &NumberBox::KeyPress, box, [](int& keyAscii) {
        if (keyAscii == '1')
            keyAscii = 0;
        else if (keyAscii == '2')
            keyAscii = '7';
    });
    host.enter();
    txt->clear();
    // The first 3 passes, the 1 is cancelled by writing 0, the 2 arrives as 7, and the last 3
    // passes: 373.
    type("3123");
    EXPECT_EQ(txt->text(), QStringLiteral("373"));
}

TEST_F(NumberBoxTest, ChangeFollowsTheNumberNotItsSpelling)
{
    QSignalSpy changes(box, &NumberBox::Change);
    box->setValue(1234.5);
    EXPECT_EQ(txt->text(), QStringLiteral("1,234.50"));
    EXPECT_EQ(changes.count(), 2) << "the remembered grouped text reads 1, so detection raises one";

    changes.clear();
    // The count covers the change of mask as well as the write of 5, and together they raise one
    // event.
    box->setFormat(QStringLiteral("##0"));
    box->setValue(5);
    EXPECT_EQ(changes.count(), 1);

    // Entering and leaving only respells the number.
    box->setFormat(NumberFormatting::kDefaultFormat);
    box->setValue(1234.5);
    changes.clear();
    // The text goes from 1,234.50 to a bare spelling and back. The number stays the same, so no
    // event may follow.
    host.enter();
    host.leave();
    EXPECT_EQ(txt->text(), QStringLiteral("1,234.50"));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(NumberBoxTest, ValueNeverClampsAndReadsBackWhatWasSet)
{
    box->setMaxValue(900);
    box->setUseMaxMinValues(true);
    // Writing the value skips the range, so 2000 stands above the maximum of 900 until a bound is
    // written and the clamp runs.
    box->setValue(2000);
    EXPECT_EQ(txt->text(), QStringLiteral("2,000.00"));
    box->setMinValue(0);
    EXPECT_EQ(txt->text(), QStringLiteral("900.00")) << "a later bound clamps";

    box->setUseMaxMinValues(false);
    box->setValue(1234567.89);
    EXPECT_EQ(txt->text(), QStringLiteral("1,234,567.89"));
    EXPECT_DOUBLE_EQ(box->Value(), 1234567.89);
    box->setValue(QStringLiteral("1,234.50"));
    EXPECT_EQ(txt->text(), QStringLiteral("1,234.50"));
    EXPECT_DOUBLE_EQ(box->Value(), 1234.5);
}

TEST_F(NumberBoxTest, BoundsCrossRules)
{
    // The two bounds settle a conflict differently. A maximum of 10 below the minimum of 20 is
    // replaced by 999999.99, while a minimum of 50 above the maximum of 30 is lowered to 30.
    box->setMinValue(20);
    box->setMaxValue(10);
    EXPECT_DOUBLE_EQ(box->MaxValue(), 999999.99);
    box->setMaxValue(30);
    box->setMinValue(50);
    EXPECT_DOUBLE_EQ(box->MinValue(), 30);
}

TEST_F(NumberBoxTest, EmptyBoxWithoutRange)
{
    // A mask made of # alone shows a zero as nothing, so the box stays empty; the default mask has
    // places that are filled with zeros and gives 0.00.
    box->setFormat(QStringLiteral("#####"));
    host.enter();
    host.leave();
    EXPECT_EQ(txt->text(), QString());
    EXPECT_DOUBLE_EQ(box->Value(), 0);
    box->setFormat(NumberFormatting::kDefaultFormat);
    host.enter();
    host.leave();
    EXPECT_EQ(txt->text(), QStringLiteral("0.00"));
}

TEST_F(NumberBoxTest, ColourTexts)
{
    // The lowest byte is red: 0xFF gives pure red, and 65280, which is 0x00FF00, gives pure green.
    // Text that is no number is refused with false, and the earlier colour stays in both the
    // property and the palette.
    EXPECT_TRUE(box->setBackColor(QStringLiteral("&H000000FF&")));
    EXPECT_EQ(txt->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_TRUE(box->setForeColor(QStringLiteral("65280")));
    EXPECT_EQ(txt->palette().color(QPalette::Text), QColor(0, 255, 0));
    EXPECT_FALSE(box->setBackColor(QStringLiteral("white")));
    EXPECT_FALSE(box->setForeColor(QStringLiteral("&HXYZ&")));
    EXPECT_EQ(box->BackColor(), QStringLiteral("&H000000FF&"));
    EXPECT_EQ(txt->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(txt->palette().color(QPalette::Text), QColor(0, 255, 0));
}

TEST_F(NumberBoxTest, HeightAtLeast285Twips)
{
    controls::SetHeightTwips(box, 150);
    EXPECT_EQ(controls::HeightTwips(box), 285);
    EXPECT_EQ(txt->geometry(), box->rect());
}

TEST_F(NumberBoxTest, SavedProperties)
{
    QVariantMap bag;
    box->WriteProperties(bag);
    EXPECT_TRUE(bag.isEmpty()) << "defaults are not stored";

    // Loading takes the fields as saved: no clamp, no range check.
    box->ReadProperties({{QStringLiteral("format"), QStringLiteral("##0")}, {QStringLiteral("PositiveOnly"), true},
        {QStringLiteral("Value"), 5}, {QStringLiteral("MinValue"), 10}, {QStringLiteral("MaxValue"), 900},
        {QStringLiteral("UseMaxMinValues"), true}, {QStringLiteral("BackColor"), QStringLiteral("&H00C0C0C0&")}});
    EXPECT_EQ(txt->text(), QStringLiteral("5"));
    EXPECT_EQ(box->TypingLimit(), 3);
    bag.clear();
    box->WriteProperties(bag);
    EXPECT_EQ(bag.value(QStringLiteral("Format")), QStringLiteral("##0"));
    EXPECT_EQ(bag.value(QStringLiteral("MinValue")).toInt(), 10);
    EXPECT_EQ(bag.value(QStringLiteral("BackColor")), QStringLiteral("&H00C0C0C0&"));
    EXPECT_FALSE(bag.contains(QStringLiteral("ForeColor")));
}

TEST_F(NumberBoxTest, BoxDestroyedWhileFocusExitLetsEventsRun)
{
    host.enter();
    // The call is queued, so it runs when leave() lets events through, in the middle of the focus
    // exit. Called directly it would delete the box before the exit began. The pointer is emptied
    // as the box goes, which is how the test knows the call ran.
    QMetaObject::invokeMethod(
        qApp, [this] { delete std::exchange(box, nullptr); }, Qt::QueuedConnection);
    host.leave();
    EXPECT_EQ(box, nullptr);
    EXPECT_TRUE(host.other->hasFocus());
}

TEST_F(NumberBoxTest, LeavingTheWindowIsNoFocusExit)
{
    box->setFormat(QStringLiteral("##0"));
    host.enter();
    txt->clear();
    type("12");
    QWidget otherWindow;
    otherWindow.show();
    otherWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&otherWindow));
    // Activating another window takes the keyboard away, yet the box still counts as entered, so
    // what has been typed is kept as it stands.
    EXPECT_TRUE(box->GotFocus());
    EXPECT_EQ(txt->text(), QStringLiteral("12"));
}

} // namespace
