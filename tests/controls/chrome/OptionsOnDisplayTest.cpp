// Option controls on a real X server with a window manager: the window is activated from outside
// (xdotool), so the initial focus follows the real activation, and the arrow keys arrive as real
// key presses. Runs in a child process on a private display of its own (Xvfb with openbox), since
// activation and keys are the whole display's and other tests use the shared test display at the
// same time; skips where the shared test display is missing.

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "PrivateDisplayServer.h"
#include "TestSupport.h"
#include "controls/chrome/TransRadio.h"
#include "services/OrvalenModule.h"
#include "uiservices/ColorThemes.h"
#include "widgets/ControlArray.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

using namespace Qt::StringLiterals;

namespace {

std::vector<TransRadio*> makeGroup(QWidget* frame, const QString& name, int count)
{
    std::vector<TransRadio*> group;
    for (int i = 0; i < count; ++i) {
        auto* option = new TransRadio(frame);
        option->setObjectName(name);
        controls::SetArrayIndex(option, i);
        controls::MoveTwips(option, 120, 150 + 330 * i, 2200, 255);
        option->setCaption(u"%1 %2"_s.arg(name).arg(i));
        group.push_back(option);
    }
    return group;
}

std::vector<bool> valuesOf(const std::vector<TransRadio*>& group)
{
    std::vector<bool> v;
    v.reserve(group.size());
    for (const TransRadio* o : group)
        v.push_back(o->Value());
    return v;
}

TEST(OptionsOnDisplay, TwoGroupsChild)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs as the child of TwoGroups, on the test display";

    QWidget window;
    window.setWindowTitle(u"Options"_s);
    window.resize(420, 160);
    window.move(60, 60);
    auto* playFrame = new QWidget(&window);
    playFrame->setObjectName(u"fraPlay"_s);
    playFrame->setGeometry(0, 0, 200, 110);
    const std::vector<TransRadio*> play = makeGroup(playFrame, u"playOption"_s, 3);
    auto* sleepFrame = new QWidget(&window);
    sleepFrame->setObjectName(u"fraSleep"_s);
    sleepFrame->setGeometry(210, 0, 200, 110);
    const std::vector<TransRadio*> sleep = makeGroup(sleepFrame, u"sleepOption"_s, 2);
    auto* sleepButton = new PushButton(u"Test"_s, sleepFrame);
    controls::MoveTwips(sleepButton, 120, 900, 1200, 375);
    auto* close = new PushButton(u"Close"_s, &window);
    controls::MoveTwips(close, 4500, 1800, 1200, 375);
    OrvalenModule::ColorTheme = 2;
    OrvalenModule::ColorPattern = 4;
    OrvalenModule::ApplyFormColors(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::exposeWaitMs()));

    ASSERT_EQ(
        testsupport::runProgram("xdotool", {u"windowactivate"_s, u"--sync"_s, QString::number(window.winId())}), 0);
    // Activation, the 50 ms recapture and the initial focus step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return play[0]->Value(); }, int(testsupport::wallBound(5000))))
        << "first in the tab order, no selection";
    EXPECT_TRUE(play[0]->hasFocus());
    EXPECT_EQ(valuesOf(play), (std::vector<bool> {true, false, false}));
    EXPECT_EQ(valuesOf(sleep), (std::vector<bool> {false, false})) << "behind a tab stop: no focus, no selection";

    // Down walks the play frame and selects; from the last it wraps to the first, never leaving.
    const std::vector<std::pair<int, std::vector<bool>>> steps
        = {{1, {false, true, false}}, {2, {false, false, true}}, {0, {true, false, false}}};
    for (const auto& step : steps) {
        const int focused = step.first;
        const std::vector<bool>& values = step.second;
        SCOPED_TRACE(focused);
        ASSERT_EQ(testsupport::runProgram("xdotool", {u"key"_s, u"Down"_s}), 0);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return play[size_t(focused)]->hasFocus(); }, int(testsupport::wallBound(5000))));
        EXPECT_EQ(valuesOf(play), values);
        EXPECT_EQ(valuesOf(sleep), (std::vector<bool> {false, false}));
    }
    // Up from the first wraps to the last.
    ASSERT_EQ(testsupport::runProgram("xdotool", {u"key"_s, u"Up"_s}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return play[2]->hasFocus(); }, int(testsupport::wallBound(5000))));
    EXPECT_EQ(valuesOf(play), (std::vector<bool> {false, false, true}));
}

TEST(OptionsOnDisplay, TwoGroups)
{
    testsupport::expectChildPassesOnPrivateDisplay(u"OptionsOnDisplay.TwoGroupsChild"_s, testsupport::wallBound(60000));
}

} // namespace
