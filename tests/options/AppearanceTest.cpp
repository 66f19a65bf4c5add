// The Appearance page, the colour picker and the colour sample on the offscreen platform (pixel
// reads of the drawn images), and on a private X display with a window manager for the sample's
// topmost state and opacity as the window manager sees them.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "PrivateDisplayServer.h"
#include "ReferenceImage.h"
#include "TestSupport.h"
#include "XdgFixture.h"
#include "controls/chrome/NewHeader.h"
#include "controls/chrome/Translucent.h"
#include "controls/input/NumberBox.h"
#include "controls/input/UpDown.h"
#include "options/OptionsEntry.h"
#include "options/colordemo/ColorDemo.h"
#include "options/colorselect/ColorSelect.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/Settings.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/MsgDefs.h"
#include "widgets/PushButton.h"

using platform::ui::OleColor;
using platform::ui::Rgb;

namespace {

// Colours are packed with red in the lowest byte, then green, then blue. Rgb(0, 128, 255) is
// 0xFF8000, from which the three helpers take 0x00, 0x80 and 0xFF.
int red(OleColor c)
{
    return int(c & 0xFF);
}
int green(OleColor c)
{
    return int((c >> 8) & 0xFF);
}
int blue(OleColor c)
{
    return int((c >> 16) & 0xFF);
}

// The theme settings are global variables that outlive a test, so the fixture saves them and puts
// them back. Of the colour tables only entry 6, the custom theme, is saved. A test that writes
// another entry has to restore it itself.
class AppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedTheme = OrvalenModule::ColorTheme;
        savedPattern = OrvalenModule::ColorPattern;
        savedCustom = {OrvalenModule::ThemeBaseColors[6], OrvalenModule::ThemeGradientColors[6],
            OrvalenModule::ThemeButtonColors[6]};
        // Without a saved state the options window enables Apply on its first activation, as
        // FirstActivationChild shows. Tests that expect the button to be off need this entry.
        Settings::Write(Settings::OptionsSaved, QStringLiteral("Yes"));
        // Message boxes get the answer 7 at once. A real one would wait for a user and hang the
        // test.
        MsgDefs::SetTestResponder([](const QString&, int, const QString&) { return 7; });
    }
    void TearDown() override
    {
        // The windows go first, while the responder can still answer a message raised by closing
        // and before the colours they draw from change back.
        ColorDemo::Unload();
        if (OptionsEntry* w = OptionsEntry::existing())
            w->close();
        if (ColorSelect* picker = ColorSelect::existing())
            picker->hide();
        // Windows deleted through deleteLater go away only when their event is delivered, and no
        // event loop runs between tests. Delivered here, it keeps the next test from finding a
        // window of this one.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MsgDefs::SetTestResponder(nullptr);
        OrvalenModule::ColorTheme = savedTheme;
        OrvalenModule::ColorPattern = savedPattern;
        OrvalenModule::ThemeBaseColors[6] = savedCustom[0];
        OrvalenModule::ThemeGradientColors[6] = savedCustom[1];
        OrvalenModule::ThemeButtonColors[6] = savedCustom[2];
    }
    OptionsEntry* open()
    {
        OptionsEntry* w = OptionsEntry::instance();
        w->show();
        // Called directly so that the test doesn't depend on the platform activating the window.
        // It has to come before the page is chosen, because the first activation goes to page 0.
        w->Form_Activate();
        w->TabControl()->setCurrentIndex(3);
        return w;
    }

    // As members, both directories exist before SetUp writes its setting and last until TearDown
    // has closed the windows, so whatever those store stays out of the user's own configuration.
    testsupport::ScopedConfigDir config;
    testsupport::ScopedXdgDirs xdg;
    int savedTheme = 0;
    int savedPattern = 2;
    std::array<OleColor, 3> savedCustom {};
};

} // namespace

