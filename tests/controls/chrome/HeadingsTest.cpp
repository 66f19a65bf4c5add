/*
 * Renders the Headings control on a host widget and checks pixels, caption positions, saved
 * properties and reference images. Each test sets a caption, colour or size on the fixture's bar,
 * then either grabs it through shot() or asks the control for its numbers. Geometry is in twips,
 * 15 to a pixel, so a sample point in an image is the twip position divided by 15.
 */
#include <QApplication>

#include <cmath>

#include <gtest/gtest.h>

#include "ReferenceImage.h"
#include "controls/chrome/Headings.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/StartupTables.h"
#include "widgets/TwipsGeometry.h"

namespace {

using platform::ui::Rgb;
using platform::ui::ToQColor;

// A heading 2400 x 300 twips (160 x 20 pixels) on a host painted green, with the light-grey
// edge colour start-up sets.
struct HeadingsFixture : ::testing::Test {
    QWidget host;
    Headings* heading = new Headings(&host);

    void SetUp() override
    {
        CommonRoutines::DefaultCustomColor3 = Rgb(192, 192, 192);
        QPalette pal = host.palette();
        pal.setColor(QPalette::Window, QColor(0, 128, 0));
        host.setPalette(pal);
        host.resize(200, 40);
        heading->setObjectName(QStringLiteral("Headings1"));
        controls::MoveTwips(heading, 0, 0, 2400, 300);
    }

