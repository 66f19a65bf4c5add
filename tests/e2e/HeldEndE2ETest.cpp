// The end asked for by a signal comes even when the program's thread is held inside a call that
// does not come back, and nothing of the program outlives it: not the program, not GStreamer's
// plug-in scanner that a start on a new account runs while it builds its plug-in registry.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>

#include <unistd.h>

#include "BusyCore.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "Slowdown.h"
#include "TestSupport.h"
#include "X11Session.h"
#include "platform/instance/SingleInstance.h"
#include "shell/OrvalenMain.h"

namespace {

// The processes whose environment holds `mark` (the program and whatever it started), zombies
// left out: they have ended.
QList<qint64> markedProcesses(const QByteArray& mark)
{
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(mark))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        if (line.mid(line.lastIndexOf(')') + 2, 1) != "Z")
            found << pid;
    }
    return found;
}

QString commandOf(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return cmdline.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' ')) : QString();
}

class HeldEndE2E : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"xdotool", "openbox", "sqlite3", "lame", "sox"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        if (!session.ok() || !session.startWindowManager() || !session.startTray())
            GTEST_SKIP() << "Xvfb, openbox or trayer is not available";
        ASSERT_TRUE(session.prepareNormalStart(false, 2));
    }

    QString song(const QString& name)
    {
        const QString path = session.root() + QLatin1Char('/') + name;
        return QFile::copy(testsupport::MediaFixtures::instance().mp3(30), path) ? path : QString();
    }

    e2e::X11Session session {e2e::X11Session::Tray::Later};
};

} // namespace

// A song plays, the program's thread is held inside a library call, and SIGTERM comes: the
// process ends within 2 s with the code of an end by that signal and one line on stderr, its
// data file whole and its settings read back as they were.
TEST_F(HeldEndE2E, ASignalWhileTheProgramsThreadIsHeldInsideALibraryCallEndsItWithinTwoSeconds)
{
    const QString path = song(QStringLiteral("Held.mp3"));
    ASSERT_FALSE(path.isEmpty());
    const struct {
        const char* name;
        const char* value;
    } planted[] = {{"HeldEndFirst", "one"}, {"HeldEndSecond", "a value of some length, with a comma"}};
    for (const auto& p : planted)
        session.setSetting(QLatin1String(p.name), QLatin1String(p.value));

    QProcess* program = session.start({path}, {}, QProcess::SeparateChannels);
    const auto pid = pid_t(program->processId());
    ASSERT_GT(pid, 0);
    // The song plays: GStreamer's threads are at work beside the program's own.
    ASSERT_TRUE(e2e::waitUntil([&] { return e2e::playingStreamOf(session, pid); }, testsupport::wallBound(20000)));

    const auto answer = platform::SingleInstance::send(session.configDir(), OrvalenModule::kHoldRequest, 5000, nullptr,
        session.root() + QStringLiteral("/runtime"), {}, QByteArray("60"));
    ASSERT_EQ(answer.value_or("none"), QByteArray("ok"));
    const auto end = e2e::endBySignal(*program, SIGTERM, testsupport::wallBound(10000));
    const QString& errors = end.errors;
    ASSERT_TRUE(end.ended) << "still running " << end.tookMs << " ms after the signal\n" << errors.toStdString();
    std::printf("ended %lld ms after the signal\n", static_cast<long long>(end.tookMs));
    EXPECT_LE(end.tookMs, testsupport::slowed(2000)) << errors.toStdString();
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 128 + SIGTERM) << errors.toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("was not acted on within 1 s")), 1) << errors.toStdString();

    QProcess check;
    check.start(QStringLiteral("sqlite3"),
        {session.dataDir() + QStringLiteral("/Haldenvault.HVD"), QStringLiteral("PRAGMA integrity_check;")});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.readAllStandardOutput().trimmed(), QByteArray("ok"));
    for (const auto& p : planted)
        EXPECT_EQ(session.setting(QLatin1String(p.name)), QLatin1String(p.value)) << p.name;
    EXPECT_EQ(session.setting(QStringLiteral("Defined")), QStringLiteral("Yes"));
}

