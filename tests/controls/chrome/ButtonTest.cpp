/*
 * Checks the round button's geometry, colours, events and saved properties. Input is sent straight
 * to the button, and its signals are recorded as text in one list, so their order and the pressed
 * state at that moment can be compared together. Drawing is checked on grabbed images, by points
 * on the rim and by reference pictures. The fixture makes a new host and button for each test.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "ChromeTestSupport.h"
#include "ReferenceImage.h"
#include "controls/chrome/Button.h"
#include "widgets/TwipsGeometry.h"

namespace {

using platform::ui::Rgb;
using platform::ui::ToQColor;

// The help button 375 x 375 twips (25 x 25 pixels): W = H = 365, r = 182 (182.5 rounded to even).
struct ButtonFixture : ::testing::Test {
    QWidget host;
    Button* button = new Button(&host);
    QStringList events;

    void SetUp() override
    {
        host.resize(60, 60);
        controls::MoveTwips(button, 0, 0, 375, 375);
        button->setCaption(QStringLiteral("?"));
        button->setButtonColor(Rgb(255, 255, 0));
        QObject::connect(button, &Button::Click, button, [this] { events << "Click"; });
        // Pressed() is read while the signal runs, so the text tells whether the state had already
        // changed when MouseDown arrived.
        QObject::connect(button, &Button::MouseDown, button, [this](int b, int, float, float) {
            events << QString("MouseDown(%1,%2)").arg(b).arg(button->Pressed() ? "sunken" : "raised");
        });
        QObject::connect(button, &Button::MouseUp, button, [this](int b, int, float, float) {
            events << QString("MouseUp(%1,%2)").arg(b).arg(button->Pressed() ? "sunken" : "raised");
        });
        QObject::connect(button, &Button::MouseMove, button, [this](int, int, float, float) { events << "MouseMove"; });
    }

    // Whether `colour` is within a pixel of `at` (the rim is one pixel wide on a rounded curve).
    static bool near(const QImage& img, QPoint at, const QColor& wanted)
    {
        const QRgb colour = wanted.rgb();
        // Looks at the 3 x 3 pixels round the point; valid() skips those beyond the image's edge.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (img.valid(at + QPoint(dx, dy)) && img.pixel(at + QPoint(dx, dy)) == colour)
                    return true;
        return false;
    }
};

TEST_F(ButtonFixture, TheRadiusRoundsHalvesToEvenAndFollowsTheLongerSide)
{
    EXPECT_EQ(button->FaceWidth(), 365);
    EXPECT_EQ(button->Radius(), 182);
    // The face is 10 twips smaller than the control: 600 - 10 = 590, half of which is 295. The
    // shorter side of 300 has no say.
    controls::MoveTwips(button, 0, 0, 600, 300);
    EXPECT_EQ(button->Radius(), 295);
    // (645 - 10) / 2 = 317.5 goes up to 318, while 182.5 above goes down to 182: halves go to the
    // even neighbour.
    controls::MoveTwips(button, 0, 0, 300, 645);
    EXPECT_EQ(button->Radius(), 318); // 317.5 to even
}

TEST_F(ButtonFixture, TheRimIsRaisedAndSunkenWhileHeld)
{
    // Points on the outer rim at 315 degrees (lower right) and 135 degrees (upper left), and the
    // innermost rim 30 twips (2 pixels) further in.
    const double c = 365.0 / 2 / 15;
    const double r = 182.0 / 15;
    const double d = 0.7071;
    // In pixels c is about 12.17 and r 12.13, so the rim lies 8.58 from the centre on both axes:
    // lower right at (20, 20), upper left at (4, 4). Two pixels further in, the points are (19,
    // 19) and (5, 5).
    const QPoint lowerRight(int(c + r * d), int(c + r * d));
    const QPoint upperLeft(int(std::lround(c - r * d)), int(std::lround(c - r * d)));
    const QPoint innerLowerRight(int(c + (r - 2) * d), int(c + (r - 2) * d));
    const QPoint innerUpperLeft(int(std::lround(c - (r - 2) * d)), int(std::lround(c - (r - 2) * d)));

    QImage raised = button->grab().toImage();
    EXPECT_TRUE(near(raised, lowerRight, Qt::black));
    EXPECT_TRUE(near(raised, upperLeft, Qt::white));
    EXPECT_TRUE(near(raised, innerLowerRight, QColor(192, 192, 192)));
    EXPECT_TRUE(near(raised, innerUpperLeft, ToQColor(Button::k3DLight)));
    EXPECT_FALSE(near(raised, lowerRight, Qt::white));
    EXPECT_EQ(raised.pixelColor(5, 12), QColor(255, 255, 0)) << "the face";

    chrometest::press(button, QPointF(12, 12));
    QImage sunken = button->grab().toImage();
    EXPECT_TRUE(near(sunken, lowerRight, Qt::white));
    EXPECT_TRUE(near(sunken, innerLowerRight, Qt::white));
    EXPECT_TRUE(near(sunken, upperLeft, Qt::black));
    EXPECT_TRUE(near(sunken, innerUpperLeft, Qt::black));
    EXPECT_FALSE(near(sunken, lowerRight, Qt::black));
    chrometest::release(button, QPointF(12, 12));
    EXPECT_EQ(button->grab().toImage(), raised);
}

TEST_F(ButtonFixture, APressRepaintsBeforeMouseDownAndAClickFollowsMouseUp)
{
    chrometest::click(button, QPointF(12, 12));
    EXPECT_EQ(events, QStringList({"MouseDown(1,sunken)", "MouseUp(1,raised)", "Click"}));
    events.clear();
    chrometest::press(button, QPointF(12, 12), Qt::RightButton);
    // (40, 40) lies outside the 25 x 25 pixel button. MouseUp still arrives, with the button
    // already raised.
    chrometest::release(button, QPointF(40, 40), Qt::RightButton);
    EXPECT_EQ(events, QStringList({"MouseDown(2,sunken)", "MouseUp(2,raised)"})) << "released outside: no click";
}

TEST_F(ButtonFixture, EnterClicksOnlyWhileFocused)
{
    host.show();
    // The same key event goes to the button before and after it has the focus, sent directly so
    // that Qt's own key routing plays no part.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(events.isEmpty());
    // HasFocus follows the focus event, so the window need not be active.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(button, &in);
    ASSERT_TRUE(button->HasFocus());
    QApplication::sendEvent(button, &enter);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Space adds no second Click: the one in the list comes from Enter.
    QApplication::sendEvent(button, &space);
    EXPECT_EQ(events, QStringList({"Click"}));
}

TEST_F(ButtonFixture, DisabledItIsGreyAndRaisesNothing)
{
    const QImage enabled = button->grab().toImage();
    button->setEnabledState(false);
    const QImage disabled = button->grab().toImage();
    EXPECT_NE(enabled, disabled);
    // The darkest caption pixel: the fore colour enabled, &H808080 disabled.
    auto darkest = [](const QImage& img) {
        // Text edges are blended, so the darkest pixel in the caption's area stands for its
        // colour. The yellow face has a grey value of 215 and does not disturb the search.
        int least = 255;
        for (int x = 8; x <= 16; ++x)
            for (int y = 6; y <= 18; ++y)
                least = std::min(least, qGray(img.pixel(x, y)));
        return least;
    };
    EXPECT_LT(darkest(enabled), 60);
    EXPECT_EQ(darkest(disabled), 128);
    host.show();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(ButtonFixture, TheSavedBackColorIsNotReadBack)
{
    button->setBackColor(Rgb(0, 0, 255));
    button->setEnabledState(false);
    QVariantMap bag;
    button->WriteProperties(bag);
    EXPECT_EQ(bag.value("BackColor").toUInt(), Rgb(0, 0, 255));
    EXPECT_EQ(bag.value("Enabled").toBool(), false);
    Button copy(&host);
    // The saved back colour is skipped on reading and stays at its default, while the face colour,
    // caption and enabled state come across.
    copy.ReadProperties(bag);
    EXPECT_EQ(copy.BackColor(), Button::kDefaultBackColor);
    EXPECT_EQ(copy.ButtonColor(), Rgb(255, 255, 0));
    EXPECT_FALSE(copy.Enabled());
    EXPECT_EQ(copy.Caption(), QStringLiteral("?"));
}

TEST_F(ButtonFixture, ACaptionWiderThanTheButtonStartsFiveTwipsIn)
{
    button->setCaption(QStringLiteral("A wide caption"));
    // Centring would put the start of a text wider than the button left of its edge, so the margin
    // takes over.
    EXPECT_EQ(button->CaptionPosition().x(), Button::kCaptionMargin);
}

TEST_F(ButtonFixture, LooksAsItsReferencesNormalPressedAndDisabled)
{
    button->setButtonColor(Button::kDefaultButtonColor);
    button->setBackColor(Rgb(230, 230, 230));
    testsupport::expectMatchesReference(
        button, QStringLiteral("tests/controls/chrome"), QStringLiteral("button-normal"));
    chrometest::press(button, QPointF(12, 12));
    testsupport::expectMatchesReference(
        button, QStringLiteral("tests/controls/chrome"), QStringLiteral("button-pressed"));
    // Released first, so that the disabled picture does not show the pressed state.
    chrometest::release(button, QPointF(12, 12));
    button->setEnabledState(false);
    testsupport::expectMatchesReference(
        button, QStringLiteral("tests/controls/chrome"), QStringLiteral("button-disabled"));
}

} // namespace
