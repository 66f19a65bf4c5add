// Option controls on a real X server with a window manager: the window is activated from outside
// (xdotool), so the initial focus follows the real activation, and the arrow keys arrive as real
// key presses. Runs in a child process on a private display of its own (Xvfb with openbox), since
// activation and keys are the whole display's and other tests use the shared test display at the
// same time; skips where the shared test display is missing.

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return play[0]->Value(); }, 5000)) << "first in the tab order, no selection";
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
        EXPECT_TRUE(QTest::qWaitFor([&] { return play[size_t(focused)]->hasFocus(); }, 5000));
        EXPECT_EQ(valuesOf(play), values);
        EXPECT_EQ(valuesOf(sleep), (std::vector<bool> {false, false}));
    }
    // Up from the first wraps to the last.
    ASSERT_EQ(testsupport::runProgram("xdotool", {u"key"_s, u"Up"_s}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return play[2]->hasFocus(); }, 5000));
    EXPECT_EQ(valuesOf(play), (std::vector<bool> {false, false, true}));
}

// Xvfb and openbox on the first free display from :200 up, stopped when it goes.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        for (int n = 200; n < 260 && m_name.isEmpty(); ++n) {
            if (QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(n)) || QFile::exists(u"/tmp/.X%1-lock"_s.arg(n)))
                continue;
            m_xvfb.start(
                u"Xvfb"_s, {u":%1"_s.arg(n), u"-screen"_s, u"0"_s, u"1024x768x24"_s, u"-nolisten"_s, u"tcp"_s});
            // The bounds follow the machine's load: a loaded machine starts both late.
            if (QTest::qWaitFor(
                    [&] { return QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(n)); }, int(testsupport::wallBound(10000))))
                m_name = u":%1"_s.arg(n);
            else
                stop(m_xvfb);
        }
        if (m_name.isEmpty())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, m_name);
        m_wm.setProcessEnvironment(env);
        m_wm.start(u"openbox"_s, {u"--sm-disable"_s});
        m_wmUp = QTest::qWaitFor(
            [&] {
                QProcess probe;
                probe.setProcessEnvironment(env);
                probe.start(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s});
                return probe.waitForFinished(int(testsupport::slowed(5000)))
                    && probe.readAllStandardOutput().contains("window id");
            },
            int(testsupport::wallBound(10000)));
    }
    ~PrivateDisplay()
    {
        stop(m_wm);
        stop(m_xvfb);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ok() const { return !m_name.isEmpty() && m_wmUp; }
    QString name() const { return m_name; }

private:
    static void stop(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QProcess m_xvfb;
    QProcess m_wm;
    QString m_name;
    bool m_wmUp = false;
};

TEST(OptionsOnDisplay, TwoGroups)
{
    if (qEnvironmentVariable("ORVALEN_TEST_DISPLAY").isEmpty())
        GTEST_SKIP() << "no test display";
    const PrivateDisplay privateDisplay;
    ASSERT_TRUE(privateDisplay.ok()) << "Xvfb with openbox did not start";
    const QString display = privateDisplay.name();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"DISPLAY"_s, display);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=OptionsOnDisplay.TwoGroupsChild"_s});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace
