/*
 * Checks the colour themes by painting widgets that are never shown and reading single pixels back
 * from their persistent image. Tests of the gradient painter go through painted(), which returns
 * that image, and mostly through redAt(), which samples it; exact values are checked where a
 * band's position can be calculated, brighter-or-darker relations elsewhere. Tests of whole
 * windows build a form with child controls, apply the theme and read the controls' colour
 * properties and palettes. The chosen theme and pattern are globals, so a test that changes them
 * holds a ThemeGuard first.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

#include "ReferenceImage.h"
#include "services/OrvalenModule.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/PersistentImage.h"
#include "widgets/PushButton.h"

using platform::ui::OleColor;
using platform::ui::Rgb;

// Stand-ins with the class names and colour property of the program's own controls, for the
// choice by kind; tests/controls/lists checks the real dark grid and list box under a theme.
class ColouredControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)
public:
    using QWidget::QWidget;
    // The starting colour differs from the theme colours expected below, so a control still
    // holding it was not recoloured.
    static constexpr quint32 kUntouched = 0x123456;
    quint32 BackColor() const { return m_back; }
    void setBackColor(quint32 c) { m_back = c; }

private:
    quint32 m_back = kUntouched;
};
// Each subclass needs its own Q_OBJECT: without it the meta-object would report the class name
// ColouredControl and a choice by class name could not tell the kinds apart. BackColor itself is
// inherited. This kind takes the caption colour in a window and stays as it was in a dialog.
class NewHeader : public ColouredControl {
    Q_OBJECT
public:
    using ColouredControl::ColouredControl;
};
// Takes the base colour in a window only.
class DarkGrid : public ColouredControl {
    Q_OBJECT
public:
    using ColouredControl::ColouredControl;
};
class Button : public ColouredControl {
    Q_OBJECT
public:
    using ColouredControl::ColouredControl;
};
// The one kind of these five that is recoloured in windows and dialogs alike.
class NewListBox : public ColouredControl {
    Q_OBJECT
public:
    using ColouredControl::ColouredControl;
};
// The reverse of the grid: takes the base colour in a dialog only.
class NewTextbox : public ColouredControl {
    Q_OBJECT
public:
    using ColouredControl::ColouredControl;
};

namespace {

// Copies both globals when it is constructed and puts them back when it goes out of scope, also
// when a failed ASSERT returns early. It must be declared before the first assignment to either
// global, or it would save the changed value.
struct ThemeGuard {
    int theme = OrvalenModule::ColorTheme;
    int pattern = OrvalenModule::ColorPattern;
    ~ThemeGuard()
    {
        OrvalenModule::ColorTheme = theme;
        OrvalenModule::ColorPattern = pattern;
    }
};

// Each call paints a fresh widget, so no earlier painting shows through. The size is in pixels.
QImage painted(QSize size, OleColor colour, int pattern)
{
    QWidget surface;
    surface.resize(size);
    OrvalenModule::PaintGradient(&surface, colour, pattern);
    return PersistentImage::image(&surface);
}

// Red alone is enough because the callers paint greys, whose three channels are equal.
int redAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).red();
}

} // namespace

// The colour is compared as one number with blue in the highest byte, so blue decides almost
// alone: Rgb(0, 0, 153) is 153 * 65536 = 10027008 and gets black, while pure red is only 255 and
// gets white. Rgb(255, 255, 151) is 9961471, just too small. The system colour 0x8000000F would be
// far above the limit as an unsigned number, yet white is expected.
TEST(ButtonCaptionColor, BlackFromTenMillionUpWhiteBelowAndForSystemColours)
{
    const struct {
        OleColor face;
        OleColor caption;
    } cases[] = {
        {10000000, 0},
        {9999999, 0xFFFFFF},
        {Rgb(180, 180, 180), 0},
        {Rgb(255, 0, 0), 0xFFFFFF},
        {Rgb(0, 0, 153), 0},
        {0x8000000Fu, 0xFFFFFF},
        {Rgb(255, 255, 152), 0},
        {Rgb(255, 255, 151), 0xFFFFFF},
    };
    // The loop variable has to be a reference: its distance from cases[0] is the row number in the
    // trace, and a copy would have an unrelated address.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.face);
        EXPECT_EQ(OrvalenModule::ButtonCaptionColor(c.face), c.caption) << c.face;
    }
}

TEST(ThemeEntry, ChecksTheIndexBeforeReadingTheTable)
{
    EXPECT_EQ(OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, 0), Rgb(230, 230, 230));
    EXPECT_EQ(OrvalenModule::ThemeEntry(OrvalenModule::ThemeButtonColors, 5), Rgb(225, 0, 225));
    // A bad index gives an empty optional rather than a colour; -1 and 8 are also the theme
    // numbers the out-of-range test below uses.
    for (int bad : {-1, 8, 32767})
        EXPECT_FALSE(OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, bad).has_value()) << bad;
}

TEST(PaintGradientVertical, EightyFiveBandsDarkenByThreeFromTheStartingEdge)
{
    // 85 pixels of 15 twips: one band per pixel row or column. Neighbouring bands share their
    // edge row and the later band wins it, so from the far edge the first visible row is band 2.
    const OleColor grey = Rgb(230, 230, 230);
    // The side of 85 pixels lies along the gradient. `rows` says that the bands are horizontal,
    // `fromFarEdge` that band 1 starts at the bottom or right.
    const struct {
        int pattern;
        QSize size;
        bool rows;
        bool fromFarEdge;
    } cases[] = {
        {1, {40, 85}, true, false},
        {2, {40, 85}, true, true},
        {3, {85, 40}, false, false},
        {4, {85, 40}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.pattern);
        const QImage image = painted(c.size, grey, c.pattern);
        ASSERT_FALSE(image.isNull());
        const auto bandValue = [&](int band) {
            // From the near edge band 1 is pixel 0 and band 85 is pixel 84. From the far edge band
            // 2 is pixel 84 and band 85 is pixel 1; band 1 would be pixel 85, outside the image,
            // which is why it is checked for the near edge only.
            const int at = c.fromFarEdge ? 86 - band : band - 1;
            return c.rows ? redAt(image, 20, at) : redAt(image, at, 20);
        };
        if (!c.fromFarEdge) {
            EXPECT_EQ(bandValue(1), 230) << c.pattern;
        }
        EXPECT_EQ(bandValue(2), 227) << c.pattern;
        // Band n is 230 - 3 * (n - 1): band 77 gives 230 - 228 = 2, and band 78 would be -1, so
        // from there on the value is held at 0.
        EXPECT_EQ(bandValue(77), 2) << c.pattern;
        for (int band = 78; band <= 85; ++band)
            EXPECT_EQ(bandValue(band), 0) << c.pattern << " band " << band;
    }
}

TEST(PaintGradientVertical, TheLastBandFromTheFarEdgeCoversTheRoundingStrip)
{
    // 100 pixels = 1500 twips: step 18 twips, 85 bands would cover 1530. From the bottom the
    // 85th band reaches up to the top edge; from the top the bands run past the bottom edge, so
    // the last row shows band 83.
    const QImage up = painted({20, 100}, Rgb(255, 255, 255), 2);
    EXPECT_EQ(redAt(up, 5, 0), 255 - 3 * 84);
    const QImage down = painted({20, 100}, Rgb(255, 255, 255), 1);
    // Row 99 starts at 1485 twips, inside band 83, which runs from 82 * 18 = 1476 to 1494.
    EXPECT_EQ(redAt(down, 5, 99), 255 - 3 * 82);
}

TEST(PaintGradient, DispatchesPatternNumbersToTheirPainters)
{
    const QSize size(60, 50);
    // Three different channel values, so that red and blue changing places would show in the exact
    // comparisons below.
    const OleColor colour = Rgb(200, 120, 40);
    const QImage centreFadeOut = painted(size, colour, 5);
    // Numbers outside 1 to 16 paint the same picture as pattern 5. The check on pattern 6 after
    // the loop shows that a valid number does not end there too.
    for (int other : {0, -3, 17, 20})
        EXPECT_EQ(painted(size, colour, other), centreFadeOut) << other;
    EXPECT_NE(painted(size, colour, 6), centreFadeOut);
    EXPECT_EQ(painted(size, colour, 3).pixelColor(0, 49), QColor(200, 120, 40)); // left to right
    EXPECT_EQ(painted(size, colour, 15).pixelColor(0, 0), QColor(Qt::black)); // diamond, black fill
    EXPECT_EQ(painted(size, colour, 16).pixelColor(0, 0), QColor(200, 120, 40)); // diamond, theme fill
}

TEST(PaintGradient, NoColourLeavesTheSurfaceUntouched)
{
    QWidget surface;
    surface.resize(30, 30);
    for (int pattern : {1, 5, 15})
        OrvalenModule::PaintGradient(&surface, OrvalenModule::kNoColor, pattern);
    // A null image means that nothing has been painted on the widget yet; the second half checks
    // that an existing picture survives as well.
    EXPECT_TRUE(PersistentImage::image(&surface).isNull());
    OrvalenModule::PaintGradient(&surface, Rgb(10, 20, 30), 1);
    const QImage before = PersistentImage::image(&surface);
    OrvalenModule::PaintGradient(&surface, OrvalenModule::kNoColor, 6);
    EXPECT_EQ(PersistentImage::image(&surface), before);
}

TEST(PaintGradient, ASystemColourPaintsWithItsCurrentValue)
{
    const OleColor face = 0x8000000Fu;
    const QImage image = painted({20, 85}, face, 1);
    // Band 1 is not darkened, so the top row shows the resolved colour itself. QColor's comparison
    // also takes the colour model into account, hence toRgb().
    EXPECT_EQ(image.pixelColor(3, 0), platform::ui::ToQColor(face).toRgb());
}

TEST(PaintGradientPattern3, DarkeningIntervalFollowsTheDiagonal)
{
    // Centre circles: a diagonal below 450 pixels darkens on every radius, 600 on every second.
    // Along a ray from the centre, 40 pixels further out is 40 or 20 steps darker.
    const struct {
        QSize size;
        int expectedDrop;
    } cases[] = {
        {{240, 320}, 40}, // diagonal 400
        {{360, 480}, 20}, // diagonal 600
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.size.width());
        const QImage image = painted(c.size, Rgb(250, 250, 250), 5);
        const int cx = c.size.width() / 2;
        const int cy = c.size.height() / 2;
        // Both samples lie to the right of the centre at its height, 30 and 70 pixels out, so they
        // differ by 40 radii.
        const int inner = redAt(image, cx + 30, cy);
        const int outer = redAt(image, cx + 70, cy);
        EXPECT_NEAR(inner - outer, c.expectedDrop, 1) << c.size.width();
        // The centre is already a few steps down: about 250 - 6 = 244 when every radius darkens,
        // 250 - 3 = 247 when every second one does.
        EXPECT_NEAR(redAt(image, cx, cy), 250 - 6 / (c.expectedDrop == 40 ? 1 : 2), 2);
    }
}

TEST(PaintGradientPattern3, FadeOutIsBrightAtTheCentreFadeInAtTheEdge)
{
    const QSize size(200, 150);
    const QImage topLeftOut = painted(size, Rgb(240, 240, 240), 7);
    const QImage topLeftIn = painted(size, Rgb(240, 240, 240), 8);
    // Samples a few pixels inside opposite corners; only their order is checked, not their values.
    EXPECT_GT(redAt(topLeftOut, 2, 2), redAt(topLeftOut, 190, 140));
    EXPECT_LT(redAt(topLeftIn, 2, 2), redAt(topLeftIn, 190, 140));
    const QImage bottomRightOut = painted(size, Rgb(240, 240, 240), 13);
    EXPECT_GT(redAt(bottomRightOut, 197, 147), redAt(bottomRightOut, 5, 5));
}

TEST(PaintGradientPattern2, TheDiamondFadesToBlackAtTheCorners)
{
    const QImage out = painted({256, 256}, Rgb(250, 250, 250), 15);
    EXPECT_GT(redAt(out, 128, 128), 230);
    EXPECT_LT(redAt(out, 5, 5), 20);
    // Three points straight up from the centre must get darker one after the other.
    EXPECT_GT(redAt(out, 128, 128), redAt(out, 128, 64));
    EXPECT_GT(redAt(out, 128, 64), redAt(out, 128, 8));
}

TEST(ApplyColors, RecolourControlsByKindForWindowsAndDialogs)
{
    ThemeGuard guard;
    OrvalenModule::ColorTheme = 2;
    const OleColor base = Rgb(183, 251, 255);
    const OleColor caption = Rgb(39, 105, 254);
    const OleColor button = Rgb(183, 197, 255);
    // Channels are held at 255, so the base (183, 251, 255) becomes (243, 255, 255).
    const OleColor lighter = CommonRoutines::AdjustColor(base, 60);
    const quint32 untouched = ColouredControl::kUntouched;

    for (bool dialog : {false, true}) {
        // A new form for each pass: controls recoloured as a window would otherwise enter the
        // dialog pass already changed. The form deletes its children.
        QWidget form;
        form.resize(200, 150);
        auto* push = new PushButton(QStringLiteral("&OK"), &form);
        auto* header = new NewHeader(&form);
        auto* grid = new DarkGrid(&form);
        auto* help = new Button(&form);
        auto* list = new NewListBox(&form);
        auto* textbox = new NewTextbox(&form);
        auto* combo = new QComboBox(&form);
        auto* edit = new QLineEdit(&form);
        // Set beforehand so that the difference shows: a window clears the flag, a dialog leaves
        // it set.
        form.setProperty("ColorsChanged", true);

        if (dialog)
            OrvalenModule::ApplyDialogColors(&form);
        else
            OrvalenModule::ApplyFormColors(&form);

        SCOPED_TRACE(dialog ? "dialog" : "window");
        EXPECT_EQ(push->BackColor(), button);
        EXPECT_EQ(push->ForeColor(), 0u); // 0xFFC5B7 is above ten million
        EXPECT_EQ(header->BackColor(), dialog ? untouched : caption);
        EXPECT_EQ(grid->BackColor(), dialog ? untouched : base);
        EXPECT_EQ(help->BackColor(), dialog ? untouched : base);
        EXPECT_EQ(list->BackColor(), base);
        EXPECT_EQ(textbox->BackColor(), dialog ? base : untouched);
        EXPECT_EQ(combo->palette().color(QPalette::Base), platform::ui::ToQColor(dialog ? lighter : base));
        if (dialog) {
            EXPECT_EQ(edit->palette().color(QPalette::Base), platform::ui::ToQColor(lighter));
        }
        EXPECT_EQ(form.property("ColorsChanged").toBool(), dialog);
        // The default pattern index 2 is "Left to Right": the left column is the base colour,
        // under the frame's light rings on a window.
        const QImage background = PersistentImage::image(&form);
        if (dialog) {
            EXPECT_EQ(background.pixelColor(0, 75), platform::ui::ToQColor(base));
        } else {
            EXPECT_EQ(background.pixelColor(0, 75), QColor(255, 255, 255));
            // Light ring k is 255 - 13 * k, so at x = 7 it is 255 - 91 = 164.
            EXPECT_EQ(background.pixelColor(7, 75), QColor(164, 164, 164));
        }
    }
}

TEST(ApplyColors, AThemeOutOfRangeChangesNoColourAndGivesWhiteCaptions)
{
    ThemeGuard guard;
    for (int theme : {-1, 8}) {
        OrvalenModule::ColorTheme = theme;
        QWidget form;
        form.resize(100, 80);
        auto* push = new PushButton(QStringLiteral("&OK"), &form);
        // A white face would normally get a black caption, so the white one expected below cannot
        // have been chosen from the face.
        push->setBackColor(Rgb(255, 255, 255));
        auto* list = new NewListBox(&form);
        OrvalenModule::ApplyDialogColors(&form);
        EXPECT_TRUE(PersistentImage::image(&form).isNull()) << theme;
        EXPECT_EQ(push->BackColor(), Rgb(255, 255, 255));
        EXPECT_EQ(push->ForeColor(), 0xFFFFFFu);
        EXPECT_EQ(list->BackColor(), ColouredControl::kUntouched);
    }
}

TEST(PaintGradient, EachPatternMatchesItsReferenceImage)
{
    const QStringList names = OrvalenModule::PatternNames();
    ASSERT_EQ(names.size(), 15);
    // Sixteen pattern numbers are painted although only fifteen have names. The number is padded
    // to two digits, as in pattern-01.
    for (int pattern = 1; pattern <= 16; ++pattern) {
        QWidget surface;
        surface.resize(160, 120);
        OrvalenModule::PaintGradient(&surface, Rgb(183, 251, 255), pattern);
        testsupport::expectMatchesReference(&surface, QStringLiteral("tests/uiservices"),
            QStringLiteral("pattern-%1").arg(pattern, 2, 10, QLatin1Char('0')), 2, 0);
    }
}

TEST(ApplyFormColors, AThemedWindowMatchesItsReferenceImage)
{
    ThemeGuard guard;
    OrvalenModule::ColorTheme = 3;
    // This index counts from 0 while PaintGradient's numbers count from 1: index 4 is pattern 5
    // there, as index 2 is pattern 3.
    OrvalenModule::ColorPattern = 4; // "Circle, Center, Fade Out"
    QWidget form;
    form.resize(220, 120);
    auto* button = new PushButton(QStringLiteral("&Play"), &form);
    button->setGeometry(74, 80, 73, 25);
    OrvalenModule::ApplyFormColors(&form);
    testsupport::expectMatchesReference(
        &form, QStringLiteral("tests/uiservices"), QStringLiteral("themed-window"), 16, 20);
}

#include "ColorThemesTest.moc"
