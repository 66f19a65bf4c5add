#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "ReferenceImage.h"
#include "Slowdown.h"
#include "services/MessageBoxLayout.h"
#include "services/OrvalenModule.h"
#include "uiservices/BoxWait.h"
#include "uiservices/MessageBox.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/PersistentImage.h"
#include "widgets/PushButton.h"

using platform::ui::Rgb;

namespace {

// Puts the shared box back to the program's configuration after each test.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MsgDefs::SetTestResponder(nullptr);
        resetBox();
        OrvalenModule::ColorTheme = 0;
        OrvalenModule::ColorPattern = 2;
    }
    void TearDown() override
    {
        resetBox();
        // Any box a failed test left open.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<MessageBox*>(w))
                box->endMessage(0);
        }
        QTest::qWait(1);
    }
    static void resetBox()
    {
        MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
        CommonRoutines::InitMessageBox();
        box.setDefaultTitle(QStringLiteral("Orvalen"));
        box.setSoundBeep(false);
        box.setModal(true);
        box.setTimerSeconds(0);
        box.setStartUpPosition(2);
        box.setControlBox(true);
        box.setKeepOnTop(true);
    }
};

// Runs `action` on the open message box once it is shown and its heading has gone active (so
// that its default button has the focus); gives up after two seconds.
void whenShown(const std::function<void(MessageBox&)>& action, const MessageBox* other = nullptr)
{
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, tries, poll, other] {
        MessageBox* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<MessageBox*>(w);
            if (box && box != other && box->isVisible() && !box->ended() && box->HeadingActive)
                found = box;
        }
        if (found) {
            action(*found);
            *poll = nullptr; // breaks the self-reference
            return;
        }
        if (++*tries > 200) {
            ADD_FAILURE() << "no message box came up";
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, [poll] {
            if (*poll)
                (*poll)();
        });
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Lets events run until `condition` holds or `ms` have passed.
bool waitUntil(const std::function<bool()>& condition, int ms = 2000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The window the user works in, shown and active.
bool showWorkedIn(QWidget& worked)
{
    worked.setWindowTitle(QStringLiteral("Worked in"));
    worked.resize(300, 200);
    worked.show();
    worked.activateWindow();
    return QTest::qWaitForWindowActive(&worked);
}

QStringList shownCaptions(const MessageBox& box)
{
    QStringList captions;
    for (const PushButton* b : box.MsgButton) {
        if (b->isVisible())
            captions << b->Caption();
    }
    return captions;
}

int defaultIndex(const MessageBox& box)
{
    for (int i = 0; i < MessageBox::kButtons; ++i) {
        if (box.MsgButton[size_t(i)]->Default())
            return i;
    }
    return -1;
}

} // namespace

TEST(LayoutMessage, TheLayoutExamples)
{
    const QSizeF screen(1280 * 15, 1024 * 15);
    MessageLayoutInput oneButton;
    oneButton.titleWidth = 300;
    oneButton.textWidth = 600;
    oneButton.textHeight = 195;
    oneButton.buttonCount = 1;
    oneButton.screen = screen;
    oneButton.textAlignment = 0;

    // A short prompt, one button, a short title: the button need sets the width.
    MessageLayout l = LayoutMessage(oneButton);
    EXPECT_EQ(l.width, 1665);
    EXPECT_EQ(l.textLeft, 150);
    EXPECT_EQ(l.textTop, 150);
    EXPECT_EQ(l.buttonTop, 525);
    EXPECT_EQ(l.height, 1470);
    EXPECT_EQ(l.buttonLeft[0], 285);
    EXPECT_EQ(l.closeBoxLeft, 1665 - 360);

    // The same with an icon: the text beside it, centred on its height.
    MessageLayoutInput withIcon = oneButton;
    withIcon.icon = true;
    l = LayoutMessage(withIcon);
    EXPECT_EQ(l.textLeft, 750);
    EXPECT_EQ(l.textTop, 307.5);
    EXPECT_EQ(l.buttonTop, 810);

    // Five lines beside an icon: the text is higher than the icon.
    MessageLayoutInput fiveLines = withIcon;
    fiveLines.textHeight = 975;
    l = LayoutMessage(fiveLines);
    EXPECT_EQ(l.textTop, 150);
    EXPECT_EQ(l.buttonTop, 1305);

    // Button needs: two 2865, three 4065 with lefts 285, 1485, 2685; none 465.
    const struct {
        int buttons;
        double width;
        double firstLeft;
    } rows[] = {{2, 2865, 285}, {3, 4065, 285}, {0, 1005, 555}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "case " << (&r - &rows[0]) << ": " << r.buttons);
        MessageLayoutInput in = oneButton;
        in.buttonCount = r.buttons;
        l = LayoutMessage(in);
        EXPECT_EQ(l.width, r.width) << r.buttons; // with none (465) the text need is larger
        EXPECT_EQ(l.buttonLeft[0], r.firstLeft) << r.buttons;
        EXPECT_EQ(l.buttonLeft[1], r.firstLeft + 1200);
        EXPECT_EQ(l.buttonLeft[3], r.firstLeft + 3600);
    }

    // Centred text 2000 wide in a window 4065 wide: 1032.5 -> 1032 -> 1020 -> 990.
    MessageLayoutInput centred = oneButton;
    centred.buttonCount = 3;
    centred.textWidth = 2000;
    centred.textAlignment = 2;
    EXPECT_EQ(LayoutMessage(centred).textLeft, 990);

    // Right-aligned text at least as wide as W - 270 - L starts at L; narrower ends 270 from W.
    MessageLayoutInput right = centred;
    right.textAlignment = 1;
    EXPECT_EQ(LayoutMessage(right).textLeft, 4065 - 2000 - 270);
    right.textWidth = 4065 - 270 - 150;
    EXPECT_EQ(LayoutMessage(right).textLeft, 150);

    // A very long line: at most the screen less 240, and centred it begins 120 from the left.
    MessageLayoutInput longLine = oneButton;
    longLine.textWidth = 40000;
    l = LayoutMessage(longLine);
    EXPECT_EQ(l.width, screen.width() - 240);
    EXPECT_EQ(l.windowLeft, 120);

    // A long title widens the window, by 270 more with the close box.
    MessageLayoutInput title = oneButton;
    title.titleWidth = 3000;
    EXPECT_EQ(LayoutMessage(title).width, 3570);
    title.controlBox = false;
    EXPECT_EQ(LayoutMessage(title).width, 3300);

    // Places: at Top and Left; centred on the owner; centred on the screen.
    MessageLayoutInput place = oneButton;
    place.startUpPosition = 0;
    l = LayoutMessage(place);
    EXPECT_EQ(QPointF(l.windowLeft, l.windowTop), QPointF(0, 0));
    place.startUpPosition = 1;
    place.owner = QRectF(3000, 1500, 6000, 4000);
    l = LayoutMessage(place);
    EXPECT_EQ(l.windowLeft, 3000 + (6000 - 1665) / 2.0);
    EXPECT_EQ(l.windowTop, 1500 + (4000 - 1470) / 2.0);
    place.startUpPosition = 2;
    l = LayoutMessage(place);
    EXPECT_EQ(l.windowLeft, (screen.width() - 1665) / 2);
    EXPECT_EQ(l.windowTop, (screen.height() - 1470) / 2);
}

