/*
 * Checks a check box control with its own box and caption: how value, mouse, keys and focus work
 * together, and how it lays itself out and looks. The fixture records signals as strings, so a
 * test can compare the exact order of mouse, key and Click events. A change of value is what
 * raises Click, whether it comes from code, a mouse click, the space key or loaded properties.
 * Layout is checked in twips, 15 to the pixel, while events are sent in pixels. The last tests
 * need real window activation, because the control takes the focus as a result of it.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "ChromeTestSupport.h"
#include "ReferenceImage.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransparentModule.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

using chrometest::f;

struct CheckFixture : ::testing::Test {
    QWidget window;
    TransCheck* check = new TransCheck(&window);
    QStringList events;

    void SetUp() override
    {
        // The control gets its place, caption and visible window before the signals are connected,
        // so the setup leaves the event list empty. 2400 x 255 twips are 160 x 17 pixels.
        window.resize(300, 100);
        check->setObjectName(QStringLiteral("Check1"));
        controls::MoveTwips(check, 150, 150, 2400, 255);
        check->setCaption(QStringLiteral("Continuous play"));
        window.show();
        // Reads the value while the signal is being raised, so the recorded text proves that the
        // new value is stored before Click goes out.
        QObject::connect(
            check, &TransCheck::Click, check, [this] { events << QString("Click(%1)").arg(check->Value()); });
        QObject::connect(
            check, &TransCheck::KeyDown, check, [this](int k, int) { events << QString("KeyDown(%1)").arg(k); });
        QObject::connect(
            check, &TransCheck::KeyPress, check, [this](int k) { events << QString("KeyPress(%1)").arg(k); });
        QObject::connect(
            check, &TransCheck::KeyUp, check, [this](int k, int) { events << QString("KeyUp(%1)").arg(k); });
        QObject::connect(check, &TransCheck::MouseDown, check,
            [this](int b, int, float x, float y) { events << QString("MouseDown(%1,%2,%3)").arg(b).arg(f(x), f(y)); });
        QObject::connect(check, &TransCheck::MouseUp, check,
            [this](int b, int, float, float) { events << QString("MouseUp(%1)").arg(b); });
    }
};

TEST_F(CheckFixture, AssigningValueRaisesClickOnlyForAChange)
{
    struct Case {
        int assigned;
        int stored;
        bool click;
    };
    // The cases run in order on one control that starts at 0. 5 is stored as 1 and counts as a
    // change; 1 and -1 then also mean 1 and stay silent. The first 0 is a change, the second is
    // not.
    for (const Case c :
        {Case {5, 1, true}, Case {1, 1, false}, Case {-1, 1, false}, Case {0, 0, true}, Case {0, 0, false}}) {
        events.clear();
        check->setValue(c.assigned);
        EXPECT_EQ(check->Value(), c.stored) << c.assigned;
        EXPECT_EQ(events, c.click ? QStringList {QString("Click(%1)").arg(c.stored)} : QStringList {}) << c.assigned;
    }
}

TEST_F(CheckFixture, AClickAnywhereTogglesWithTheElementsCoordinates)
{
    // Box (0..195 twips), caption (from 270), free area to the right of the caption. Coordinates
    // are relative to the element under the pointer.
    const QRectF caption = check->CaptionRect();
    struct Case {
        QPointF pixels;
        QString down;
    };
    // CaptionRect is in twips: 150 twips past the caption's right edge, divided by 15 to get the
    // pixel to click.
    const double freeX = (caption.right() + 150) / 15;
    // The same y, pixel 4 or 60 twips, reads 30 over the box, whose top is at 30, and 60 over the
    // caption and the free area. Pixel x = 20 is 300 twips, less the caption's left of 270, so 30.
    const std::vector<Case> cases = {
        {QPointF(5, 4), QString("MouseDown(1,75,30)")},
        {QPointF(20, 4), QString("MouseDown(1,%1,60)").arg(20 * 15 - 270)},
        {QPointF(freeX, 4), QString("MouseDown(1,%1,60)").arg(f(float(freeX * 15)))},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "click at " << c.pixels.x() << "," << c.pixels.y());
        events.clear();
        chrometest::click(check, c.pixels);
        // Follows the toggling from the starting value 0: 1, 0, 1 over the three clicks.
        expected = 1 - expected;
        EXPECT_EQ(check->Value(), expected);
        EXPECT_EQ(events, (QStringList {c.down, "MouseUp(1)", QString("Click(%1)").arg(expected)}));
    }

    // Twice on the caption: back to the first state, one Click per change.
    events.clear();
    const int before = check->Value();
    chrometest::click(check, QPointF(20, 4));
    chrometest::click(check, QPointF(20, 4));
    EXPECT_EQ(check->Value(), before);
    EXPECT_EQ(events.filter("Click").size(), 2);

    // A release outside the control, or of the right button, toggles nothing.
    events.clear();
    // Pixel row 40 lies below the control, which is only 17 pixels high. The right button is
    // pressed and released inside, so there only the button can prevent the toggle.
    chrometest::press(check, QPointF(20, 4));
    chrometest::release(check, QPointF(20, 40));
    chrometest::press(check, QPointF(20, 4), Qt::RightButton);
    chrometest::release(check, QPointF(20, 4), Qt::RightButton);
    EXPECT_EQ(check->Value(), before);
    EXPECT_TRUE(events.filter("Click").isEmpty());
}

TEST_F(CheckFixture, SpaceTogglesWhenItComesUp)
{
    check->setFocus();
    // The value changes on release, so Click follows KeyUp.
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_EQ(check->Value(), 1);
    EXPECT_EQ(events, (QStringList {"KeyDown(32)", "KeyPress(32)", "KeyUp(32)", "Click(1)"}));
    events.clear();
    // An arrow key has no character, so it gives KeyDown and KeyUp without KeyPress. Qt::Key_Right
    // is reported as 39, not as Qt's own key value.
    QTest::keyClick(check, Qt::Key_Right);
    EXPECT_EQ(check->Value(), 1);
    EXPECT_EQ(events, (QStringList {"KeyDown(39)", "KeyUp(39)"}));
}

TEST_F(CheckFixture, ADisabledControlRaisesNothing)
{
    check->setEnabled(false);
    // Cleared after disabling, so only the reaction to the input below is counted.
    events.clear();
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(20, 4));
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_EQ(check->Value(), 0);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(CheckFixture, BoxAndCaptionFollowTheHeightAndAlignment)
{
    ASSERT_DOUBLE_EQ(check->CaptionRect().height(), QFontMetrics(check->font()).height() * 15.0);
    // The box is centred in the height: (255 - 195) / 2 = 30 twips from the top.
    EXPECT_EQ(check->BoxRect(), QRectF(0, 30, 195, 195));
    EXPECT_EQ(check->CaptionRect().topLeft(), QPointF(270, 0));

    // 90 twips is less than the box needs, so the height ends at 195 and the box's top at 0.
    controls::SetHeightTwips(check, 90);
    EXPECT_EQ(controls::HeightTwips(check), 195.0) << "never lower than the box";
    EXPECT_EQ(check->BoxRect().top(), 0);

    // Alignment 1: the box at the right edge, the caption at 30; not rearranged by a new width.
    controls::SetHeightTwips(check, 255);
    check->setAlignment(1);
    EXPECT_EQ(check->BoxRect().topLeft(), QPointF(2400 - 195, 30));
    EXPECT_EQ(check->CaptionRect().left(), 30);
    controls::SetWidthTwips(check, 3000);
    // The box stays at 2205, the place worked out for the old width; at the new right edge it
    // would be at 2805.
    EXPECT_EQ(check->BoxRect().left(), 2400 - 195);

    // A caption much taller than the control drops by 30 twips.
    check->setFontSize(20);
    EXPECT_EQ(check->CaptionRect().top(), 30);
}

TEST_F(CheckFixture, FontSettersKeepTheFontWhenTheyCannotApply)
{
    const QFont before = check->Font();
    // A size of zero, an empty name and an unknown family are each ignored, and the font must
    // equal the one saved before.
    check->setFontSize(0);
    check->setFontName(QString());
    check->setFontName(QStringLiteral("No Such Face 12345"));
    EXPECT_EQ(check->Font(), before);
    // The name is matched without regard to case and read back in the font's own spelling.
    check->setFontName(QStringLiteral("liberation sans"));
    EXPECT_EQ(check->FontName(), QStringLiteral("Liberation Sans"));
    check->setFontBold(true);
    EXPECT_TRUE(check->FontBold());
    EXPECT_GT(check->CaptionRect().width(), 0);
}

TEST(TransCheck, AValueSetWhileTheHostLoadsIsReportedAtOnce)
{
    QWidget host;
    auto* check = new TransCheck(&host);
    QStringList seen;
    QObject::connect(check, &TransCheck::Click, check, [&] { seen << QString::number(check->Value()); });
    check->setValue(1);
    EXPECT_EQ(seen, QStringList {"1"}) << "before the window is shown";
    EXPECT_FALSE(host.isVisible());
}

TEST(TransCheck, SavedPropertiesKeepTheirNamesAndDefaults)
{
    QWidget host;
    auto* check = new TransCheck(&host);
    // The name must be set before the properties are read, since an empty map makes the caption
    // fall back to it.
    check->setObjectName(QStringLiteral("Days"));
    QVariantMap bag;
    check->ReadProperties({});
    EXPECT_EQ(check->Caption(), QStringLiteral("Days")) << "the caption defaults to the control's name";
    check->WriteProperties(bag);
    // The font parts are always written: their defaults (0 and "") never match a real font.
    EXPECT_EQ(QStringList(bag.keys()), (QStringList {"FontName", "FontSize"}));

    // Created after the first read, so it counts only the Click that loading the value 1 raises.
    QSignalSpy clicks(check, &TransCheck::Click);
    check->ReadProperties({{"VALUE", 1}, {"caption", "Sunday"}, {"ForeColor", 0xFF}, {"Alignment", 1}});
    EXPECT_EQ(clicks.count(), 1) << "loaded through the setter";
    bag.clear();
    check->WriteProperties(bag);
    // Lookups in a QVariantMap depend on case, so this fixes the saved spelling, though reading
    // accepts "VALUE".
    EXPECT_EQ(bag.value("value").toInt(), 1) << "the check state is saved as \"value\"";
    EXPECT_EQ(bag.value("Caption").toString(), QStringLiteral("Sunday"));
    EXPECT_EQ(bag.value("ForeColor").toUInt(), 0xFFu);
    EXPECT_EQ(bag.value("Alignment").toInt(), 1);
}

TEST(TransCheck, FirstInTabOrderItTakesTheFocusAfterEachActivation)
{
    QWidget window;
    window.resize(200, 80);
    auto* check = new TransCheck(&window);
    controls::MoveTwips(check, 150, 150, 2000, 255);
    auto* other = new PushButton(QStringLiteral("Other"), &window);
    other->move(10, 40);
    QWidget elsewhere;
    elsewhere.resize(50, 50);
    elsewhere.move(400, 400);
    elsewhere.show();
    window.show();

    // The second round shows that the focus is taken again on a later activation, not only on the
    // first.
    for (int round = 0; round < 2; ++round) {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Puts the focus on the other control, so the check box can end up with it only by taking
        // it back.
        other->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return check->hasFocus(); }, 1000)) << "round " << round;
        EXPECT_TRUE(check->BackgroundCaptured());
        // Activating another window makes this one inactive, so the next round is a true new
        // activation.
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    }
}

TEST(TransCheck, LooksInItsStates)
{
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(252, 255, 8));
    window.setPalette(palette);
    window.resize(200, 140);
    // Created first, so it is first in the tab order, and placed out of view. Otherwise the first
    // check box would take the focus on activation and spoil its picture without focus.
    auto* first = new PushButton(QStringLiteral("x"), &window);
    first->move(-50, -50);
    struct Look {
        const char* name;
        int value;
        int alignment;
        int appearance;
        bool enabled;
        bool focus;
    };
    const Look looks[] = {{"check-unchecked", 0, 0, 1, true, false}, {"check-checked", 1, 0, 1, true, false},
        {"check-disabled", 1, 0, 1, false, false}, {"check-focus", 0, 0, 1, true, true},
        {"check-right-flat", 1, 1, 0, true, false}};
    std::vector<TransCheck*> checks;
    int top = 0;
    for (const Look& look : looks) {
        auto* c = new TransCheck(&window);
        // Rows are 360 twips, or 24 pixels, apart: the fifth starts at 150 + 4 * 360 = 1590 twips,
        // pixel 106, and still fits in the window's 140.
        controls::MoveTwips(c, 150, 150 + top, 2400, 255);
        top += 360;
        c->setCaption(QStringLiteral("Continuous play"));
        c->setValue(look.value);
        c->setAlignment(look.alignment);
        c->setAppearance(look.appearance);
        c->setEnabled(look.enabled);
        checks.push_back(c);
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (size_t i = 0; i < checks.size(); ++i) {
        checks[i]->Refresh();
        // Set only once the window is active. Just one look asks for the focus, as only one
        // control can hold it.
        if (looks[i].focus)
            checks[i]->setFocus();
    }
    // A separate loop, so that the focus is already in its final place before the first picture is
    // compared.
    for (size_t i = 0; i < checks.size(); ++i)
        testsupport::expectMatchesReference(checks[i], "tests/controls/chrome", QLatin1String(looks[i].name), 16, 0);
}

} // namespace