// Twenty starts with a song on a new account (GStreamer has no plug-in registry yet and builds
// one, its plug-in scanner loading every plug-in), on a core kept busy by loops that never wait,
// each ended by SIGTERM at another moment of its start: half a second after each end, no process
// of the program is left. The scanner used to go on loading the plug-in it was at for seconds.
// Each run's processes are told by a mark in the environment, which every process the program
// starts inherits.
TEST_F(HeldEndE2E, EndsDuringAStartOnANewAccountOnABusyCoreLeaveNoProcessOfTheProgramBehind)
{
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "taskset is not available";
    const QString path = song(QStringLiteral("Start.mp3"));
    ASSERT_FALSE(path.isEmpty());
    constexpr int kEnds = 20;
    qint64 latestLeft = 0; // the longest any process was seen after its program's end, ms
    int scannerAtSignal = 0; // runs whose signal came while the scanner ran
    const auto scannerOf = [](const QByteArray& mark, qint64 program) {
        for (const qint64 other : markedProcesses(mark))
            if (other != program && commandOf(other).contains(QStringLiteral("plugin-scanner")))
                return true;
        return false;
    };
    for (int i = 0; i < kEnds; ++i) {
        const qint64 moment = testsupport::slowed(300 + (i % 10) * 700);
        SCOPED_TRACE(testing::Message() << "run " << i << ", SIGTERM " << moment << " ms after the start");
        const QString registry = session.root() + QStringLiteral("/registry-%1.bin").arg(i);
        const QByteArray mark = "ORVALEN_END_RUN=" + QByteArray::number(::getpid()) + "-" + QByteArray::number(i);
        QElapsedTimer sinceStart;
        sinceStart.start();
        QProcess* program = session.start({path},
            QStringList {QStringLiteral("env"), QStringLiteral("GST_REGISTRY=") + registry,
                QStringLiteral("GST_REGISTRY_1_0=") + registry, QString::fromLatin1(mark)}
                + core.wrapper(),
            QProcess::SeparateChannels);
        const auto pid = pid_t(program->processId());
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(e2e::waitUntilCaught(pid, SIGTERM, testsupport::wallBound(20000)));
        if (sinceStart.elapsed() < moment)
            QThread::msleep(static_cast<unsigned long>(moment - sinceStart.elapsed()));
        if (scannerOf(mark, pid))
            ++scannerAtSignal;
        const auto end = e2e::endBySignal(*program, SIGTERM, testsupport::wallBound(20000));
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        ASSERT_TRUE(end.ended) << end.errors.toStdString();
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(program->exitCode() == 0 || program->exitCode() == 128 + SIGTERM) << program->exitCode();
        QList<qint64> left = markedProcesses(mark);
        while (!left.isEmpty() && sinceEnd.elapsed() < 500) {
            QThread::msleep(10);
            left = markedProcesses(mark);
        }
        if (!left.isEmpty()) {
            // How long they outlive it, for the figure.
            while (!markedProcesses(mark).isEmpty() && sinceEnd.elapsed() < 10000)
                QThread::msleep(10);
        }
        latestLeft = std::max(latestLeft, left.isEmpty() ? 0 : sinceEnd.elapsed());
        QStringList named;
        for (const qint64 other : left)
            named << QStringLiteral("%1 %2").arg(other).arg(commandOf(other));
        for (const qint64 other : markedProcesses(mark))
            ::kill(pid_t(other), SIGKILL); // the test's own, by their ids
        EXPECT_TRUE(left.isEmpty()) << "still running half a second after the end: "
                                    << named.join(QStringLiteral("; ")).toStdString();
    }
    std::printf("[ %d ends ] the signal came while the plug-in scanner ran in %d runs; a process of the program "
                "outlived its end by %lld ms at the most (0: none after half a second)\n",
        kEnds, scannerAtSignal, static_cast<long long>(latestLeft));
}