// Whatever place is asked for, the box lies inside the work area (the screen less its panels):
// moved in by as little as it takes, its left and top edges first when it is larger than the area.
TEST(LayoutMessage, TheBoxLiesInsideTheWorkAreaWhateverItsOwnersPlace)
{
    const QSizeF screen(1280 * 15, 1024 * 15);
    // A panel of 24 pixels along the bottom.
    const QRectF area(0, 0, screen.width(), screen.height() - 24 * 15);
    MessageLayoutInput in;
    in.titleWidth = 300;
    in.textWidth = 600;
    in.textHeight = 195;
    in.buttonCount = 1; // 1665 x 1470
    in.screen = screen;
    in.workArea = area;
    const double w = 1665;
    const double h = 1470;
    const struct {
        const char* name;
        int position;
        QRectF owner;
        QPointF at;
        double textWidth = 600;
    } cases[] = {
        {"a box wider than its owner at the screen's left edge", 1, QRectF(0, 3000, 1200, 3000),
            QPointF(0, 3000 + (3000 - h) / 2)},
        {"an owner half past the left edge", 1, QRectF(-3000, 3000, 4000, 3000), QPointF(0, 3000 + (3000 - h) / 2)},
        {"an owner past the top", 1, QRectF(6000, -2500, 3000, 3000), QPointF(6000 + (3000 - w) / 2, 0)},
        {"an owner half past the right edge", 1, QRectF(18000, 6000, 2000, 3000),
            QPointF(area.right() - w, 6000 + (3000 - h) / 2)},
        {"an owner over the panel at the bottom", 1, QRectF(6000, 14500, 3000, 1500),
            QPointF(6000 + (3000 - w) / 2, area.bottom() - h)},
        {"an owner wholly inside stays the centre", 1, QRectF(3000, 3000, 6000, 4000),
            QPointF(3000 + (6000 - w) / 2, 3000 + (4000 - h) / 2)},
        {"Top and Left past the work area", 0, QRectF(), QPointF(area.right() - w, area.bottom() - h)},
        {"a box as wide as the screen allows, at its owner on the right", 1, QRectF(15000, 3000, 4000, 3000),
            QPointF(240, 3000 + (3000 - h) / 2), 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLayoutInput asked = in;
        asked.startUpPosition = c.position;
        asked.owner = c.owner;
        asked.textWidth = c.textWidth;
        asked.top = 20000;
        asked.left = 30000;
        const MessageLayout l = LayoutMessage(asked);
        EXPECT_EQ(QPointF(l.windowLeft, l.windowTop), c.at);
        EXPECT_TRUE(area.contains(QRectF(l.windowLeft, l.windowTop, l.width, l.height)))
            << l.windowLeft << "," << l.windowTop << " " << l.width << "x" << l.height;
    }
}

TEST(DecodeFlags, SplitsButtonSetIconAndDefaultButton)
{
    const struct {
        int flags;
        int buttonSet;
        int iconIndex;
        int defaultIndex;
    } cases[] = {
        {0, 0, -1, 0},
        {16, 0, 0, 0},
        {48, 0, 2, 0},
        {64, 0, 3, 0},
        {35, 3, 1, 0},
        {36, 4, 1, 0},
        {292, 4, 1, 1},
        {1 + 256, 1, -1, 1},
        {3 + 512, 3, -1, 2},
        {80, 0, 4, 0},
        {112, 0, 6, 0},
        {6, 6, -1, 0},
        {-1, 0, -1, 0},
        {-300, 0, -19, 0},
        {4096, 0, -1, 16},
        {4096 + 36, 4, 1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.flags);
        const auto d = MsgBoxEnhanced::DecodeFlags(c.flags);
        EXPECT_EQ(d.buttonSet, c.buttonSet) << c.flags;
        EXPECT_EQ(d.iconIndex, c.iconIndex) << c.flags;
        EXPECT_EQ(d.defaultIndex, c.defaultIndex) << c.flags;
    }
}

TEST_F(MessageBoxTest, LetRulesKeepEveryPropertyInRange)
{
    MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
    const struct {
        void (MsgBoxEnhanced::*set)(int);
        int (MsgBoxEnhanced::*get)() const;
        int value;
        int expected;
    } cases[] = {
        {&MsgBoxEnhanced::setGradientDirection, &MsgBoxEnhanced::GradientDirection, 5, 6},
        {&MsgBoxEnhanced::setGradientDirection, &MsgBoxEnhanced::GradientDirection, 6, 5},
        {&MsgBoxEnhanced::setGradientDirection, &MsgBoxEnhanced::GradientDirection, 15, 16},
        {&MsgBoxEnhanced::setGradientDirection, &MsgBoxEnhanced::GradientDirection, 4, 4},
        {&MsgBoxEnhanced::setGradientDirection, &MsgBoxEnhanced::GradientDirection, 0, 1},
        {&MsgBoxEnhanced::setGradientDirection, &MsgBoxEnhanced::GradientDirection, 17, 1},
        {&MsgBoxEnhanced::setTextAlignment, &MsgBoxEnhanced::TextAlignment, 3, 0},
        {&MsgBoxEnhanced::setTextAlignment, &MsgBoxEnhanced::TextAlignment, 1, 1},
        {&MsgBoxEnhanced::setStartUpPosition, &MsgBoxEnhanced::StartUpPosition, 3, 2},
        {&MsgBoxEnhanced::setStartUpPosition, &MsgBoxEnhanced::StartUpPosition, 0, 0},
        {&MsgBoxEnhanced::setHeadingType, &MsgBoxEnhanced::HeadingType, 2, 0},
        {&MsgBoxEnhanced::setTimerSeconds, &MsgBoxEnhanced::TimerSeconds, -4, 0},
        {&MsgBoxEnhanced::setTop, &MsgBoxEnhanced::Top, -5, 0},
        {&MsgBoxEnhanced::setLeft, &MsgBoxEnhanced::Left, -1, 0},
        {&MsgBoxEnhanced::setLeft, &MsgBoxEnhanced::Left, 300, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.value);
        (box.*c.set)(c.value);
        EXPECT_EQ((box.*c.get)(), c.expected) << c.value;
    }
    const struct {
        void (MsgBoxEnhanced::*set)(platform::ui::OleColor);
        platform::ui::OleColor (MsgBoxEnhanced::*get)() const;
        platform::ui::OleColor restored;
    } colours[] = {
        {&MsgBoxEnhanced::setBackColorBody, &MsgBoxEnhanced::BackColorBody, 0x8000000Fu},
        {&MsgBoxEnhanced::setBackColorButtons, &MsgBoxEnhanced::BackColorButtons, 0x8000000Fu},
        {&MsgBoxEnhanced::setBackColorHeading, &MsgBoxEnhanced::BackColorHeading, 0x80000002u},
        {&MsgBoxEnhanced::setForeColorBody, &MsgBoxEnhanced::ForeColorBody, 0x80000012u},
        {&MsgBoxEnhanced::setForeColorHeading, &MsgBoxEnhanced::ForeColorHeading, 0x8000000Eu},
    };
    for (const auto& c : colours) {
        (box.*c.set)(Rgb(1, 2, 3));
        EXPECT_EQ((box.*c.get)(), Rgb(1, 2, 3));
        (box.*c.set)(0xFFFFFFFFu);
        EXPECT_EQ((box.*c.get)(), c.restored);
    }
}

TEST_F(MessageBoxTest, ButtonsCaptionsDefaultsAndResults)
{
    enum Action { ClickButton, Escape, CloseBox, Enter };
    const struct {
        int flags;
        QStringList captions;
        int defaultButton;
        Action action;
        int button;
        int expected;
    } cases[] = {
        {36, {"&Yes", "&No"}, 0, ClickButton, 0, 6},
        {36, {"&Yes", "&No"}, 0, ClickButton, 1, 7},
        {36, {"&Yes", "&No"}, 0, Escape, 0, 2},
        {36, {"&Yes", "&No"}, 0, Enter, 0, 6},
        {292, {"&Yes", "&No"}, 1, Enter, 0, 7},
        {16, {"&OK"}, 0, CloseBox, 0, 2},
        {16, {"&OK"}, 0, ClickButton, 0, 1},
        {0, {"&OK"}, 0, Escape, 0, 2},
        {1 + 256, {"&OK", "Cancel"}, 1, Enter, 0, 2},
        {3 + 512, {"&Yes", "&No", "Cancel"}, 2, ClickButton, 2, 2},
        {2, {"&Abort", "&Retry", "&Ignore"}, 0, ClickButton, 2, 5},
        {2, {"&Abort", "&Retry", "&Ignore"}, 0, ClickButton, 1, 4},
        {5 + 48, {"&Retry", "Cancel"}, 0, ClickButton, 0, 4},
        {512, {"&OK"}, -1, ClickButton, 0, 1},
        {-1, {"&OK"}, 0, ClickButton, 0, 1},
        {6, {}, -1, Escape, 0, 2},
        {7, {}, -1, CloseBox, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.flags);
        QStringList seen;
        int seenDefault = -2;
        whenShown([&](MessageBox& box) {
            seen = shownCaptions(box);
            seenDefault = defaultIndex(box);
            switch (c.action) {
            case ClickButton:
                QTest::mouseClick(box.MsgButton[size_t(c.button)], Qt::LeftButton);
                break;
            case Escape:
                QTest::keyClick(&box, Qt::Key_Escape);
                break;
            case CloseBox: {
                const QImage raised = box.ControlBoxUp->pixmap().toImage();
                QTest::mousePress(box.ControlBoxUp, Qt::LeftButton);
                EXPECT_NE(box.ControlBoxUp->pixmap().toImage(), raised); // pressed until released
                EXPECT_FALSE(box.ended());
                QTest::mouseRelease(box.ControlBoxUp, Qt::LeftButton);
                break;
            }
            case Enter:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                break;
            }
        });
        EXPECT_EQ(MsgDefs::AppMessageBox().MsgBox(QStringLiteral("Question?"), c.flags, QString()), c.expected)
            << c.flags;
        EXPECT_EQ(MsgDefs::MsgResult, c.expected);
        EXPECT_EQ(seen, c.captions) << c.flags;
        EXPECT_EQ(seenDefault, c.defaultButton) << c.flags;
    }
}

// Esc answers Cancel as it comes up, only when it went down in the message: the release of an
// Esc held in another window while the message came up leaves it waiting for the user.
TEST_F(MessageBoxTest, AnEscHeldElsewhereDoesNotAnswerTheMessage)
{
    QWidget elsewhere;
    elsewhere.show();
    bool waitedAfterTheRelease = false;
    whenShown([&](MessageBox& box) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::sendKeyEvent(QTest::Press, &elsewhere, Qt::Key_Escape, QString(), {});
        QTest::sendKeyEvent(QTest::Release, focused, Qt::Key_Escape, QString(), {});
        waitedAfterTheRelease = !box.ended();
        QTest::keyClick(focused, Qt::Key_Escape);
    });
    EXPECT_EQ(MsgDefs::AppMessageBox().MsgBox(QStringLiteral("Question?"), 36, QString()), 2);
    EXPECT_TRUE(waitedAfterTheRelease);
}

