// Ends the program did not choose: a termination request at any moment of its start-up, and
// the X server going away under it. Each runs the closing steps and ends cleanly.

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "X11Session.h"

namespace {

// How long a termination request may take to end the program on an idle machine.
constexpr int kEndWithinMs = 2000;

// Sends `signal` and returns how long the program took to end, or -1 when it did not end in
// the loaded machine's bound.
qint64 signalAndWait(QProcess* program, int signal)
{
    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(program->processId()), signal);
    if (!program->waitForFinished(int(testsupport::wallBound(kEndWithinMs))))
        return -1;
    return timer.elapsed();
}

// Waits until the process catches `signal`. Before that the dynamic loader is still loading the
// libraries (on a loaded machine that can take longer than the moment a test picks), and the
// signal would end the process before any of its code has run.
bool waitUntilCaught(QProcess* program, int signal)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < testsupport::wallBound(5000)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(program->processId()));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("SigCgt:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1)
                    return true;
            }
        }
        QThread::msleep(5);
    }
    return false;
}

} // namespace

TEST(Shutdown, ATerminationRequestDuringStartUpRunsTheClosingSteps)
{
    struct Case {
        const char* name;
        int signal;
        bool splash; // the splash holds the start-up in its one-second statuses
    };
    const Case cases[] = {
        {"SIGTERM, splash shown", SIGTERM, true},
        {"SIGINT, splash shown", SIGINT, true},
        {"SIGTERM, no splash", SIGTERM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb or trayer is not available";
        ASSERT_TRUE(session.prepareNormalStart(c.splash));
        QElapsedTimer sinceExec;
        sinceExec.start();
        QProcess* program = session.start();
        ASSERT_TRUE(waitUntilCaught(program, c.signal));
        const qint64 caughtAfter = sinceExec.elapsed();
        if (caughtAfter < 300)
            QThread::msleep(300 - caughtAfter);
        ASSERT_EQ(program->state(), QProcess::Running);
        const qint64 took = signalAndWait(program, c.signal);
        ASSERT_GE(took, 0) << "the program did not end";
        std::printf("[ %s ] signals caught %lld ms after exec; ended %lld ms after the signal\n", c.name,
            static_cast<long long>(caughtAfter), static_cast<long long>(took));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        e2e::expectClosingStepsRan(session);
    }
}

TEST(Shutdown, ATerminationRequestUnderTheDataFileMessageClosesItAsCancelled)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb or trayer is not available";
        QProcess* program = e2e::startUnderDataFileMessage(session);
        ASSERT_TRUE(program);
        const qint64 took = signalAndWait(program, signal);
        ASSERT_GE(took, 0) << "the program did not end";
        std::printf("[ message box ] ended %lld ms after the signal\n", static_cast<long long>(took));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        // The closing steps ran (the position was saved); no data file was made.
        EXPECT_EQ(session.setting(QStringLiteral("FindSongLeft")), QStringLiteral("0"));
        EXPECT_FALSE(QFile::exists(session.dataDir() + QStringLiteral("/Haldenvault.HVD")));
    }
}

TEST(Shutdown, TheXServerGoingAwayClosesCleanly)
{
    // The steps deferred until the icon is in the tray (the mixer, the tray-host watch) run in
    // the first moments after it shows; the display goes away before, among and after them.
    for (const int delayMs : {0, 40, 150}) {
        SCOPED_TRACE(testing::Message() << "display stopped " << delayMs << " ms after the icon showed");
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb or trayer is not available";
        ASSERT_TRUE(session.prepareNormalStart(false));
        QProcess* program = session.start();
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, 15000));
        if (delayMs > 0)
            QThread::msleep(delayMs);
        session.stopDisplay();
        ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(3000))));
        // Qt ends the program when its display is gone; it must not crash on the way out.
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        e2e::expectClosingStepsRan(session);
    }
}
