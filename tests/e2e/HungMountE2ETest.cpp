// The end asked for by a signal comes while the program's thread sleeps in the kernel: a song on
// a mount whose file system stopped answering (a network mount whose network went) holds that
// thread inside the open, where no signal handler of that thread can run. SIGHUP, which a closed
// terminal or a log-out sends, ends the program through its closing steps as SIGTERM does.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <sys/types.h>
#include <unistd.h>

#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

// What the kernel says a thread waits in.
QByteArray waitChannelOf(pid_t pid, pid_t thread)
{
    QFile wchan(QStringLiteral("/proc/%1/task/%2/wchan").arg(pid).arg(thread));
    return wchan.open(QIODevice::ReadOnly) ? wchan.readAll().trimmed() : QByteArray();
}

// A folder mirrored through a FUSE file system whose daemon is the test's own process, so that
// it can be stopped (its file system then answers nothing) and is ended by its id.
class FuseMirror {
public:
    FuseMirror(const QString& source, const QString& mountPoint)
        : m_mountPoint(mountPoint)
    {
        QDir().mkpath(mountPoint);
        m_daemon.setProgram(QStringLiteral("bindfs"));
        m_daemon.setArguments({QStringLiteral("-f"), source, mountPoint});
        m_daemon.setProcessChannelMode(QProcess::ForwardedChannels);
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000))
            return;
        m_ok = e2e::waitUntil(
                   [&] {
                       return QFile::exists(mountPoint + QStringLiteral("/.mounted"))
                           || m_daemon.state() != QProcess::Running;
                   },
                   testsupport::wallBound(10000))
            && m_daemon.state() == QProcess::Running;
    }

    ~FuseMirror()
    {
        if (m_daemon.state() == QProcess::Running) {
            ::kill(pid_t(m_daemon.processId()), SIGCONT);
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000)) {
                m_daemon.kill();
                m_daemon.waitForFinished(5000);
            }
        }
        // The daemon's end unmounts it; a lazy unmount for a daemon that could not.
        QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), m_mountPoint});
    }

    FuseMirror(const FuseMirror&) = delete;
    FuseMirror& operator=(const FuseMirror&) = delete;

    bool ok() const { return m_ok; }
    void stopAnswering() { ::kill(pid_t(m_daemon.processId()), SIGSTOP); }
    void answerAgain() { ::kill(pid_t(m_daemon.processId()), SIGCONT); }

private:
    QString m_mountPoint;
    QProcess m_daemon;
    bool m_ok = false;
};

class HungMountE2E : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"xdotool", "openbox", "sqlite3", "lame", "sox", "bindfs", "fusermount3"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        if (!QFile::exists(QStringLiteral("/dev/fuse")))
            GTEST_SKIP() << "FUSE is not available";
        if (!session.ok() || !session.startWindowManager() || !session.startTray())
            GTEST_SKIP() << "Xvfb, openbox or trayer is not available";
        ASSERT_TRUE(session.prepareNormalStart(false, 2));
    }

    e2e::X11Session session {e2e::X11Session::Tray::Later};
};

} // namespace

// A song on a mount whose file system has stopped answering is opened: the program's thread goes
// to sleep in the kernel. SIGTERM and SIGINT each end the program within
// 2 s with the code of an end by that signal, its data file whole.
TEST_F(HungMountE2E, ASignalWhileTheProgramsThreadWaitsOnAMountThatDoesNotAnswerEndsItWithinTwoSeconds)
{
    const QString source = session.root() + QStringLiteral("/songs");
    ASSERT_TRUE(QDir().mkpath(source));
    ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().mp3(10), source + QStringLiteral("/Far.mp3")));
    QFile mark(source + QStringLiteral("/.mounted"));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();

    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(testing::Message() << "signal " << signal);
        const QString mountPoint = session.root() + QStringLiteral("/mount-%1").arg(signal);
        FuseMirror mirror(source, mountPoint);
        ASSERT_TRUE(mirror.ok()) << "bindfs did not mount";

        mirror.stopAnswering();
        QProcess* program = session.start({mountPoint + QStringLiteral("/Far.mp3")}, {}, QProcess::SeparateChannels);
        const auto pid = pid_t(program->processId());
        ASSERT_GT(pid, 0);
        const bool held = e2e::waitUntil(
            [&] { return waitChannelOf(pid, pid) == "request_wait_answer" || program->state() != QProcess::Running; },
            testsupport::wallBound(20000));
        const QByteArray channel = waitChannelOf(pid, pid);

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(pid, signal);
        const bool ended = program->waitForFinished(int(testsupport::wallBound(10000)));
        const qint64 took = sinceSignal.elapsed();
        if (!ended)
            ::kill(pid, SIGKILL);
        mirror.answerAgain();
        if (!ended)
            program->waitForFinished(5000);
        const QString errors = QString::fromUtf8(program->readAllStandardError());
        ASSERT_TRUE(held && channel == "request_wait_answer")
            << "the program's thread did not wait on the mount: " << channel.toStdString() << "\n"
            << errors.toStdString();
        ASSERT_TRUE(ended) << "still running " << took << " ms after the signal\n" << errors.toStdString();
        std::printf("signal %d: ended %lld ms after it\n", signal, static_cast<long long>(took));
        EXPECT_LE(took, testsupport::slowed(2000)) << errors.toStdString();
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 128 + signal) << errors.toStdString();
        EXPECT_EQ(errors.count(QStringLiteral("was not acted on within 1 s")), 1) << errors.toStdString();

        QByteArray out;
        ASSERT_EQ(
            testsupport::runProgram(QStringLiteral("sqlite3"),
                {session.dataDir() + QStringLiteral("/Haldenvault.HVD"), QStringLiteral("PRAGMA integrity_check;")},
                &out),
            0);
        EXPECT_EQ(out, QByteArray("ok\n"));
        EXPECT_EQ(session.setting(QStringLiteral("Defined")), QStringLiteral("Yes"));
    }
}

// SIGHUP ends a running program as SIGTERM does: through its closing steps, which name it.
TEST_F(HungMountE2E, SighupEndsARunningProgramThroughItsClosingSteps)
{
    // With the trace on, the program names the road that started its closing steps.
    QProcess* program = session.start(
        {}, {QStringLiteral("env"), QStringLiteral("ORVALEN_START_TRACE=1")}, QProcess::SeparateChannels);
    const auto pid = pid_t(program->processId());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000))));
    ASSERT_TRUE(e2e::waitUntilCaught(pid, SIGHUP, testsupport::wallBound(20000)));
    ::kill(pid, SIGHUP);
    const bool ended = program->waitForFinished(int(testsupport::wallBound(10000)));
    if (!ended) {
        ::kill(pid, SIGKILL);
        program->waitForFinished(5000);
    }
    const QString errors = QString::fromUtf8(program->readAllStandardError());
    ASSERT_TRUE(ended) << errors.toStdString();
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program->exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("closing road: SIGHUP"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("closing: begun"))) << errors.toStdString();
    e2e::expectClosingStepsRan(session, 2);
}