TEST_F(MessageBoxTest, TitleFallsBackToTheDefaultThenTheActiveWindowThenMessage)
{
    QStringList titles;
    MsgDefs::SetTestResponder([&](const QString&, int, const QString& title) {
        titles << title;
        return 1;
    });
    MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
    box.MsgBox(QStringLiteral("p"), 0, QStringLiteral("Given"));
    box.MsgBox(QStringLiteral("p"), 0, QString());
    box.setDefaultTitle(QString());
    {
        QWidget owner;
        owner.setWindowTitle(QString(300, QLatin1Char('x')));
        owner.show();
        owner.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
        box.MsgBox(QStringLiteral("p"), 0, QString());
    }
    QTest::qWait(20);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    box.MsgBox(QStringLiteral("p"), 0, QString());
    MsgDefs::SetTestResponder(nullptr);
    EXPECT_EQ(titles, QStringList({"Given", "Orvalen", QString(254, QLatin1Char('x')), "Message"}));
}

TEST_F(MessageBoxTest, TheWindowIsLaidOutInTwips)
{
    MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
    box.setTextAlignment(0);
    const auto twips = [](int pixels) { return pixels * 15; };
    struct Seen {
        QSize window;
        QRect text;
        QRect button0;
        int lineHeight = 0;
    };
    const auto measure = [&](int flags) {
        Seen seen;
        whenShown([&](MessageBox& b) {
            seen.window = b.size();
            seen.text = b.MsgText->geometry();
            seen.button0 = b.MsgButton[0]->geometry();
            // A line as the label draws it: 13 pixels (195 twips) for the UI font, one more than
            // the font's whole-pixel height.
            seen.lineHeight = QFontMetrics(b.MsgText->font()).size(0, QStringLiteral("Hi")).height();
            b.endMessage(1);
        });
        box.MsgBox(QStringLiteral("Hi"), flags, QStringLiteral("T"));
        return seen;
    };

    const Seen plain = measure(0);
    const int line = twips(plain.lineHeight);
    EXPECT_EQ(twips(plain.window.width()), 1665);
    EXPECT_EQ(twips(plain.text.left()), 150);
    EXPECT_EQ(twips(plain.text.top()), 150);
    EXPECT_EQ(twips(plain.button0.top()), 150 + line + 180);
    EXPECT_EQ(twips(plain.button0.left()), 285);
    EXPECT_EQ(twips(plain.button0.height()), 375);
    EXPECT_EQ(twips(plain.window.height()), 375 + 150 + line + 180 + 570);

    const Seen icon = measure(64);
    EXPECT_EQ(twips(icon.text.left()), 750);
    EXPECT_NEAR(twips(icon.text.top()), (480 - line) / 2.0 + 165, 7.5);
    EXPECT_EQ(twips(icon.button0.top()), 810);
    EXPECT_EQ(twips(icon.window.height()), 375 + 810 + 570);
}

