/*
 * Checks a single-line text box by sending it key, mouse and clipboard events and reading back its
 * text, caret, label geometry and Change count. The fixture keeps one box in a host window and
 * empties its text before each test; small helpers move the focus in, send keys and measure text.
 * Tests give the box the focus before they send keys it should act on, and set up their signal spy
 * after that, so the counts cover edits alone. Positions are in twips, 15 to the pixel.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "InputTestSupport.h"
#include "TestSupport.h"
#include "controls/input/NewTextbox.h"
#include "widgets/TwipsGeometry.h"

namespace {

using inputtest::Host;

// The box pointer is borrowed from the host during construction, so host has to stay declared
// before it.
struct NewTextboxTest : ::testing::Test {
    Host<NewTextbox> host;
    NewTextbox* box = host.box;

    void SetUp() override { box->setText(QString()); }
    // The assertion leaves this helper alone: after a failed wait the calling test still runs on,
    // with a box that may not have the focus.
    void focus()
    {
        host.enter();
        ASSERT_TRUE(inputtest::waitFor([&] { return box->HasFocus(); })) << "the focus poll found the box";
    }
    void type(const QString& keys) { QTest::keyClicks(box, keys); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(box, k, mods); }
    // Measures in fractional pixels, scales to twips and rounds to the nearest whole one. An
    // advance of 10.1 pixels is 151.5 twips, so rounding the pixels first would be up to 7 twips
    // off and break the exact comparisons below.
    int width(const QString& text) const
    {
        return int(std::nearbyint(QFontMetricsF(box->font()).horizontalAdvance(text) * 15));
    }
};

TEST_F(NewTextboxTest, ClearFirstReplacesTheTextOnTheFirstEdit)
{
    for (const bool clearFirst : {true, false}) {
        SCOPED_TRACE(clearFirst ? "ClearFirst" : "no ClearFirst");
        box->setClearFirst(clearFirst);
        box->setText(QStringLiteral("abc"));
        // In the second round the box still has the focus from the first. It has to lose it, or
        // focus() would cause no new entry and the round would not test the first edit after one.
        host.leave();
        ASSERT_TRUE(inputtest::waitFor([&] { return !box->HasFocus(); }));
        focus();
        type(QStringLiteral("x"));
        EXPECT_EQ(box->Text(), clearFirst ? QStringLiteral("x") : QStringLiteral("abcx"));
    }
}

TEST_F(NewTextboxTest, UndoBringsBackTheLastTypedTextWithoutChange)
{
    focus();
    QSignalSpy changes(box, &NewTextbox::Change);
    type(QStringLiteral("abc"));
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    EXPECT_EQ(box->Text(), QStringLiteral("a"));
    // Three typed letters and two Backspaces make five. The undo then takes back both deletions in
    // one step, to the text as typed, with the caret behind it.
    EXPECT_EQ(changes.count(), 5);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box->Text(), QStringLiteral("abc"));
    EXPECT_EQ(changes.count(), 5) << "undo raises no Change";
    EXPECT_EQ(box->CaretPosition(), 3);
}

TEST_F(NewTextboxTest, PasteIsCutToMaxLength)
{
    box->setMaxLength(30);
    focus();
    // Room is the maximum less what is there: 30 - 25 leaves 5 of the ten pasted digits, 30 - 30
    // leaves none. The last clip has six characters, of which the tab and the line feed are
    // dropped before the insertion.
    const struct {
        const char* name;
        int present;
        const char* clip;
        int inserted;
    } cases[] = {
        {"room for five", 25, "0123456789", 5},
        {"full", 30, "0123456789", 0},
        {"control characters dropped", 0, "ab\tc\nd", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->setText(QString(c.present, QLatin1Char('x')));
        key(Qt::Key_End); // also ends the pending clear
        inputtest::setClipboard(QString::fromLatin1(c.clip));
        key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->Text().size(), c.present + c.inserted);
    }
    // Looks at the text left by the last case, so a case added at the end of the table changes
    // what is expected here.
    EXPECT_EQ(box->Text(), QStringLiteral("abcd"));
}

TEST_F(NewTextboxTest, ClipboardAndDeleteActOnTheWholeText)
{
    box->setText(QStringLiteral("hello"));
    focus();
    // Home and Right put the caret at 1 with nothing selected, so a copy that went by caret or
    // selection could not give the whole text.
    key(Qt::Key_Home);
    key(Qt::Key_Right);
    QSignalSpy changes(box, &NewTextbox::Change);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(inputtest::clipboard(), QStringLiteral("hello"));
    EXPECT_EQ(changes.count(), 0);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(box->Text(), QString());
    EXPECT_EQ(changes.count(), 1);

    // Writing the text does not count: the spy goes from 1 to 3 through the plain Delete, which
    // takes one character at the caret, and Shift+Delete, which cuts the rest.
    box->setText(QStringLiteral("hello"));
    key(Qt::Key_Home);
    key(Qt::Key_Delete);
    EXPECT_EQ(box->Text(), QStringLiteral("ello"));
    key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(box->Text(), QString());
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(NewTextboxTest, CaretKeys)
{
    box->setText(QStringLiteral("abcd"));
    focus();
    EXPECT_EQ(box->CaretPosition(), 4);
    // Up steps back like Left, and Down forward: 4, 3, 2, then 3.
    key(Qt::Key_Up);
    key(Qt::Key_Left);
    EXPECT_EQ(box->CaretPosition(), 2);
    key(Qt::Key_Down);
    EXPECT_EQ(box->CaretPosition(), 3);
    // Home and End act on release.
    QTest::keyPress(box, Qt::Key_Home);
    EXPECT_EQ(box->CaretPosition(), 3);
    QTest::keyRelease(box, Qt::Key_Home);
    EXPECT_EQ(box->CaretPosition(), 0);
    EXPECT_DOUBLE_EQ(box->LabelLeft(), 15);
    type(QStringLiteral("x"));
    EXPECT_EQ(box->Text(), QStringLiteral("xabcd"));
}

TEST_F(NewTextboxTest, WideTextKeepsTheCaretInsideTheRightEdge)
{
    focus();
    const QString text = QStringLiteral("a text far wider than the box it is typed into");
    type(text);
    const double boxWidth = controls::WidthTwips(box);
    EXPECT_DOUBLE_EQ(box->CursorX(), boxWidth - 90);
    // The caret stands 15 twips behind the text and is held 90 from the right edge, so the label
    // slides left by the overhang. With a box of 3000 and a text of 5000 the label starts at 3000
    // - 5015 - 90 = -2105.
    EXPECT_DOUBLE_EQ(box->LabelLeft(), boxWidth - (width(text) + 15) - 90);
    EXPECT_DOUBLE_EQ(box->LabelWidth(), width(text) + 45);
    key(Qt::Key_Home);
    EXPECT_DOUBLE_EQ(box->LabelLeft(), 15);
    EXPECT_DOUBLE_EQ(box->CursorX(), 30);
}

TEST_F(NewTextboxTest, MousePlacesTheCaretByHalfCharacters)
{
    box->setText(QStringLiteral("WWW"));
    focus();
    key(Qt::Key_Home);
    const int w = width(QStringLiteral("W"));
    // The x values count from a label at 15 twips, where Home leaves it. The 20 twips either side
    // of a half character are more than the 7.5 that rounding to a pixel can shift, so a click
    // stays on its intended side.
    const struct {
        const char* name;
        double x; // twips in the box
        int caret;
    } cases[] = {
        {"left half of the first", 15 + w / 2.0 - 20, 0},
        {"right half of the first", 15 + w / 2.0 + 20, 1},
        {"right half of the second", 15 + w + w / 2.0 + 20, 2},
        {"past the text on the label", 15 + 3.0 * w + 20, 3},
        {"bare surface at the left", 8, 0},
        {"bare surface at the right", controls::WidthTwips(box) - 20, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(qRound(c.x / 15), 9));
        EXPECT_EQ(box->CaretPosition(), c.caret);
    }
}

TEST_F(NewTextboxTest, FocusedLookAndRightAlignment)
{
    box->setRightOnLostFocus(true);
    box->setBackColor(-1);
    EXPECT_EQ(box->BackColor(), -1);
    box->setText(QStringLiteral("right"));
    focus();
    EXPECT_EQ(box->LabelBackColor(), 0x848484u) << "the dark shade while focused with text";
    EXPECT_TRUE(box->CursorVisible());
    EXPECT_TRUE(box->BlinkRunning());
    const double focusedLeft = box->LabelLeft();

    host.leave();
    ASSERT_TRUE(inputtest::waitFor([&] { return !box->HasFocus(); }));
    // Without focus each channel is 0xFC against 0x84 with it, 120 higher.
    EXPECT_EQ(box->LabelBackColor(), 0xFCFCFCu) << "the light shade";
    EXPECT_FALSE(box->CursorVisible());
    EXPECT_FALSE(box->BlinkRunning());
    // Without the focus the text ends 90 twips before the right edge; the next entry has to bring
    // the label back to exactly where it was.
    EXPECT_DOUBLE_EQ(box->LabelLeft() + width(QStringLiteral("right")), controls::WidthTwips(box) - 90);

    focus();
    EXPECT_DOUBLE_EQ(box->LabelLeft(), focusedLeft);
}

TEST_F(NewTextboxTest, KeysOfTheHost)
{
    focus();
    QSignalSpy changes(box, &NewTextbox::Change);
    // The handler gets the character by reference, so writing 0 cancels it: q neither enters the
    // text nor counts as a change, which leaves two changes for three keys.
    QObject::connect(box, &NewTextbox::KeyPress, box, [](int& keyAscii) {
        if (keyAscii == 'q')
            keyAscii = 0;
    });
    type(QStringLiteral("aqb"));
    EXPECT_EQ(box->Text(), QStringLiteral("ab"));
    box->setText(QStringLiteral("set"));
    EXPECT_EQ(changes.count(), 2) << "setting Text raises nothing";
    // A control character is refused without stopping the blink, and goes on to the window.
    inputtest::KeyArrivals enter(host.window.get(), Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_EQ(box->Text(), QStringLiteral("set"));
    EXPECT_TRUE(box->BlinkRunning());
    EXPECT_EQ(enter.count, 1);
    // A character beyond the first plane goes in whole.
    key(Qt::Key_End);
    // The character takes two UTF-16 units and is sent in one event. Handling the units one by one
    // could leave half a pair in the text.
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString::fromUcs4(U"\U0001F600", 1), Qt::NoModifier);
    const QString withSmile = QStringLiteral("set") + QString::fromUcs4(U"\U0001F600", 1);
    EXPECT_EQ(box->Text(), withSmile);
    key(Qt::Key_Backspace);
    EXPECT_EQ(box->Text(), QStringLiteral("set")) << "the whole character, not half of it";
    box->setText(withSmile);
    box->setEnabled(false);
    type(QStringLiteral("z"));
    EXPECT_EQ(box->Text(), withSmile);
}

TEST_F(NewTextboxTest, TypingStopsAtMaxLength)
{
    // A negative limit is stored as 0. With the limit at 3 the fourth letter is refused and the
    // text stays as it was.
    box->setMaxLength(-5);
    EXPECT_EQ(box->MaxLength(), 0);
    box->setMaxLength(3);
    focus();
    type(QStringLiteral("abcd"));
    EXPECT_EQ(box->Text(), QStringLiteral("abc"));
}

TEST_F(NewTextboxTest, SizeAndSavedProperties)
{
    // A size of 100 by 100 is raised to the minimum of 300 by 285.
    controls::MoveTwips(box, 0, 0, 100, 100);
    EXPECT_EQ(controls::WidthTwips(box), 300);
    EXPECT_EQ(controls::HeightTwips(box), 285);

    NewTextbox fresh;
    fresh.setObjectName(QStringLiteral("TitleBox"));
    // The second name is in lower case on purpose: names in the bag are matched without regard to
    // case.
    fresh.ReadProperties({{QStringLiteral("MaxLength"), 50}, {QStringLiteral("rightonlostfocus"), true}});
    EXPECT_EQ(fresh.Text(), QStringLiteral("TitleBox")) << "the name in the host when the bag has no text";
    EXPECT_EQ(fresh.MaxLength(), 50);
    EXPECT_TRUE(fresh.RightOnLostFocus());
    EXPECT_EQ(fresh.FontName(), QApplication::font().family()) << "no name or size: the UI font";
    EXPECT_FLOAT_EQ(fresh.FontSize(), float(QApplication::font().pointSizeF()));

    QVariantMap bag;
    fresh.WriteProperties(bag);
    EXPECT_EQ(bag.value(QStringLiteral("MaxLength")).toInt(), 50);
    // The text equals the object name, which loading falls back on, so it is left out of the bag;
    // the font name is written even though it came from the UI font.
    EXPECT_FALSE(bag.contains(QStringLiteral("Text")));
    EXPECT_EQ(bag.value(QStringLiteral("FontName")).toString(), QApplication::font().family());
    EXPECT_FALSE(bag.contains(QStringLiteral("ClearFirst")));
}

} // namespace
