// The parts that only a real X server shows: the window manager's opacity property of a
// translucent window, and a frameless window with its caption bar and transparent controls over
// a patterned background. They run in a child process on the test display (the suite itself
// runs offscreen) and skip anywhere else.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "PrivateDisplayServer.h"
#include "ReferenceImage.h"
#include "TestSupport.h"
#include "controls/chrome/NewHeader.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "controls/chrome/TranslucentForm.h"
#include "controls/chrome/clsMenu.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "uiservices/ColorThemes.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

constexpr int kLevel = 30;

TEST(ChromeOnDisplay, FramelessWindowChild)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs as the child of FramelessWindow, on the test display";
    const QString shot = qEnvironmentVariable("ORVALEN_CHROME_SHOT");

    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(320, 150);
    window.move(40, 40);
    auto* header = new NewHeader(&window);
    controls::MoveTwips(header, 120, 120, 4560, 375);
    header->setCaption(QStringLiteral("Audio Player"));
    auto* slider = new TransSlider(&window);
    controls::MoveTwips(slider, 210, 900, 2460, 285);
    slider->setValue(35);
    auto* check = new TransCheck(&window);
    controls::MoveTwips(check, 210, 1350, 2400, 255);
    check->setCaption(QStringLiteral("Continuous play"));
    check->setValue(1);
    auto* button = new PushButton(QStringLiteral("Close"), &window);
    controls::MoveTwips(button, 3300, 1650, 1200, 405);
    OrvalenModule::ColorTheme = 2;
    OrvalenModule::ColorPattern = 4; // the centred circles
    OrvalenModule::ApplyFormColors(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::exposeWaitMs()));
    window.activateWindow();
    QTest::qWait(400); // activation, the 50 ms recapture and the 100 ms focus step
    slider->Refresh();
    check->Refresh();
    QTest::qWait(100);

    // The level's alpha, rounded halves to even, is the window's opacity property.
    CommonRoutines::TranslucentAlpha = CommonRoutines::TranslucentAlphaFor(kLevel);
    ASSERT_EQ(CommonRoutines::TranslucentAlpha, 76);
    TranslucentForm translucency;
    translucency.setHWnd(&window);
    translucency.setAlpha(quint8(CommonRoutines::TranslucentAlpha));
    QTest::qWait(100);
    QByteArray out;
    ASSERT_EQ(testsupport::runProgram(
                  "xprop", {"-id", QString::number(window.winId()), "_NET_WM_WINDOW_OPACITY"}, &out, 10000),
        0);
    EXPECT_TRUE(out.contains("= 1280068684")) << out.toStdString() << " (76 x 0x01010101)";

    ASSERT_EQ(testsupport::runProgram("import", {"-window", QString::number(window.winId()), shot}), 0);
    const QImage image(shot);
    ASSERT_EQ(image.size(), QSize(320, 150));
    // The close glyph is red, the thumb orange, and the background under the check control
    // the pattern's colour, not the control's own grey.
    EXPECT_EQ(QColor(image.pixel(8 + (4560 - 90) / 15, 8 + 6)), QColor(255, 0, 0));
    const QPoint thumb(slider->geometry().left() + int(slider->ThumbLeft() / 15) + 3, slider->geometry().top() + 8);
    EXPECT_EQ(QColor(image.pixel(thumb)), QColor(255, 128, 0));
    const QPoint underCheck(check->geometry().right() - 3, check->geometry().top() + 3);
    EXPECT_NE(QColor(image.pixel(underCheck)), platform::ui::ToQColor(TransCheck::kDefaultBackColor));

    // The whole window against its reference (text edges may differ between font renderers).
    const QString reference
        = testsupport::sourceDir() + QStringLiteral("/tests/controls/chrome/reference/chrome-window-xvfb.png");
    if (qEnvironmentVariableIntValue("ORVALEN_UPDATE_REFERENCES") == 1) {
        ASSERT_TRUE(image.save(reference));
    } else {
        const testsupport::ImageDifference d = testsupport::compareImages(image, QImage(reference), 16);
        EXPECT_TRUE(d.sizeMatches);
        EXPECT_LE(d.pixelsOverTolerance, 300) << "largest difference " << d.largestChannelDifference;
    }

    // Opaque again once the object is released.
    translucency.setAlpha(255);
    QTest::qWait(50);
    ASSERT_EQ(testsupport::runProgram(
                  "xprop", {"-id", QString::number(window.winId()), "_NET_WM_WINDOW_OPACITY"}, &out, 10000),
        0);
    EXPECT_TRUE(out.contains("= 4294967295")) << out.toStdString();
}

// Runs one of the *Child tests in a child process on a display of its own (windows of tests
// running in parallel on the shared one would cover ours and take the activation); `shot` is
// where it saves its screenshot.
void runChildOnDisplay(const char* childTest, const QString& shot)
{
    testsupport::expectChildPassesOnPrivateDisplay(QLatin1String(childTest), testsupport::wallBound(60000),
        QStringLiteral("1280x1024x24"), {{QStringLiteral("ORVALEN_CHROME_SHOT"), shot}});
    if (!qEnvironmentVariableIsEmpty("ORVALEN_KEEP_SHOT"))
        QFile::copy(shot, qEnvironmentVariable("ORVALEN_KEEP_SHOT"));
}

TEST(ChromeOnDisplay, FramelessWindow)
{
    QTemporaryDir dir;
    runChildOnDisplay("ChromeOnDisplay.FramelessWindowChild", dir.filePath("chrome.png"));
}

// A menu and its sub-menu given the background &H1E140A show RGB(10, 20, 30) on the screen, as
// the X server has them, not only in an offscreen rendering.
TEST(ChromeOnDisplay, MenuColourChild)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs as the child of MenuColour, on the test display";
    QMenu menu;
    menu.addAction(QStringLiteral("Search Computer for a Music File"));
    QMenu* options = menu.addMenu(QStringLiteral("Orvalen Options"));
    options->addAction(QStringLiteral("Activate Hotkeys?"))->setCheckable(true);
    options->addAction(QStringLiteral("Change Hotkeys"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Exit"));
    clsMenu colours;
    ASSERT_NE(colours.SetBkgColor(&menu, 0x1E140A), 0);
    // Far from where the other tests on the shared display put their windows.
    menu.popup(QPoint(700, 650));
    options->popup(QPoint(1000, 650));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu, testsupport::exposeWaitMs()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options, testsupport::exposeWaitMs()));
    QTest::qWait(300);
    const QString shot = qEnvironmentVariable("ORVALEN_CHROME_SHOT");
    ASSERT_EQ(testsupport::runProgram("import", {"-window", "root", shot}), 0);
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    for (QMenu* m : {&menu, options}) {
        SCOPED_TRACE(m->title().toStdString());
        const QRect g = m->geometry();
        // Just inside the outline, and at the far right of the middle row: away from the text.
        EXPECT_EQ(QColor(image.pixel(g.left() + 2, g.center().y())), QColor(10, 20, 30));
        EXPECT_EQ(QColor(image.pixel(g.right() - 3, g.top() + 2)), QColor(10, 20, 30));
    }
}

TEST(ChromeOnDisplay, MenuColour)
{
    QTemporaryDir dir;
    runChildOnDisplay("ChromeOnDisplay.MenuColourChild", dir.filePath("menu.png"));
}

} // namespace