TEST_F(MessageBoxTest, PositionOneWithoutAnActiveWindowCentresOnTheScreenAndStays2)
{
    MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
    QTest::qWait(20);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    box.setStartUpPosition(1);
    QPoint where;
    QSize size;
    whenShown([&](MessageBox& b) {
        where = b.pos();
        size = b.size();
        b.endMessage(1);
    });
    box.MsgBox(QStringLiteral("Centred"), 0, QString());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_NEAR(where.x(), (screen.width() - size.width()) / 2.0, 1);
    EXPECT_NEAR(where.y(), (screen.height() - size.height()) / 2.0, 1);
    EXPECT_EQ(box.StartUpPosition(), 2);
}

TEST_F(MessageBoxTest, AModelessMessageReturnsAtOnceAndEndsByItself)
{
    MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
    box.setModal(false);
    EXPECT_EQ(box.MsgBox(QStringLiteral("Still here"), 4, QString()), 0);
    QPointer<MessageBox> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<MessageBox*>(w); b && b->isVisible())
            open = b;
    }
    ASSERT_TRUE(open);
    QTest::mouseClick(open->MsgButton[1], Qt::LeftButton);
    EXPECT_EQ(MsgDefs::MsgResult, 7);
    QTest::qWait(10);
    EXPECT_FALSE(open); // unloaded
}