// The square runs from white at the top left to the pure hue at the top right, and each column
// fades to black at the bottom. The hues include one with three different parts, so channels in
// the wrong order would show.
TEST(ColorPicker, SquareMatchesTheClosedFormula)
{
    const int side = platform::ui::TwipsToPixels(ColorSelect::kSquareTwips);
    const OleColor hues[] = {Rgb(255, 0, 0), Rgb(0, 128, 255), Rgb(37, 200, 90)};
    for (const OleColor hue : hues) {
        SCOPED_TRACE(hue);
        const QImage square = colorselect::DrawColorSquare(hue, side, side);
        const int parts[3] = {red(hue), green(hue), blue(hue)};
        int worst = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const OleColor c = colorselect::PixelColor(square, x, y);
                const int got[3] = {red(c), green(c), blue(c)};
                for (int k = 0; k < 3; ++k) {
                    // The first factor goes from 255 to the hue's own part along x, the second
                    // from 1 to 0 along y. For a green part of 128 the top right pixel gives 255 -
                    // 127 = 128, and half its value remains halfway down.
                    const double expected
                        = (255.0 - x * (255.0 - parts[k]) / (side - 1)) * (1.0 - double(y) / (side - 1));
                    // Rounding up means that a deviation of 1.2 already counts as 2 and fails,
                    // while anything up to a full unit passes.
                    worst = std::max(worst, int(std::ceil(std::abs(got[k] - expected))));
                }
            }
        }
        // Within rounding (the running values gather a little error over 259 steps).
        EXPECT_LE(worst, 1);
        // The corners and the bottom row are compared exactly, since the tolerance above would let
        // a hue off by one through.
        EXPECT_EQ(colorselect::PixelColor(square, 0, 0), Rgb(255, 255, 255));
        EXPECT_EQ(colorselect::PixelColor(square, side - 1, 0), hue);
        for (int x : {0, side / 2, side - 1})
            EXPECT_EQ(colorselect::PixelColor(square, x, side - 1), Rgb(0, 0, 0));
    }
}

TEST(ColorPicker, HueBarRunsThroughTheSixBands)
{
    // At 15 twips to the pixel this is 259 rows, so a band is about 43.17 rows high and its bounds
    // fall between pixels.
    const int h = platform::ui::TwipsToPixels(3885);
    const QImage bar = colorselect::DrawHueBar(platform::ui::TwipsToPixels(255), h);
    const double s = h / 6.0;
    // Every row of the marker's column is drawn.
    for (int y = 0; y < h; ++y) {
        SCOPED_TRACE(y);
        // No hue is black, so a black pixel here is a row that was skipped when a band's position
        // was rounded.
        EXPECT_NE(colorselect::PixelColor(bar, 1, y), Rgb(0, 0, 0));
    }
    struct Boundary {
        const char* name;
        int band;
        OleColor colour;
    };
    const Boundary boundaries[]
        = {{"red", 0, Rgb(255, 0, 0)}, {"magenta", 1, Rgb(255, 0, 255)}, {"blue", 2, Rgb(0, 0, 255)},
            {"cyan", 3, Rgb(0, 255, 255)}, {"green", 4, Rgb(0, 255, 0)}, {"yellow", 5, Rgb(255, 255, 0)}};
    for (const Boundary& b : boundaries) {
        SCOPED_TRACE(b.name);
        // Step 0 of the band lands on its first row at the marker's column; the last step of the
        // band above may take that row, so the row after it is compared too (one step is 6).
        const int row = int(std::nearbyint(b.band * s + 2.0 / 17));
        // For magenta the row is 43.17 + 0.12, rounded to 43, and row 44 is compared. Within a
        // band a channel changes by 255 / 43.17, about 5.9 per row, which is where the tolerance
        // of 6 comes from.
        const OleColor got = colorselect::PixelColor(bar, 1, row + 1);
        EXPECT_LE(std::abs(red(got) - red(b.colour)), 6);
        EXPECT_LE(std::abs(green(got) - green(b.colour)), 6);
        EXPECT_LE(std::abs(blue(got) - blue(b.colour)), 6);
    }
    EXPECT_EQ(colorselect::PixelColor(bar, 1, 0), Rgb(255, 0, 0));
    // Band 3 at step 20: c = 255 / s × 20 rounded = 118.
    EXPECT_EQ(colorselect::PixelColor(bar, 1, int(std::nearbyint(2 * s + 20 + 2.0 / 17))), Rgb(0, 118, 255));
    // The bottom row is back near red.
    const OleColor last = colorselect::PixelColor(bar, 1, h - 1);
    // In the last band, from yellow to red, only green changes. A rest of up to 12 allows for
    // about two steps short of pure red.
    EXPECT_EQ(red(last), 255);
    EXPECT_LE(green(last), 12);
    EXPECT_EQ(blue(last), 0);
}

