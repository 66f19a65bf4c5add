// The real program under a private X display with a tray host.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "Slowdown.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

const auto trayShown = &e2e::X11Session::trayShown;

// The status lines of the splash window in a report, if it is shown.
QString splashMessage(const QString& report)
{
    const QRegularExpression re(
        QStringLiteral("^Logo\tMessage\tQLabel\t([^\t]*)\t"), QRegularExpression::MultilineOption);
    const auto m = re.match(report);
    return m.hasMatch() ? m.captured(1) : QString();
}

void normalStart(const e2e::X11Session& session, const char* splash)
{
    ASSERT_TRUE(session.prepareNormalStart(qstrcmp(splash, "1") == 0));
}

} // namespace

TEST(Startup, IconInTheTrayAndASecondStartHandsItsFileOver)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    normalStart(session, "0");
    QProcess* first = session.start();
    ASSERT_TRUE(session.waitForReport(trayShown, int(testsupport::slowed(15000))));

    QFile song(session.root() + QStringLiteral("/song.mp3"));
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();
    QElapsedTimer timer;
    timer.start();
    QProcess* second = session.start({song.fileName()});
    ASSERT_TRUE(second->waitForFinished(int(testsupport::slowed(2000))));
    EXPECT_LT(timer.elapsed(), testsupport::slowed(2000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);

    // The running copy took the command from CommandLine1 and emptied it.
    timer.restart();
    while (!session.setting(QStringLiteral("CommandLine1")).isEmpty() && timer.elapsed() < testsupport::slowed(3000))
        QThread::msleep(50);
    EXPECT_EQ(session.setting(QStringLiteral("CommandLine1")), QString());
    EXPECT_EQ(first->state(), QProcess::Running);

    // `orvalen --inspect`, the command line's way to the report the looks above ask for.
    QFile::remove(session.inspectFile());
    QProcess ask;
    ask.setProcessEnvironment(session.environment());
    ask.start(e2e::X11Session::binary(), {QStringLiteral("--inspect")});
    ASSERT_TRUE(ask.waitForFinished(int(testsupport::wallBound(15000))));
    EXPECT_EQ(ask.exitCode(), 0);
    QFile report(session.inspectFile());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trayShown(QString::fromUtf8(report.readAll())));
}

TEST(Startup, SplashShowsItsStatusesInOrder)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    normalStart(session, "1");
    session.start();
    QStringList seen;
    ASSERT_TRUE(session.waitForReport(
        [&](const QString& report) {
            const QString message = splashMessage(report);
            if (!message.isEmpty() && (seen.isEmpty() || seen.last() != message))
                seen << message;
            return trayShown(report);
        },
        int(testsupport::slowed(30000))));
    // The design text may be gone before the first look, and the data file opens without a
    // wait; every later status is held for a second, so none of those may be missed.
    const QStringList expected {
        QStringLiteral("PLEASE WAIT... Loading playlists"),
        QStringLiteral("PLEASE WAIT... Loading program help"),
        QStringLiteral("PLEASE WAIT... Performing final setup"),
    };
    QStringList afterDesign = seen;
    afterDesign.removeAll(QStringLiteral("PLEASE WAIT... Setting up program"));
    afterDesign.removeAll(QStringLiteral("PLEASE WAIT... Opening data file"));
    EXPECT_EQ(afterDesign, expected) << seen.join(QStringLiteral(" | ")).toStdString();
}

TEST(Startup, NoSplashWhenAFileIsGiven)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    normalStart(session, "1");
    session.start({session.root() + QStringLiteral("/missing.mp3")});
    bool splashSeen = false;
    ASSERT_TRUE(session.waitForReport(
        [&](const QString& report) {
            splashSeen = splashSeen || report.contains(QStringLiteral("\nLogo\t"));
            return trayShown(report);
        },
        int(testsupport::slowed(15000))));
    EXPECT_FALSE(splashSeen);
}

TEST(Startup, TerminationRunsTheClosingSteps)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    normalStart(session, "0");
    QProcess* program = session.start();
    ASSERT_TRUE(session.waitForReport(trayShown, int(testsupport::slowed(15000))));
    ::kill(pid_t(program->processId()), SIGTERM);
    ASSERT_TRUE(program->waitForFinished(int(testsupport::slowed(5000))));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    e2e::expectClosingStepsRan(session);
}

TEST(Startup, AMissingDataFileIsReportedAndTheProgramEnds)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    QProcess* program = e2e::startUnderDataFileMessage(session);
    ASSERT_TRUE(program);
    // The user answers the message; the program then ends without ever showing its icon. The
    // box may still be mapping when it is first found, so the key is sent until it is taken.
    for (int attempt = 0; attempt < 20 && program->state() == QProcess::Running; ++attempt) {
        keysAfterFocus(session,
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^Orvalen$"), QStringLiteral("windowfocus"), QStringLiteral("--sync")},
            {QStringLiteral("key"), QStringLiteral("Return")});
        program->waitForFinished(250);
    }
    ASSERT_EQ(program->state(), QProcess::NotRunning);
    EXPECT_NE(program->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(session.dataDir() + QStringLiteral("/Haldenvault.HVD")));
}

// The C allocator's policy (one arena for every thread) holds only for threads made after it: it
// is set while the process has its first thread alone, before the threads that take the end
// signals start.
TEST(Startup, TheAllocatorPolicyIsSetBeforeAnyThreadStarts)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVALEN_START_TRACE"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.setReadChannel(QProcess::StandardError);
    // Asks a running copy for its report: there is none here, and the first line is all it takes.
    program.start(e2e::X11Session::binary(), {QStringLiteral("--inspect")});
    ASSERT_TRUE(program.waitForStarted(int(testsupport::slowed(30000))));
    QByteArray err;
    while (!err.contains('\n') && program.waitForReadyRead(int(testsupport::slowed(30000))))
        err += program.readAllStandardError();
    err += program.readAllStandardError();
    program.kill();
    program.waitForFinished(int(testsupport::slowed(30000)));
    const QByteArray first = err.left(err.indexOf('\n'));
    EXPECT_TRUE(first.endsWith("allocator policy set, threads: 1")) << err.constData();
}