TEST_F(MessageBoxTest, TheTimerEndsTheMessageWithZero)
{
    MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
    box.setTimerSeconds(1);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(box.MsgBox(QStringLiteral("Going"), 0, QString()), 0);
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 1000 + testsupport::slowed(2000));
}

TEST_F(MessageBoxTest, ComingBackToTheMessageStartsItsCountdownAgain)
{
    MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
    box.setModal(false);
    box.setTimerSeconds(1);
    box.MsgBox(QStringLiteral("Counting"), 0, QString());
    QPointer<MessageBox> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<MessageBox*>(w); b && b->isVisible())
            open = b;
    }
    ASSERT_TRUE(open);
    QTest::qWait(700);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return !open || !open->HeadingActive; }));
    ASSERT_TRUE(open);
    open->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return !open || open->HeadingActive; }));
    QTest::qWait(500); // 1.2 s and more after the message opened
    ASSERT_TRUE(open) << "the countdown did not start again";
    EXPECT_TRUE(waitUntil([&] { return !open; }, 2000));
    EXPECT_EQ(MsgDefs::MsgResult, 0);
}

TEST_F(MessageBoxTest, AMessageShownDuringAnotherGetsItsOwnWindow)
{
    MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
    int inner = -1;
    int windows = 0;
    whenShown([&](MessageBox& outer) {
        QTimer::singleShot(0, [&] {
            whenShown(
                [&](MessageBox& second) {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        windows += (qobject_cast<MessageBox*>(w) && w->isVisible()) ? 1 : 0;
                    EXPECT_NE(&second, &outer);
                    QTest::mouseClick(second.MsgButton[0], Qt::LeftButton);
                },
                &outer);
            inner = box.MsgBox(QStringLiteral("Inner"), 4, QString());
            QTest::mouseClick(outer.MsgButton[1], Qt::LeftButton);
        });
    });
    EXPECT_EQ(box.MsgBox(QStringLiteral("Outer"), 1, QString()), 2);
    EXPECT_EQ(inner, 6);
    EXPECT_EQ(windows, 2);
}

TEST_F(MessageBoxTest, ArrowKeysMoveTheFocusBetweenTheButtons)
{
    std::vector<int> focus;
    whenShown([&](MessageBox& box) {
        const auto focused = [&] {
            for (int i = 0; i < MessageBox::kButtons; ++i) {
                if (box.MsgButton[size_t(i)]->hasFocus())
                    return i;
            }
            return -1;
        };
        focus.push_back(focused());
        for (int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Up, Qt::Key_Left}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            focus.push_back(focused());
        }
        box.endMessage(1);
    });
    MsgDefs::AppMessageBox().MsgBox(QStringLiteral("Three"), 3, QString());
    EXPECT_EQ(focus, std::vector<int>({0, 1, 2, 1, 0}));
}

TEST_F(MessageBoxTest, MoveableDecidesWhetherThePressDragsTheWindow)
{
    for (bool moveable : {false, true}) {
        MsgDefs::AppMessageBox().setMoveable(moveable);
        QPoint before, after;
        whenShown([&](MessageBox& box) {
            before = box.pos();
            QTest::mousePress(box.MsgText, Qt::LeftButton, {}, QPoint(2, 2));
            QTest::mouseMove(box.MsgText, QPoint(40, 30));
            QTest::mouseRelease(box.MsgText, Qt::LeftButton, {}, QPoint(40, 30));
            after = box.pos();
            box.endMessage(1);
        });
        MsgDefs::AppMessageBox().MsgBox(QStringLiteral("Drag me"), 0, QString());
        if (moveable)
            EXPECT_NE(after, before);
        else
            EXPECT_EQ(after, before);
    }
}