TEST(ColorPicker, AlphaOfTheLevels)
{
    // The alpha is the level in percent of 255, with halves rounded to the even number: 30 gives
    // 76.5 and becomes 76, while 50 gives 127.5 and becomes 128. Ordinary rounding would fail at
    // 30 and 70.
    const std::pair<int, int> table[] = {{25, 64}, {30, 76}, {50, 128}, {70, 178}, {75, 191}, {90, 230}, {95, 242}};
    for (const auto& [level, alpha] : table) {
        SCOPED_TRACE(level);
        EXPECT_EQ(CommonRoutines::TranslucentAlphaFor(level), alpha);
    }
}

// Goes through one picker in the order a user might: hue first with no point picked, then points
// in the square, then another hue. The last part depends on the point picked just before it.
TEST(ColorPicker, DragsPicksAndTheirEdges)
{
    ColorSelect* picker = ColorSelect::Load();
    // Load hands out the same object again, so colours and position from an earlier test may still
    // be set. The two calls below give it a known start.
    ASSERT_EQ(ColorSelect::Load(), picker) << "one instance";
    picker->setColors(Rgb(10, 20, 30));
    picker->SetPosition(1);
    EXPECT_FALSE(picker->Picked()) << "the cursor is parked on each opening";
    EXPECT_EQ(picker->lblRGB(0)->text(), QStringLiteral("10"));
    EXPECT_EQ(picker->lblRGB(1)->text(), QStringLiteral("20"));
    EXPECT_EQ(picker->lblRGB(2)->text(), QStringLiteral("30"));
    const int side = picker->SquareImage().width();
    const int barHeight = picker->HueBarImage().height();

    // Marker drags: clamped to the bar, and a release off the bar keeps the marker row.
    struct Drag {
        const char* name;
        int moveTo;
        int releaseAt;
        int row;
    };
    // The bar's rows run from 0 to its height less one. A marker at the height itself would read a
    // pixel outside the image.
    const Drag drags[] = {{"above the bar", -40, -40, 0},
        {"below the bar", barHeight + 50, barHeight + 50, barHeight - 1}, {"inside", 120, 120, 120}};
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        picker->ColorMap_MouseDown();
        picker->ColorMap_MouseMove(d.moveTo);
        EXPECT_EQ(picker->MarkerRow(), d.row);
        bool disabledWhileDrawn = false;
        // The hook runs during the redraw that the release sets off, which is the one moment when
        // the disabled state can be seen. It looks at both the window and the OK button.
        picker->onRedraw = [&] { disabledWhileDrawn = !picker->isEnabled() && !picker->saveButton()->isEnabled(); };
        picker->ColorMap_MouseUp(d.releaseAt);
        // The lambda refers to a variable of this round of the loop, so it must be gone before the
        // round ends.
        picker->onRedraw = nullptr;
        EXPECT_TRUE(disabledWhileDrawn);
        EXPECT_TRUE(picker->isEnabled());
        EXPECT_EQ(picker->MarkerRow(), d.row);
        // No point picked: the new colour is the hue itself.
        EXPECT_EQ(picker->NewColor(), colorselect::PixelColor(picker->HueBarImage(), 1, d.row));
        EXPECT_EQ(colorselect::PixelColor(picker->SquareImage(), side - 1, 0), picker->NewColor());
    }

    // Picks in the square, positions outside it go to the nearest edge point.
    struct Pick {
        const char* name;
        int x;
        int y;
        QPoint at;
    };
    // Each coordinate is clamped by itself: a point to the right of the square keeps its y, and
    // one below it keeps its x.
    const Pick picks[] = {{"top left", 0, 0, {0, 0}}, {"left of and above", -30, -30, {0, 0}},
        {"right of", side + 40, 10, {side - 1, 10}}, {"below", 50, side + 40, {50, side - 1}},
        {"inside", 100, 50, {100, 50}}};
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.name);
        picker->ColorSel_MouseDown(p.x, p.y);
        picker->ColorSel_MouseUp(p.x, p.y);
        EXPECT_FALSE(picker->PickingColor);
        // The cursor is placed by its top left corner, 6 pixels up and left of the picked point.
        // For the point (0, 0) it sits at (-6, -6), partly outside the square.
        EXPECT_EQ(picker->CursorTopLeft(), p.at - QPoint(6, 6));
        EXPECT_EQ(picker->NewColor(), colorselect::PixelColor(picker->SquareImage(), p.at.x(), p.at.y()));
    }
    EXPECT_EQ(picker->lblRGB(0)->text(), QString::number(red(picker->NewColor())));

    // A hue change re-picks the same point of the new square.
    const OleColor before = picker->NewColor();
    // The last pick was at (100, 50), so the cursor stays at (94, 44) while the square under it is
    // redrawn. The new colour has to be read from the new square, not kept from the old one.
    picker->ColorMap_MouseDown();
    picker->ColorMap_MouseMove(30);
    picker->ColorMap_MouseUp(30);
    EXPECT_EQ(picker->CursorTopLeft(), QPoint(94, 44));
    EXPECT_EQ(picker->NewColor(), colorselect::PixelColor(picker->SquareImage(), 100, 50));
    EXPECT_NE(picker->NewColor(), before);
}

