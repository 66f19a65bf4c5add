/*
 * Checks a framed caption control built around an inner QLabel: its geometry, saved properties,
 * forwarded events, cursor and painted look. A fixture gives each test a fresh control with a
 * caption and a white background, and records its signals as strings in the order they arrive.
 * Mouse events are sent to the inner label and key events to the outer control, yet both are
 * expected as signals of the outer one. Sizes are in twips, 15 to the pixel, while grabbed images
 * are read in pixels.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <gtest/gtest.h>

#include "ChromeTestSupport.h"
#include "ReferenceImage.h"
#include "controls/chrome/NewLabel2.h"
#include "widgets/TwipsGeometry.h"

namespace {

using platform::ui::Rgb;
using platform::ui::ToQColor;

// The host is declared before the label because members are initialised in that order and the
// label needs its parent. The host then owns the label and deletes it.
struct NewLabel2Fixture : ::testing::Test {
    QWidget host;
    NewLabel2* label = new NewLabel2(&host);
    QStringList events;

    void SetUp() override
    {
        // Caption and colour are set before the signals are connected, so nothing from this setup
        // can reach the event list.
        host.resize(200, 100);
        label->setCaption(QStringLiteral("12:34"));
        label->setBackColor(Rgb(255, 255, 255));
        QObject::connect(label, &NewLabel2::Click, label, [this] { events << "Click"; });
        QObject::connect(label, &NewLabel2::DblClick, label, [this] { events << "DblClick"; });
        QObject::connect(label, &NewLabel2::KeyDown, label,
            [this](int k, int s) { events << QString("KeyDown(%1,%2)").arg(k).arg(s); });
        QObject::connect(
            label, &NewLabel2::KeyPress, label, [this](int k) { events << QString("KeyPress(%1)").arg(k); });
        QObject::connect(
            label, &NewLabel2::KeyUp, label, [this](int k, int s) { events << QString("KeyUp(%1,%2)").arg(k).arg(s); });
        QObject::connect(label, &NewLabel2::MouseDown, label, [this](int b, int, float x, float y) {
            events << QString("MouseDown(%1,%2,%3)").arg(b).arg(chrometest::f(x), chrometest::f(y));
        });
        QObject::connect(label, &NewLabel2::MouseUp, label,
            [this](int b, int, float, float) { events << QString("MouseUp(%1)").arg(b); });
    }
};

TEST_F(NewLabel2Fixture, LaysOutTheLabelAndTheFrameFromItsSize)
{
    struct Case {
        const char* name;
        double width;
        double height;
    };
    // The second case is higher than wide, so a mix-up of width and height in the layout would
    // show.
    const Case cases[] = {{"design size", 1200, 255}, {"taller than wide", 300, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls::MoveTwips(label, 0, 0, c.width, c.height);
        EXPECT_EQ(controls::LeftTwips(label->Label1()), 15);
        EXPECT_EQ(controls::TopTwips(label->Label1()), 30);
        // The label is 60 twips narrower than the control: 1200 gives 1140 and 300 gives 240. Its
        // height is not reduced.
        EXPECT_EQ(controls::WidthTwips(label->Label1()), c.width - 60);
        EXPECT_EQ(controls::HeightTwips(label->Label1()), c.height);
        // Each line is a QRectF built from its two end points, not from a point and a size, so an
        // upright line has zero width.
        EXPECT_EQ(label->LineLeft(), QRectF(QPointF(0, 0), QPointF(0, c.height)));
        // The right line lies one pixel (15 twips) inside the edge: at x = 1185 for a width of
        // 1200. The bottom line does the same with the height, at y = 240 for 255.
        EXPECT_EQ(label->LineRight(), QRectF(QPointF(c.width - 15, 0), QPointF(c.width - 15, c.height)));
        EXPECT_EQ(label->LineTop(), QRectF(QPointF(0, 0), QPointF(c.width, 0)));
        EXPECT_EQ(label->LineBottom(), QRectF(QPointF(0, c.height - 15), QPointF(c.width, c.height - 15)));

        // The four lines on screen, the left and right ones the full height.
        const QImage img = label->grab().toImage();
        const QColor frame = ToQColor(NewLabel2::kFrameColor);
        const int w = img.width();
        const int h = img.height();
        for (int y = 0; y < h; ++y) {
            // ASSERT ends the test at the first wrong pixel instead of reporting each one along
            // the edge.
            ASSERT_EQ(img.pixelColor(0, y), frame) << "left, row " << y;
            ASSERT_EQ(img.pixelColor(w - 1, y), frame) << "right, row " << y;
        }
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(img.pixelColor(x, 0), frame) << "top, column " << x;
            ASSERT_EQ(img.pixelColor(x, h - 1), frame) << "bottom, column " << x;
        }
    }
}

TEST_F(NewLabel2Fixture, RightAdjustAlignsTheTextAndIsAlwaysSaved)
{
    EXPECT_FALSE(label->RightAdjust());
    QVariantMap bag;
    // The value is still the default false here, yet the key must be present.
    label->WriteProperties(bag);
    ASSERT_TRUE(bag.contains("RightAdjust"));
    EXPECT_FALSE(bag.value("RightAdjust").toBool());
    label->setRightAdjust(true);
    EXPECT_TRUE(label->RightAdjust());
    EXPECT_TRUE(label->Label1()->alignment() & Qt::AlignRight);
    // Written into the same map, so the true must replace the false stored above before the copy
    // reads it.
    label->WriteProperties(bag);
    NewLabel2 copy(&host);
    copy.ReadProperties(bag);
    EXPECT_TRUE(copy.RightAdjust());
    EXPECT_EQ(copy.Caption(), QStringLiteral("12:34"));
    EXPECT_EQ(copy.BackColor(), Rgb(255, 255, 255));
    // Plain text keeps a caption that contains markup from being rendered as rich text.
    EXPECT_EQ(copy.Label1()->textFormat(), Qt::PlainText);
}

TEST_F(NewLabel2Fixture, PassesEventsOnUnchanged)
{
    // Pixel (4, 2) gives 60 and 30 twips, relative to the inner label. Its own offset of 15 and 30
    // is not added, or the result would be 75 and 60.
    chrometest::click(label->Label1(), QPointF(4, 2));
    // A lone double-click event with no release after it: it yields a second MouseDown and then
    // DblClick, but no second MouseUp or Click.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(4, 2), label->Label1()->mapToGlobal(QPointF(4, 2)),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label->Label1(), &dbl);
    // One key press gives two signals, KeyDown with the key code and Shift as 1, then KeyPress
    // with the character code; both codes are 65 for A.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    QApplication::sendEvent(label, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    QApplication::sendEvent(label, &up);
    EXPECT_EQ(events,
        QStringList({"MouseDown(1,60,30)", "MouseUp(1)", "Click", "MouseDown(1,60,30)", "DblClick", "KeyDown(65,1)",
            "KeyPress(65)", "KeyUp(65,1)"}));
}

TEST_F(NewLabel2Fixture, ShowsItsOwnPointer)
{
    const QCursor cursor = NewLabel2::LabelCursor();
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
    // A cursor made from a pixmap reports BitmapCursor. Both widgets are checked because the inner
    // label covers most of the control.
    EXPECT_EQ(label->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(label->Label1()->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(NewLabel2Fixture, LooksAsItsReferencesInBothAlignments)
{
    // 1200 x 255 twips are 80 x 17 pixels. The same label serves for both images, so only the
    // alignment differs between them.
    controls::MoveTwips(label, 0, 0, 1200, 255);
    testsupport::expectMatchesReference(
        label, QStringLiteral("tests/controls/chrome"), QStringLiteral("newlabel2-left"));
    label->setRightAdjust(true);
    testsupport::expectMatchesReference(
        label, QStringLiteral("tests/controls/chrome"), QStringLiteral("newlabel2-right"));
}

} // namespace