TEST_F(MessageBoxTest, HeadingFollowsActivationAndTheFocusComesBackFromAnotherProgram)
{
    MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
    box.setModal(false);
    box.MsgBox(QStringLiteral("Three buttons"), 3 + 256, QString());
    MessageBox* open = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<MessageBox*>(w); b && b->isVisible())
            open = b;
    }
    ASSERT_TRUE(open);
    ASSERT_TRUE(waitUntil([&] { return open->HeadingActive; }));
    EXPECT_TRUE(open->MsgButton[1]->hasFocus()); // the default button
    // Theme 0's heading colour 220 darkened by 150, lightening to the right.
    const auto headingLeft = [&] { return PersistentImage::image(open->TopHeading).pixelColor(0, 5).rgb(); };
    EXPECT_EQ(headingLeft(), QColor(70, 70, 70).rgb());
    open->MsgButton[2]->SetFocus();

    // Another window of the program: the heading goes inactive within the watch's 100 ms.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return !open->HeadingActive; }));
    EXPECT_EQ(headingLeft(), platform::ui::ToQColor(0x80000003u).rgb());

    // Back from a window of the program: the window is armed afresh, the default button again.
    open->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return open->HeadingActive; }));
    EXPECT_TRUE(open->MsgButton[1]->hasFocus());
    EXPECT_EQ(headingLeft(), QColor(70, 70, 70).rgb());

    // Away to another program and back: the focus returns to the button that had it last.
    open->MsgButton[2]->SetFocus();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return !open->HeadingActive; }));
    // The program loses activation as the user turns to another program.
    Q_EMIT qGuiApp->focusWindowChanged(nullptr);
    open->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return open->HeadingActive; }));
    EXPECT_TRUE(open->MsgButton[2]->hasFocus());
    open->endMessage(2);
}

TEST(DrawGradient, EightyFiveBandsLightenOrDarkenByThree)
{
    QWidget heading;
    heading.resize(271, 22); // 4065 twips: bands of 48 twips, 85 of them cover 4080
    const auto bandValue = [&](int band) {
        const int x = platform::ui::TwipsToPixels((band - 1) * 48 + 24);
        return PersistentImage::image(&heading).pixelColor(x, 10).red();
    };
    MsgDefs::DrawGradient(&heading, Rgb(10, 10, 10), 3, true, true);
    EXPECT_EQ(bandValue(1), 10);
    EXPECT_EQ(bandValue(2), 10);
    EXPECT_EQ(bandValue(3), 13);
    EXPECT_EQ(bandValue(30), 10 + 3 * 14);
    EXPECT_EQ(bandValue(31), 10 + 3 * 15);
    EXPECT_EQ(bandValue(84), 10 + 3 * 68);

    MsgDefs::DrawGradient(&heading, Rgb(100, 100, 100), 3, true, false);
    EXPECT_EQ(bandValue(3), 100);
    EXPECT_EQ(bandValue(4), 103);
    EXPECT_EQ(bandValue(84), 100 + 3 * 27);

    MsgDefs::DrawGradient(&heading, Rgb(240, 240, 240), 3, true, true);
    EXPECT_EQ(bandValue(84), 255); // light colours reach white and stay

    MsgDefs::DrawGradient(&heading, Rgb(30, 30, 30), 3, false, false);
    EXPECT_EQ(bandValue(10), 3);
    EXPECT_EQ(bandValue(11), 0);
    EXPECT_EQ(bandValue(60), 0); // dark colours reach black and stay

    // Directions outside 1..4 paint as direction 1; the colour -1 paints nothing.
    QWidget tall;
    tall.resize(20, 85);
    MsgDefs::DrawGradient(&tall, Rgb(200, 200, 200), 1, false, false);
    const QImage one = PersistentImage::image(&tall);
    EXPECT_EQ(one.pixelColor(5, 1).red(), 197);
    for (int direction : {0, 5}) {
        MsgDefs::DrawGradient(&tall, Rgb(200, 200, 200), direction, false, false);
        EXPECT_EQ(PersistentImage::image(&tall), one) << direction;
    }
    MsgDefs::DrawGradient(&tall, 0xFFFFFFFFu, 2, true, true);
    EXPECT_EQ(PersistentImage::image(&tall), one);
}

TEST_F(MessageBoxTest, EachButtonSetAndIconMatchesItsReferenceImage)
{
    const struct {
        int flags;
        const char* prompt;
        const char* name;
    } cases[] = {
        {0 + 16, "The Orvalen data file is missing or corrupted!", "msgbox-ok-critical"},
        {1 + 32, "Save the changes to this playlist?", "msgbox-okcancel-question"},
        {2 + 48, "The disc could not be read.\r\nTry again?", "msgbox-abortretryignore-exclamation"},
        {3 + 64, "The alarm clock is on.\r\nDo you want to exit anyway?\r\n(It will not sound.)",
            "msgbox-yesnocancel-information"},
        {4 + 256, "Delete the playlist?", "msgbox-yesno-plain"},
        {5, "No CD found in the drive.", "msgbox-retrycancel-plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        whenShown([&](MessageBox& box) {
            QTest::qWait(150); // the focus settles on the default button
            testsupport::expectMatchesReference(
                &box, QStringLiteral("tests/uiservices"), QLatin1String(c.name), 16, 40);
            box.endMessage(1);
        });
        MsgDefs::AppMessageBox().MsgBox(QString::fromLatin1(c.prompt), c.flags, QString());
    }
}

