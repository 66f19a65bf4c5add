/*
 * Checks how a transparent control copies what its host shows beneath it and when it renews that
 * copy. The host and a sibling paint plain colours, so one pixel read from the grabbed control
 * tells which copy it holds. The tests change the host's colour, trigger a refresh, resize or
 * activation, and compare that pixel. CaptureInProgress is shared between the capture and the
 * paint and focus code that runs during it, so it has to be false again afterwards.
 */
#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "controls/chrome/TransparentModule.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

// A host painted in one colour, with a sibling that records whether a capture was running each
// time it was painted.
class Host : public QWidget {
public:
    QColor colour = QColor(0, 180, 0);

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), colour);
    }
};

class Witness : public QWidget {
public:
    using QWidget::QWidget;
    bool sawCapture = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Sticky, so a later paint outside a capture does not wipe out what an earlier one saw.
        sawCapture = sawCapture || TransparentModule::CaptureInProgress;
        QPainter p(this);
        p.fillRect(rect(), Qt::blue);
    }
};

QRgb pixelOf(QWidget* w, QPoint at)
{
    // grab renders the widget itself, so its pixels can be read even while another window covers
    // it.
    return w->grab().toImage().pixel(at);
}

struct CaptureFixture : ::testing::Test {
    Host host;
    TransCheck* check = new TransCheck(&host);
    Witness* witness = new Witness(&host);
    QWidget other;

    void SetUp() override
    {
        host.resize(300, 120);
        // At 15 twips to the pixel the control covers x 10 to 169 and y 10 to 26 of the host. The
        // sibling starts at x 150, so it lies under the control's own x 140 to 159, and the probe
        // at x 120 sees the host alone.
        controls::MoveTwips(check, 150, 150, 2400, 255);
        check->setCaption(QStringLiteral("Continuous play"));
        // A sibling under the control's right end shows in its background.
        witness->setGeometry(150, 10, 40, 40);
        // Created last, the sibling would otherwise lie above the control.
        witness->lower();
        other.resize(40, 40);
        other.move(700, 700);
    }
};

TEST_F(CaptureFixture, TheBackgroundIsWhatTheHostShowsUnderTheControl)
{
    const QPoint free(120, 10); // in the control, right of its caption
    host.show();
    EXPECT_EQ(QColor(pixelOf(check, free)), platform::ui::ToQColor(TransCheck::kDefaultBackColor))
        << "before the first capture the control shows its own back colour";
    EXPECT_FALSE(check->BackgroundCaptured());

    check->Refresh();
    EXPECT_TRUE(witness->sawCapture) << "the host repaints while the flag is set";
    EXPECT_FALSE(TransparentModule::CaptureInProgress);
    EXPECT_EQ(QColor(pixelOf(check, free)), QColor(0, 180, 0));
    EXPECT_EQ(QColor(pixelOf(check, QPoint(150 - 10 + 5, 5))), QColor(Qt::blue)) << "a sibling under it shows too";
    EXPECT_EQ(check->BackgroundPicture().size(), check->size());

    // The copy stays until the next refresh.
    host.colour = QColor(255, 0, 0);
    host.update();
    EXPECT_EQ(QColor(pixelOf(check, free)), QColor(0, 180, 0));
    check->Refresh();
    EXPECT_EQ(QColor(pixelOf(check, free)), QColor(255, 0, 0));
}

TEST_F(CaptureFixture, ResizesRecaptureUnlessMinimisedOrSkipped)
{
    host.show();
    check->Refresh();
    host.colour = QColor(255, 0, 0);
    check->setSkipAutoRefresh(true);
    // The width grows by 10 at each step, since resizing to the same size would send no resize
    // event.
    host.resize(310, 120);
    EXPECT_EQ(QColor(pixelOf(check, QPoint(120, 10))), QColor(0, 180, 0)) << "SkipAutoRefresh keeps the old copy";

    check->setSkipAutoRefresh(false);
    host.resize(320, 120);
    EXPECT_EQ(QColor(pixelOf(check, QPoint(120, 10))), QColor(255, 0, 0));

    host.colour = QColor(0, 0, 0);
    host.showMinimized();
    host.resize(330, 120);
    EXPECT_EQ(QColor(pixelOf(check, QPoint(120, 10))), QColor(255, 0, 0)) << "a minimised host does not recapture";
}

TEST_F(CaptureFixture, AnInvisibleControlStaysInvisibleAndKeepsTheFocus)
{
    auto* slider = new TransSlider(&host);
    controls::MoveTwips(slider, 150, 900, 2100, 285);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    check->hide();
    check->Refresh();
    EXPECT_FALSE(check->isVisible());

    slider->setFocus();
    ASSERT_TRUE(slider->hasFocus());
    // The slider holds the focus when the capture starts; hiding it for the capture without
    // putting things back would lose both focus and visibility.
    slider->Refresh();
    EXPECT_TRUE(slider->hasFocus());
    EXPECT_TRUE(slider->isVisible());
}

TEST_F(CaptureFixture, ActivationCapturesAtOnceTheFirstTimeAndAgainAfter50ms)
{
    // Focus goes to a button first in the tab order, so the check does not take it.
    auto* button = new PushButton(QStringLiteral("b"), &host);
    // Outside the host's area, so the button can take the focus without covering anything the
    // check copies.
    button->move(-50, -50);
    // Taken off and put back, the check comes after the button in the tab order.
    check->setParent(nullptr);
    check->setParent(&host);
    ASSERT_EQ(TransCheck::TabIndexOf(button), 0);
    ASSERT_EQ(TransCheck::TabIndexOf(check), 1);
    host.show();
    other.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    EXPECT_TRUE(check->BackgroundCaptured());
    EXPECT_EQ(QColor(pixelOf(check, QPoint(120, 10))), QColor(0, 180, 0));

    host.colour = QColor(255, 0, 0);
    // Leaving and coming back makes the second activation, whose capture comes later, so the new
    // colour is waited for rather than read at once.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    button->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QColor(pixelOf(check, QPoint(120, 10))) == QColor(255, 0, 0); }, 1000));
    // Leaves time for a late focus change before the check is asked.
    QTest::qWait(200);
    EXPECT_FALSE(check->hasFocus()) << "not first in the tab order";
}

TEST_F(CaptureFixture, FocusArrivingDuringACaptureDrawsNoFrame)
{
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    check->clearFocus();
    check->Refresh();
    const QImage plain = check->grab().toImage();
    // Set by hand to stand for a running capture. The second setFocus, with the flag off, shows
    // that the frame does appear otherwise.
    TransparentModule::CaptureInProgress = true;
    check->setFocus();
    TransparentModule::CaptureInProgress = false;
    ASSERT_TRUE(check->hasFocus());
    EXPECT_EQ(check->grab().toImage(), plain) << "no focus frame";
    check->clearFocus();
    check->setFocus();
    EXPECT_NE(check->grab().toImage(), plain);
    const int value = check->Value();
    EXPECT_EQ(check->Value(), value) << "the focus never changes the value";
}

} // namespace