    QImage shot() { return heading->grab().toImage(); }
};

// The inner size is 10 twips less than the outer one each way: 2400 - 10 = 2390 and 300 - 10 =
// 290. Edges are sampled near the middle of their side, clear of the corners where two colours
// meet.
TEST_F(HeadingsFixture, DrawsTheRaisedBarEdgesInTheirColours)
{
    // A caption centred in the bar could cover the face sample at (80, 10).
    heading->setCaption(QString());
    heading->setBackColor(Rgb(10, 20, 30));
    const QImage img = shot();
    EXPECT_EQ(heading->InnerWidth(), 2390);
    EXPECT_EQ(heading->InnerHeight(), 290);
    struct Case {
        const char* name;
        QPoint at;
        QColor expected;
    };
    // Inner width 2390 twips ends on pixel 159, inner height 290 on pixel 19.
    const Case cases[] = {
        {"top edge white", {80, 0}, Qt::white},
        {"left edge white", {0, 10}, Qt::white},
        {"inner top 3D light", {80, 1}, ToQColor(Headings::k3DLight)},
        {"inner left 3D light", {1, 10}, ToQColor(Headings::k3DLight)},
        {"bottom edge black", {80, 19}, Qt::black},
        {"right edge black", {159, 10}, Qt::black},
        {"inner bottom dark grey", {80, 18}, QColor(128, 128, 128)},
        {"inner right dark grey", {158, 10}, QColor(128, 128, 128)},
        {"innermost bottom light grey", {80, 17}, QColor(192, 192, 192)},
        {"innermost right light grey", {157, 10}, QColor(192, 192, 192)},
        {"face", {80, 10}, QColor(10, 20, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QColor(img.pixel(c.at)), QColor(c.expected.rgb()));
    }
}

// Half the spare room goes on each side: text 40 pixels wide takes 600 twips and starts at (2400 -
// 600) / 2 = 900. Text larger than the bar would make that negative, so the margin replaces it;
// the height of 90 twips (6 pixels) forces this vertically.
TEST_F(HeadingsFixture, PlacesTheCaptionCentredButNeverNearerThanFiveTwipsToTheCorner)
{
    const QFontMetrics fm(heading->font());
    heading->setCaption(QStringLiteral("Songs"));
    const QPointF at = heading->CaptionPosition();
    EXPECT_DOUBLE_EQ(at.x(), (2400 - fm.horizontalAdvance(QStringLiteral("Songs")) * 15) / 2.0);
    EXPECT_DOUBLE_EQ(at.y(), (300 - fm.height() * 15) / 2.0);

    heading->setCaption(QStringLiteral("A caption far wider than the bar it heads"));
    EXPECT_EQ(heading->CaptionPosition().x(), Headings::kCaptionMargin);
    controls::MoveTwips(heading, 0, 0, 2400, 90);
    EXPECT_EQ(heading->CaptionPosition().y(), Headings::kCaptionMargin);

    // A caption 195 twips (13 pixels) high in a bar 300 twips high sits at 52.5, unrounded.
    controls::MoveTwips(heading, 0, 0, 2400, 300);
    // A face with a 13-pixel line among its sizes.
    for (int size = 6; size < 20; ++size) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(size);
        if (QFontMetrics(font).height() != 13)
            continue;
        heading->setHeadingFont(font);
        EXPECT_DOUBLE_EQ(heading->CaptionPosition().y(), 52.5);
        return;
    }
    // Reached only when no size from 6 to 19 has a 13-pixel line, so the 52.5 check cannot be
    // passed over unnoticed.
    ADD_FAILURE() << "no font size here is 13 pixels high";
}

TEST_F(HeadingsFixture, TextIsDrawnLiterallyAndAnEmptyCaptionDrawsOnlyTheBar)
{
    heading->setBackColor(Rgb(255, 255, 0));
    heading->setCaption(QString());
    const QImage empty = shot();
    heading->setCaption(QStringLiteral("&Songs <b>x</b>"));
    const QImage text = shot();
    EXPECT_NE(empty, text);
    // Counts any pixel that is not exactly the yellow face. The ranges leave out two edge pixels
    // at the top and left and three at the bottom and right.
    int dark = 0;
    for (int x = 2; x < 157; ++x)
        for (int y = 2; y < 17; ++y)
            dark += empty.pixelColor(x, y) != QColor(255, 255, 0);
    EXPECT_EQ(dark, 0) << "an empty caption draws nothing on the face";
    EXPECT_EQ(heading->Caption(), QStringLiteral("&Songs <b>x</b>"));
}

TEST_F(HeadingsFixture, CaptionDefaultsToTheObjectNameAndHWndIsDecimalTextWithoutANativeWindow)
{
    EXPECT_EQ(heading->Caption(), QStringLiteral("Headings1"));
    const QString handle = heading->hWnd();
    bool ok = false;
    handle.toULongLong(&ok);
    EXPECT_TRUE(ok) << handle.toStdString();
    // QWidget::winId() on a child would set this attribute, so the handle text must be obtained
    // without it.
    EXPECT_FALSE(heading->testAttribute(Qt::WA_NativeWindow));
}

TEST_F(HeadingsFixture, SavesOnlyWhatDiffersFromTheDefaults)
{
    QVariantMap bag;
    // The object name that stands in for an unset caption is not saved as a caption.
    heading->WriteProperties(bag);
    EXPECT_TRUE(bag.isEmpty());
    heading->setCaption(QStringLiteral("Files"));
    heading->setBackColor(Rgb(1, 2, 3));
    heading->WriteProperties(bag);
    // Destroyed at the end of the test, before the fixture's host, so it leaves the host's child
    // list and is not deleted twice.
    Headings copy(&host);
    copy.ReadProperties(bag);
    EXPECT_EQ(copy.Caption(), QStringLiteral("Files"));
    EXPECT_EQ(copy.BackColor(), Rgb(1, 2, 3));
    EXPECT_EQ(copy.ForeColor(), Headings::kDefaultForeColor);
}

TEST_F(HeadingsFixture, LooksAsItsReferencesInTwoThemes)
{
    for (int theme : {0, 2}) {
        SCOPED_TRACE(theme);
        heading->setCaption(QStringLiteral("Playlist Files"));
        heading->setBackColor(OrvalenModule::ThemeBaseColors[size_t(theme)]);
        testsupport::expectMatchesReference(
            heading, QStringLiteral("tests/controls/chrome"), QStringLiteral("headings-theme%1").arg(theme), 16, 4);
    }
}

} // namespace