// A box is modal to the window it speaks for (the one active at the call, or the one that opened
// the active pop-up) or to none, never to the whole program: a click in the alarm's window, which
// answers under every box, reaches its button while the box waits, and so does one in any other
// window when the box came from the tray. A box modal to the whole program (a pop-up's choice's
// box was) kept Snooze from the user until the box was answered.
TEST_F(MessageBoxTest, ABoxIsModalToTheWindowItSpeaksForOrToNoneNeverToTheWholeProgram)
{
    QWidget worked;
    worked.setWindowTitle(QStringLiteral("Worked in"));
    worked.resize(300, 200);
    QWidget alarm;
    alarm.setWindowTitle(QStringLiteral("Alarm"));
    alarm.resize(300, 200);
    alarm.move(400, 0);
    CommonRoutines::SetAnswersUnderBoxes(&alarm);
    auto* snooze = new QPushButton(QStringLiteral("Snooze"), &alarm);
    snooze->setGeometry(10, 10, 100, 30);
    auto* other = new QPushButton(QStringLiteral("Other"), &worked);
    other->setGeometry(10, 10, 100, 30);
    // A pop-up the worked-in window opened, as the player's order list.
    QWidget popup(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    popup.setWindowTitle(QStringLiteral("Pop-up"));
    popup.setGeometry(0, 300, 200, 100);
    CommonRoutines::SetBoxesSpeakFor(&popup, &worked);
    worked.show();
    alarm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&worked) && QTest::qWaitForWindowExposed(&alarm));

    enum Active { None, Worked, Alarm, Popup };
    const struct {
        const char* name;
        Active active;
        bool fromTheTray;
        QWidget* modalTo; // null: modal to none
    } cases[] = {
        {"from the window the user works in", Worked, false, &worked},
        {"from a timer while the alarm's window is active", Alarm, false, nullptr},
        {"from the tray while a window is active", Worked, true, nullptr},
        {"with no window active", None, false, nullptr},
        {"from a pop-up's choice", Popup, false, &worked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* const windows[] = {nullptr, &worked, &alarm, &popup};
        QWidget* active = windows[c.active];
        popup.setVisible(c.active == Popup);
        if (active) {
            active->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(active));
        } else {
            QApplication::setActiveWindow(nullptr);
            ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() == nullptr; }));
        }
        int snoozed = 0;
        int otherClicked = 0;
        const auto s = QObject::connect(snooze, &QPushButton::clicked, [&] { ++snoozed; });
        const auto o = QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicked; });
        std::optional<QWidget*> parent;
        Qt::WindowModality modality = Qt::ApplicationModal;
        whenShown([&](MessageBox& box) {
            parent = box.parentWidget();
            modality = box.windowModality();
            // Clicks as the window system delivers them, through the toolkit's modal check.
            QTest::mouseClick(alarm.windowHandle(), Qt::LeftButton, {}, snooze->geometry().center());
            QTest::mouseClick(worked.windowHandle(), Qt::LeftButton, {}, other->geometry().center());
            QTest::qWait(20);
            box.endMessage(1);
        });
        {
            std::unique_ptr<CommonRoutines::BoxesFromOutsideWindows> fromTheTray;
            if (c.fromTheTray)
                fromTheTray = std::make_unique<CommonRoutines::BoxesFromOutsideWindows>();
            EXPECT_EQ(MsgDefs::AppMessageBox().MsgBox(QStringLiteral("A connection"), 64, QString()), 1);
        }
        QObject::disconnect(s);
        QObject::disconnect(o);
        ASSERT_TRUE(parent) << "no box came up";
        EXPECT_EQ(*parent, c.modalTo);
        EXPECT_EQ(modality, c.modalTo ? Qt::WindowModal : Qt::NonModal);
        EXPECT_EQ(snoozed, 1) << "the alarm's button answers under the box";
        EXPECT_EQ(otherClicked, c.modalTo ? 0 : 1) << "the window the box speaks for waits for it, and only that one";
    }
}

namespace {

// The message boxes shown now, oldest first.
QList<MessageBox*> openBoxes()
{
    QList<MessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<MessageBox*>(w); box && box->isVisible() && !box->ended())
            boxes << box;
    }
    return boxes;
}

MessageBox* openBoxWith(const QString& text)
{
    for (MessageBox* box : openBoxes()) {
        if (box->MsgText->text() == text)
            return box;
    }
    return nullptr;
}

} // namespace