// Positions are worked out in twips and compared in pixels. The sizes include the frame, with a
// border on both sides but a caption at the top and only one border below.
TEST(ColorPicker, PlacedInsideTheWorkArea)
{
    ColorSelect* picker = ColorSelect::Load();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const double areaW = platform::ui::PixelsToTwips(area.width());
    const double areaH = platform::ui::PixelsToTwips(area.height());
    const double pickerW = ColorSelect::kClientWidth + 2 * CommonRoutines::SizeForm2BorderWidth;
    const double pickerH
        = ColorSelect::kClientHeight + CommonRoutines::SizeForm2CaptionHeight + CommonRoutines::SizeForm2BorderWidth;
    // The services are shared by all users of the picker, so they are copied here and put back at
    // the end. The lambda set in the loop refers to local variables and must not outlive them.
    const ColorSelectServices saved = ColorSelect::services();
    struct Case {
        const char* name;
        int index;
        QPointF anchor;
        QPointF expected;
    };
    // The second anchor leaves just 600 twips to the right and below, less than the picker needs,
    // so it moves back until 30 twips remain. In the third case the index makes the picker ignore
    // the anchor's y and go to the top.
    const Case cases[] = {{"room enough", 2, {600, 900}, {600, 900}},
        {"near the right and bottom", 3, {areaW - 600, areaH - 600}, {areaW - pickerW - 30, areaH - pickerH - 30}},
        {"another index: top", 0, {600, 900}, {600, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorSelect::services().anchor = [&](int) { return c.anchor; };
        picker->SetPosition(c.index);
        EXPECT_EQ(picker->pos(),
            QPoint(platform::ui::TwipsToPixels(c.expected.x()), platform::ui::TwipsToPixels(c.expected.y())));
    }
    ColorSelect::services() = saved;
}

// The list of calls also checks their order: the colour has to be stored before the theme is
// applied, and the focus goes back last.
TEST(ColorPicker, OkHandsOverOnlyAChangedColour)
{
    ColorSelect* picker = ColorSelect::Load();
    const ColorSelectServices saved = ColorSelect::services();
    QStringList calls;
    ColorSelect::services().setCustomColor = [&](OleColor c) { calls << QStringLiteral("set %1").arg(c); };
    ColorSelect::services().colorThemeClick = [&] { calls << QStringLiteral("theme"); };
    ColorSelect::services().focusOptions = [&] { calls << QStringLiteral("focus"); };
    struct Case {
        const char* name;
        bool pick;
        bool ok;
        QStringList expected;
    };
    const OleColor start = Rgb(255, 255, 255);
    const Case cases[] = {{"OK without a pick", false, true, {QStringLiteral("focus")}},
        {"OK after a pick", true, true,
            {QStringLiteral("set %1").arg(Rgb(0, 0, 0)), QStringLiteral("theme"), QStringLiteral("focus")}},
        {"Cancel after a pick", true, false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        picker->setColors(start);
        picker->SetPosition(1);
        picker->show();
        if (c.pick) {
            // The y value lies far below the square and is clamped to its bottom row, which is
            // black whatever the hue. The expected colour therefore doesn't depend on the hue set
            // before.
            picker->ColorSel_MouseDown(5, 10000);
            picker->ColorSel_MouseUp(5, 10000);
        }
        if (c.ok)
            picker->saveButton_Click();
        else
            picker->cancelButton_Click();
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(calls, c.expected);
    }
    // Closing only hides it, unless the program is exiting.
    picker->show();
    // A return of false means that the window refused to be closed, and with it the shared
    // instance lives on for the next use.
    EXPECT_FALSE(picker->close());
    EXPECT_EQ(ColorSelect::existing(), picker);
    ColorSelect::services() = saved;
}

TEST_F(AppearanceTest, ThemesSwatchesAndTheSample)
{
    // Entry 6 is the custom theme. Its heading colour is nearly black on purpose: each line of the
    // band is 10 darker than the one above, so 5 - 10 has to stop at 0 and must not wrap round to
    // a bright value.
    OrvalenModule::ThemeBaseColors[6] = Rgb(90, 60, 30);
    OrvalenModule::ThemeGradientColors[6] = Rgb(5, 5, 5);
    OrvalenModule::ThemeButtonColors[6] = 9999999;
    OrvalenModule::ColorTheme = 6;
    OptionsEntry* w = open();
    EXPECT_FALSE(w->saveButton()->isEnabled()) << "the load's theme and pattern clicks leave nothing pending";
    // The heading band from (5, 5, 5): black from the second line on.
    EXPECT_EQ(w->BackgroundLine(0), Rgb(5, 5, 5));
    for (int k = 1; k < OptionsEntry::kBandLines; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(w->BackgroundLine(k), Rgb(0, 0, 0));
    }
    // The small sample draws the same band as the page, so the picture is checked at its first,
    // second and a later row.
    const QImage sample = w->SampleForm()->grab().toImage();
    EXPECT_EQ(sample.pixelColor(40, 0), QColor(5, 5, 5));
    EXPECT_EQ(sample.pixelColor(40, 1), QColor(0, 0, 0));
    EXPECT_EQ(sample.pixelColor(40, 18), QColor(0, 0, 0));

    // Custom: the buttons on; just below 10,000,000 the button text is white, from it black.
    struct Brightness {
        OleColor button;
        QColor text;
    };
    for (const Brightness& b : {Brightness {9999999, Qt::white}, Brightness {10000000, Qt::black}}) {
        SCOPED_TRACE(b.button);
        // WhichColor tells SetCustomColor which of the three colours to replace: 1 is the
        // background, 2 the heading and 3 the button. A picker isn't opened here, so the test sets
        // it by hand.
        w->WhichColor = 3;
        w->SetCustomColor(b.button);
        w->ColorTheme_Click();
        EXPECT_EQ(w->SampleButton()->palette().color(QPalette::WindowText), b.text);
        EXPECT_TRUE(w->saveButton()->isEnabled());
    }
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(w->ColorButton(i)->isEnabled());

    // Another theme: its own colours, the buttons off; the edited colours come back with theme 6.
    w->ColorTheme()->setCurrentIndex(2);
    // The buttons edit the custom theme, so they are off while a fixed theme is chosen.
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(w->ColorButton(i)->isEnabled());
    EXPECT_EQ(w->ColorSwatch(2)->palette().color(QPalette::Window), QColor(39, 105, 254));
    // One line down each channel is 10 less than the heading colour: (39, 105, 254) becomes (29,
    // 95, 244).
    EXPECT_EQ(w->BackgroundLine(1), Rgb(29, 95, 244));
    w->ColorTheme()->setCurrentIndex(6);
    EXPECT_EQ(w->ColorSwatch(1)->palette().color(QPalette::Window), QColor(90, 60, 30));
    // The value from the last edit, not the 9999999 loaded at the start. Looking at another theme
    // must not throw away edits that haven't been applied yet.
    EXPECT_EQ(w->CustomColors[2], OleColor(10000000));

    // A pattern change repaints the background only.
    const auto band = w->BackgroundLine(0);
    const QImage before = w->SampleForm()->grab().toImage();
    w->ColorPattern()->setCurrentIndex(0);
    const QImage after = w->SampleForm()->grab().toImage();
    // The pictures must differ, which shows the new pattern was painted, while the band's first
    // line keeps its colour.
    EXPECT_NE(before, after);
    EXPECT_EQ(w->BackgroundLine(0), band);
}

TEST_F(AppearanceTest, BadStoredThemeAndPatternTakeTheDefaults)
{
    // One value is above the range and one is below it. Both are used as list and table positions,
    // so they must be replaced before the page is filled: the theme by 0 and the pattern by 2.
    OrvalenModule::ColorTheme = 9;
    OrvalenModule::ColorPattern = -3;
    OptionsEntry* w = open();
    EXPECT_EQ(w->ColorTheme()->currentIndex(), 0);
    EXPECT_EQ(w->ColorPattern()->currentIndex(), 2);
}

TEST_F(AppearanceTest, ColourButtonOpensThePickerBesideItsRow)
{
    OrvalenModule::ColorTheme = 6;
    OrvalenModule::ThemeGradientColors[6] = Rgb(1, 2, 3);
    OptionsEntry* w = open();
    // A fixed position, so that the picker has a known window to line up with.
    w->move(100, 80);
    const char* const captions[] = {" Select a Background Color", " Select a Heading Color", " Select a Button Color"};
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        w->ColorButton_Click(i);
        ColorSelect* picker = ColorSelect::existing();
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(picker->windowTitle(), QString::fromLatin1(captions[i - 1]));
        // The buttons count from 1 and the array from 0, so button i edits the colour at i - 1.
        EXPECT_EQ(picker->OldColor(), w->CustomColors[size_t(i - 1)]);
        EXPECT_EQ(w->WhichColor, i);
        picker->cancelButton_Click();
    }
    // The rows from the top: colour 2, 1, 3; the picker's top follows the edited row.
    EXPECT_LT(w->ColorRow(2)->y(), w->ColorRow(1)->y());
    EXPECT_LT(w->ColorRow(1)->y(), w->ColorRow(3)->y());
    // OK with a colour: swatch, custom colours, sample and Apply follow.
    w->ColorButton_Click(2);
    ColorSelect* picker = ColorSelect::existing();
    // The top left point is white for any hue, so the expected colours below don't depend on the
    // one the picker opened with.
    picker->ColorSel_MouseDown(0, 0);
    picker->ColorSel_MouseUp(0, 0);
    picker->saveButton_Click();
    EXPECT_EQ(w->CustomColors[1], Rgb(255, 255, 255));
    EXPECT_EQ(w->BackgroundLine(0), Rgb(255, 255, 255));
    EXPECT_EQ(w->BackgroundLine(1), Rgb(245, 245, 245));
    EXPECT_TRUE(w->saveButton()->isEnabled());
}

TEST_F(AppearanceTest, SampleWindowOpensPaintedAndClosesWithTheOptions)
{
    OrvalenModule::ColorTheme = 4;
    OptionsEntry* w = open();
    EXPECT_FALSE(CommonRoutines::ColorSampleShown);
    // A click on the small sample opens the demonstration window with SkipDeactivate off, so it
    // closes as soon as another window becomes active. Command1_Click further down opens it with
    // the flag on, and it stays.
    QTest::mouseClick(w->SampleForm(), Qt::LeftButton, {}, QPoint(20, 60));
    ColorDemo* demo = ColorDemo::existing();
    ASSERT_NE(demo, nullptr);
    EXPECT_TRUE(demo->isVisible());
    EXPECT_TRUE(CommonRoutines::ColorSampleShown);
    EXPECT_FALSE(demo->SkipDeactivate);
    EXPECT_EQ(demo->windowTitle(), QStringLiteral(" Color Demonstration"));
    EXPECT_EQ(demo->Header1()->BackColor(), OrvalenModule::ThemeGradientColors[4]);
    EXPECT_EQ(demo->closeButton()->BackColor(), OrvalenModule::ThemeButtonColors[4]);
    // Placed centred on the options window, level with the sample.
    const int left = int(platform::ui::PixelsToTwips(w->x())
        + (platform::ui::PixelsToTwips(w->frameGeometry().width()) - platform::ui::PixelsToTwips(demo->width())) / 2
        + 15);
    // The calculation runs in twips and the window sits on whole pixels, so one pixel, 15 twips,
    // is allowed for rounding.
    EXPECT_NEAR(platform::ui::PixelsToTwips(demo->x()), left, 15);
    // Esc closes it; it comes back with a click and goes with the options window.
    QTest::keyClick(demo, Qt::Key_Escape);
    // The window is deleted through a posted event. Without this call it would still exist in the
    // next check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ColorDemo::existing(), nullptr);
    EXPECT_FALSE(CommonRoutines::ColorSampleShown);
    w->Command1_Click();
    ASSERT_NE(ColorDemo::existing(), nullptr);
    EXPECT_TRUE(ColorDemo::existing()->SkipDeactivate);
    // Closing the options window has to take the sample along, even one that ignores deactivation.
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ColorDemo::existing(), nullptr);
    EXPECT_FALSE(CommonRoutines::ColorSampleShown);
}

TEST_F(AppearanceTest, PageAndPickerLookAsDrawn)
{
    OrvalenModule::ColorTheme = 4;
    OrvalenModule::ColorPattern = 4;
    OptionsEntry* w = open();
    testsupport::expectMatchesReference(w, QStringLiteral("tests/options"), QStringLiteral("options-appearance"));
    // The hue, the picked point and the old colour are all set here, because the picker is shared
    // and would otherwise be drawn with whatever an earlier test left in it.
    ColorSelect* picker = ColorSelect::Load();
    picker->setColors(Rgb(0, 180, 0));
    picker->SetPosition(2);
    picker->ColorMap_MouseDown();
    picker->ColorMap_MouseUp(100);
    picker->ColorSel_MouseDown(150, 60);
    picker->ColorSel_MouseUp(150, 60);
    testsupport::expectMatchesReference(picker, QStringLiteral("tests/options"), QStringLiteral("color-picker"));
}

// On a display of its own with a window manager: "Test Level" keeps the sample above other
// windows at the level's opacity, the level follows live, and Esc takes both away.
TEST_F(AppearanceTest, TestLevelOnDisplayChild)
{
    // In an ordinary run the platform is offscreen, with no window manager to ask, so the test
    // skips itself. TestLevelOnDisplay starts it again as a child process on a private display.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs as the child of TestLevelOnDisplay";
    CommonRoutines::LayeredWindowsSupported = true;
    OptionsEntry* w = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, testsupport::exposeWaitMs()));
    // Asks the X server through a separate program, so the answer is what the window manager sees
    // and not what Qt remembers. The window needs its native handle by then, which is why the test
    // first waits for it to be exposed.
    auto xprop = [](QWidget* window, const char* property) {
        QProcess p;
        p.start(QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(window->windowHandle()->winId()), QString::fromLatin1(property)});
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    };
    w->UpDown3()->setValue(50);
    w->Command1_Click();
    ColorDemo* demo = ColorDemo::existing();
    ASSERT_NE(demo, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(demo, testsupport::exposeWaitMs()));
    EXPECT_EQ(demo->windowTitle(), QStringLiteral(" Color Demonstration"));
    // The window manager's opacity covers 32 bits. Level 50 is alpha 128, and 128 / 255 of
    // 0xFFFFFFFF is 2155905152.
    const quint32 opacity50 = quint32(std::round(128 / 255.0 * 0xFFFFFFFFu));
    // The window manager sets the state in its own time, so the property is polled instead of read
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return xprop(demo, "_NET_WM_STATE").contains(QStringLiteral("ABOVE")); }, 10000))
        << xprop(demo, "_NET_WM_STATE").toStdString();
    EXPECT_EQ(Translucent::LayeredAlpha(demo), 128);
    EXPECT_TRUE(xprop(demo, "_NET_WM_WINDOW_OPACITY").contains(QString::number(opacity50)))
        << xprop(demo, "_NET_WM_WINDOW_OPACITY").toStdString();
    // Live level changes while it is shown; a level typed half-way is not applied.
    w->UpDown3()->setValue(30);
    EXPECT_EQ(Translucent::LayeredAlpha(demo), 76);
    // A 9 may be the first digit of 90. The sample keeps alpha 76 from level 30 and doesn't turn
    // almost invisible while the user is typing.
    w->TransLevel()->setValue(9);
    EXPECT_EQ(Translucent::LayeredAlpha(demo), 76);
    // Activating the options window leaves the test sample open.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w; }, 10000));
    ASSERT_NE(ColorDemo::existing(), nullptr);
    // The id is taken while the window exists, because after Esc there is no object left to ask
    // and the opacity is still looked up by this id.
    const WId id = demo->windowHandle()->winId();
    demo->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == demo; }, 10000));
    // The key goes to the widget that has the focus, as a real key press would, and to the window
    // itself only if none has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : demo, Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ColorDemo::existing(), nullptr);
    QProcess p;
    p.start(QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_WM_WINDOW_OPACITY")});
    p.waitForFinished(10000);
    EXPECT_FALSE(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(QString::number(opacity50)));

    // Opened again by a click on the small sample: opaque, not on top, gone at the first click
    // elsewhere; the level no longer goes anywhere.
    QTest::mouseClick(w->SampleForm(), Qt::LeftButton, {}, QPoint(20, 60));
    ColorDemo* again = ColorDemo::existing();
    ASSERT_NE(again, nullptr);
    // The window has to be active first. Otherwise activating the options window later wouldn't
    // deactivate it, and it would have no cause to close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == again; }, 10000));
    EXPECT_FALSE(again->SkipDeactivate);
    EXPECT_EQ(Translucent::LayeredAlpha(again), 255);
    EXPECT_FALSE(xprop(again, "_NET_WM_STATE").contains(QStringLiteral("ABOVE")));
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ColorDemo::existing() == nullptr; }, 10000));
    EXPECT_FALSE(CommonRoutines::ColorSampleShown);
}

TEST(AppearanceOnDisplay, TestLevelOnDisplay)
{
    // The child is picked by its full test name, so renaming it means changing this string too.
    testsupport::expectChildPassesOnPrivateDisplay(
        QStringLiteral("AppearanceTest.TestLevelOnDisplayChild"), testsupport::wallBound(40000));
}

// The window's real first activation on a display with a window manager: page 0, its first box
// focused, Apply enabled while nothing was ever saved; a second activation changes nothing.
TEST(OptionsOnDisplay, FirstActivationChild)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs as the child of FirstActivation";
    // No fixture is used here, because AppearanceTest marks the options as saved. This test needs
    // an empty configuration to see Apply enabled for a first save.
    testsupport::ScopedConfigDir config;
    testsupport::ScopedXdgDirs xdg;
    MsgDefs::SetTestResponder([](const QString&, int, const QString&) { return 7; });
    OptionsEntry* w = OptionsEntry::instance();
    EXPECT_FALSE(w->saveButton()->isEnabled());
    // -1 stands for no page yet. Page 0 is set by the first activation and not when the window is
    // built.
    EXPECT_EQ(w->CurrentTab, -1);
    w->show();
    // Activation comes from the window manager, so the test waits for it. The page and the focus
    // follow in their own time and get waits of their own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->CurrentTab == 0; }, 5000));
    EXPECT_TRUE(OptionsEntry::OptionsOpen());
    EXPECT_TRUE(w->saveButton()->isEnabled());
    EXPECT_EQ(w->cancelButton()->Caption(), QStringLiteral("Close"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->GenSelection(1)->hasFocus(); }, 5000));
    // A page other than 0, so that a second run of the first-activation code would be noticed.
    w->TabControl()->setCurrentIndex(2);
    // A second window takes the activation away, so that the options window can receive it again.
    auto* other = new QWidget;
    other->show();
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == other; }, 10000));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w; }, 10000));
    EXPECT_EQ(w->TabControl()->currentIndex(), 2) << "only the first activation goes back to page 0";
    delete other;
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(OptionsEntry::OptionsOpen());
    MsgDefs::SetTestResponder(nullptr);
}

TEST(OptionsOnDisplay, FirstActivation)
{
    testsupport::expectChildPassesOnPrivateDisplay(
        QStringLiteral("OptionsOnDisplay.FirstActivationChild"), testsupport::wallBound(40000));
}
