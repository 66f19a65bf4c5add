#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "Slowdown.h"
#include "TestSupport.h"
#include "platform/windowhints/SkipTaskbar.h"
#include "uiservices/SystemFacts.h"

using namespace CommonRoutines;

TEST(SystemFacts, AnswersAsAnNtFamilySystemFromXpBeforeVista)
{
    OsIsXPOrLater = false;
    EXPECT_TRUE(IsWindowsNT());
    EXPECT_TRUE(OsIsXPOrLater);
    EXPECT_TRUE(IsWindows2000OrLater());
    EXPECT_FALSE(IsWindowsVistaOrLater());
    EXPECT_FALSE(IsWow64());
}

TEST(WaitSeconds, ZeroOrLessReturnsAtOnce)
{
    for (short seconds : {short(0), short(-1), short(-32768)}) {
        QElapsedTimer clock;
        clock.start();
        WaitSeconds(seconds);
        // Less than the shortest wait there is (a second): a busy machine may take the process
        // off its core for a while, but no wait of a second or more happened.
        EXPECT_LT(clock.elapsed(), testsupport::slowed(1000)) << seconds;
    }
}

TEST(WaitSeconds, LetsEventsRunWhileItWaits)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(100);
    QElapsedTimer clock;
    clock.start();
    WaitSeconds(1);
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 1000);
    // A ceiling only: a second's wait, not two (a busy machine wakes the waiter late).
    EXPECT_LT(elapsed, 1000 + testsupport::slowed(1000));
    EXPECT_GE(ticks, 5);
}

// The skip-taskbar state lives on X11 windows, so this runs the test binary again on the test
// display with the xcb platform and checks there.
TEST(HideFromTaskList, MarksTheProgramsWindowsOnX11)
{
    if (QApplication::platformName() != QStringLiteral("xcb")) {
        const QString display = qEnvironmentVariable("ORVALEN_TEST_DISPLAY");
        if (display.isEmpty()) {
            HideFromTaskList(true); // without X11 it only remembers the state
            EXPECT_TRUE(HiddenFromTaskList());
            HideFromTaskList(false);
            GTEST_SKIP() << "needs ORVALEN_TEST_DISPLAY";
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=HideFromTaskList.MarksTheProgramsWindowsOnX11")});
        ASSERT_TRUE(child.waitForFinished(30000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.constData();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
        return;
    }

    QWidget before;
    before.setWindowTitle(QStringLiteral("before"));
    HideFromTaskList(true);
    before.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&before, testsupport::exposeWaitMs()));
    EXPECT_TRUE(platform::windowhints::skipsTaskbar(before.windowHandle()));

    QWidget popup(nullptr, Qt::Popup);
    popup.show();
    EXPECT_FALSE(platform::windowhints::skipsTaskbar(popup.windowHandle())); // menus are never listed
    popup.hide();

    HideFromTaskList(false);
    before.hide();
    QWidget after;
    after.show();
    before.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&after, testsupport::exposeWaitMs()));
    EXPECT_FALSE(platform::windowhints::skipsTaskbar(after.windowHandle()));
    EXPECT_FALSE(platform::windowhints::skipsTaskbar(before.windowHandle()));
}