// A box from outside the windows (the tray, a timer) is shown without a wait of its own: the call
// returns at once and the answer comes when the user gives it, the box modal to no window and not
// kept above the windows opened after it. The same request while its box is open brings that box
// to the front instead of stacking an identical one; the program's end closes every open box, each
// answered as cancelled. Before, each such box waited in a loop of its own: a later box's wait held
// an earlier one's answer, and Exit chosen twice showed two questions.
TEST_F(MessageBoxTest, ABoxFromOutsideTheWindowsAnswersWhenItEndsAndTheSameRequestNeverStacks)
{
    MsgBoxEnhanced& msg = MsgDefs::AppMessageBox();
    QList<std::pair<QString, int>> answers;
    const auto ask = [&](const QString& text, const QString& key = QString()) {
        msg.MsgBoxAsync(
            text, 36, QStringLiteral("Question"),
            [&answers, text](int answer) {
                answers << std::pair {text, answer};
            },
            key);
    };

    ask(QStringLiteral("Make a playlist?"));
    EXPECT_TRUE(answers.isEmpty()) << "the call returns before the answer";
    MessageBox* first = openBoxWith(QStringLiteral("Make a playlist?"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(first->windowModality(), Qt::NonModal);
    ASSERT_TRUE(waitUntil([&] { return first->HeadingActive; }));
    EXPECT_FALSE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "kept above later windows";

    // The same request, by its text or by its key, while its box is open.
    ask(QStringLiteral("Make a playlist?"));
    ask(QStringLiteral("Exit now?"), QStringLiteral("exit"));
    ask(QStringLiteral("Exit now?"), QStringLiteral("exit"));
    ask(QStringLiteral("Exit at last?"), QStringLiteral("exit"));
    EXPECT_EQ(openBoxes().size(), 2);
    EXPECT_FALSE(openBoxWith(QStringLiteral("Exit at last?")));

    // Answered by its button: the answer comes once, the box goes.
    QPointer<MessageBox> exitBox = openBoxWith(QStringLiteral("Exit now?"));
    ASSERT_TRUE(exitBox);
    QTest::mouseClick(exitBox->MsgButton[1], Qt::LeftButton);
    EXPECT_EQ(answers, (QList<std::pair<QString, int>> {{QStringLiteral("Exit now?"), MsgBoxEnhanced::IDNO}}));
    EXPECT_TRUE(waitUntil([&] { return !exitBox; }));

    // Once answered, the request may ask again; the end answers every open box as cancelled.
    ask(QStringLiteral("Exit at last?"), QStringLiteral("exit"));
    ASSERT_EQ(openBoxes().size(), 2);
    answers.clear();
    CommonRoutines::CloseWaitingBoxes();
    EXPECT_TRUE(openBoxes().isEmpty());
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers,
        (QList<std::pair<QString, int>> {{QStringLiteral("Exit at last?"), MsgBoxEnhanced::IDCANCEL},
            {QStringLiteral("Make a playlist?"), MsgBoxEnhanced::IDCANCEL}}));
}

// When a box that held the focus is answered, the focus goes back to the window active at its
// call, or, when that one has gone, to the box still open, so that Return reaches a window; and
// the boxes still open come back over a window that stood over them once it gives up the top.
TEST_F(MessageBoxTest, AnAnsweredBoxLeavesTheFocusWhereTheKeysReachAWindow)
{
    MsgBoxEnhanced& msg = MsgDefs::AppMessageBox();
    QWidget worked;
    ASSERT_TRUE(showWorkedIn(worked));
    const auto activeTitle = [] {
        QWidget* active = QApplication::activeWindow();
        return active ? active->windowTitle() + QLatin1Char('/') + active->objectName() : QStringLiteral("none");
    };
    const auto show = [&](const QString& text) -> QPointer<MessageBox> {
        msg.MsgBoxAsync(text, 0, text);
        QPointer<MessageBox> box = openBoxWith(text);
        if (!box || !waitUntil([&] { return box && box->HeadingActive; }))
            return nullptr;
        return box;
    };
    const auto answer = [](QPointer<MessageBox>& box) {
        QTest::mouseClick(box->MsgButton[0], Qt::LeftButton);
        return waitUntil([&] { return !box; });
    };

    QPointer<MessageBox> first = show(QStringLiteral("First"));
    ASSERT_TRUE(first);
    QPointer<MessageBox> second = show(QStringLiteral("Second"));
    ASSERT_TRUE(second);
    ASSERT_TRUE(answer(second));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == first; }))
        << "the window active at the call, the first box: " << qPrintable(activeTitle());

    // A window brought over the box, then giving up the top: the box comes back with the focus.
    QWidget over;
    over.setWindowTitle(QStringLiteral("Over"));
    over.setGeometry(first->geometry().adjusted(-20, -20, 20, 20));
    over.show();
    over.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&over));
    CommonRoutines::BringWaitingBoxesForward(CommonRoutines::BoxesForward::Alone);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == first; })) << qPrintable(activeTitle());
    over.hide();

    // The window active at the first box's call has gone: the focus goes to the box still open.
    QPointer<MessageBox> third = show(QStringLiteral("Third"));
    ASSERT_TRUE(third);
    first->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return first->HeadingActive; }));
    worked.hide();
    ASSERT_TRUE(answer(first));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == third; })) << qPrintable(activeTitle());
    ASSERT_TRUE(answer(third));

    // With the window back, the last box answered gives it the focus again.
    worked.show();
    worked.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&worked));
    QPointer<MessageBox> last = show(QStringLiteral("Last"));
    ASSERT_TRUE(last);
    ASSERT_TRUE(answer(last));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &worked; })) << qPrintable(activeTitle());
}

// A command from outside that comes under a box modal to a minimised window brings that window
// back, un-minimised, with the box, which takes the focus; with no box waiting there is nothing to
// bring, whoever asks. The ring's end brings the boxes alone (above).
TEST_F(MessageBoxTest, ACommandFromOutsideBringsTheWaitingBoxWithItsMinimisedWindow)
{
    EXPECT_FALSE(CommonRoutines::BringWaitingBoxesForward(CommonRoutines::BoxesForward::WithTheirWindows));
    EXPECT_FALSE(CommonRoutines::BringWaitingBoxesForward(CommonRoutines::BoxesForward::Alone));
    QWidget worked;
    ASSERT_TRUE(showWorkedIn(worked));

    bool brought = false;
    whenShown([&](MessageBox& box) {
        EXPECT_EQ(box.parentWidget(), &worked) << "the box is modal to the window it speaks for";
        worked.showMinimized();
        EXPECT_TRUE(waitUntil([&] { return worked.isMinimized(); }, 10000));
        brought = CommonRoutines::BringWaitingBoxesForward(CommonRoutines::BoxesForward::WithTheirWindows);
        EXPECT_TRUE(waitUntil([&] { return !worked.isMinimized() && worked.isVisible(); }, 10000))
            << "the window the box is modal to stays minimised";
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &box; }, 10000));
        box.endMessage(1);
    });
    MsgDefs::AppMessageBox().MsgBox(QStringLiteral("Under a command"), 0, QString());
    EXPECT_TRUE(brought);
    EXPECT_FALSE(CommonRoutines::BringWaitingBoxesForward(CommonRoutines::BoxesForward::WithTheirWindows));
}
