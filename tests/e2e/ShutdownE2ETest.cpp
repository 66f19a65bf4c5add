// Ends the program did not choose: a termination request at any moment of its start-up, and
// the X server going away under it. Each runs the closing steps and ends cleanly.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sched.h>
#include <sys/stat.h>
#include <tuple>
#include <utility>
#include <vector>

#include "BusyCore.h"
#include "CdPlayerSteps.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "Slowdown.h"
#include "X11Session.h"
#include "platform/registry/RegistryStore.h"

namespace {

// How long a termination request may take to end the program on an idle machine. Every run here
// looks at the orderly end, so each session gives the program's own watchdog as much more room as
// the machine is loaded past its cores (never more than this bound grows by); the watchdog's cuts
// have tests of their own.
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

bool waitUntilCaught(QProcess* program, int signal)
{
    return e2e::waitUntilCaught(program->processId(), signal, testsupport::wallBound(5000));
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
        session.giveTheEndRoom();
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

namespace {

// A settings file of 50 MB: keys of paths and numbers as a user's other programs might leave.
QByteArray largeSettingsKeys()
{
    QByteArray out;
    constexpr qsizetype kBytes = 50 * 1024 * 1024;
    out.reserve(kBytes + 4096);
    for (int key = 0; out.size() < kBytes; ++key) {
        out += "\n[HKEY_CURRENT_USER\\Software\\Other\\List" + QByteArray::number(key) + "]\n";
        for (int i = 0; i < 30; ++i)
            out += "\"Song" + QByteArray::number(i) + "\"=\"/home/user/Music/Artist " + QByteArray::number(key) + "/"
                + QByteArray::number(i) + " - A title of some length.mp3\"\n";
        out += "\"Count\"=dword:" + QByteArray::number(key, 16).rightJustified(8, '0') + "\n";
    }
    return out;
}

} // namespace

TEST(Shutdown, WithAHugeSettingsFileATerminationRequestAtAnyMomentEndsInTimeAndKeepsTheFileWhole)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    session.giveTheEndRoom();
    ASSERT_TRUE(session.prepareNormalStart(false));
    // As any earlier run leaves it: no hand-over waiting.
    session.setSetting(QStringLiteral("CommandLine1"), QString());
    const QString file = session.configDir() + QStringLiteral("/user.reg");
    {
        QFile settings(file);
        ASSERT_TRUE(settings.open(QIODevice::Append));
        ASSERT_GT(settings.write(largeSettingsKeys()), 0);
    }
    const qint64 size = QFileInfo(file).size();
    const QString otherKeys = QStringLiteral("Software\\Other");
    const auto keysIn = [&] {
        return platform::RegistryStore(session.configDir()).subKeys(platform::Hive::CurrentUser, otherKeys).size();
    };
    const qsizetype keys = keysIn();
    ASSERT_GT(keys, 10000);
    const auto identityOf = [](const QString& path) {
        struct stat st { };
        ::stat(QFile::encodeName(path).constData(), &st);
        return std::tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };

    // While the file is read, while it is written, and once the icon is in the tray.
    for (const int afterMs : {0, 300, 700, -1}) {
        SCOPED_TRACE(testing::Message() << "signal " << afterMs << " ms after the handler was set (-1: at the icon)");
        // As the last end left it: an end keeps the values its closing steps write.
        const auto written = identityOf(file);
        // The running copy takes its own command line from memory: with no hand-over waiting in
        // the file, a start with a song writes nothing up to its icon.
        QProcess* program = session.start({session.root() + QStringLiteral("/no-such-song.mp3")});
        ASSERT_TRUE(waitUntilCaught(program, SIGTERM));
        if (afterMs < 0) {
            ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(10000))));
            EXPECT_EQ(identityOf(file), written) << "the start wrote the settings file";
        } else {
            QThread::msleep(afterMs);
        }
        const qint64 took = signalAndWait(program, SIGTERM);
        ASSERT_GE(took, 0) << "the program did not end";
        std::printf("[ huge settings, %d ms ] ended %lld ms after the signal\n", afterMs, static_cast<long long>(took));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        EXPECT_EQ(QDir(session.configDir()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files), QStringList());
        EXPECT_GE(QFileInfo(file).size(), size - 100);
        EXPECT_EQ(keysIn(), keys);
    }
}

namespace {

// Loops that never wait, on one core, for as long as the object lives; ended by their own ids.
class BusyCore {
public:
    BusyCore(int core, int loops)
    {
        for (int i = 0; i < loops; ++i) {
            auto* p = new QProcess;
            p->start(QStringLiteral("taskset"),
                {QStringLiteral("-c"), QString::number(core), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("while :; do :; done")});
            p->waitForStarted(5000);
            m_loops.emplace_back(p);
        }
    }
    ~BusyCore()
    {
        for (const auto& p : m_loops) {
            if (p->processId() > 0)
                ::kill(pid_t(p->processId()), SIGKILL);
            p->waitForFinished(5000);
        }
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

// The last core this process may run on.
int lastCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    int last = 0;
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &set))
            last = i;
    }
    return last;
}

} // namespace

// The same on a busy machine: the program shares one core with two loops that never wait. A
// request at twenty moments spread over the start (the file read, its writes, the icon and
// after) ends the program within a second each time (grown by the run's slowdown), with the
// file whole and no temporary file beside it.
TEST(Shutdown, WithAHugeSettingsFileOnABusyCoreATerminationRequestEndsItWithinASecond)
{
    if (QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty())
        GTEST_SKIP() << "taskset is not available";
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    session.giveTheEndRoom();
    ASSERT_TRUE(session.prepareNormalStart(false));
    // As the earlier runs that grew the file leave it: the values the end writes are there
    // already, so the end changes nothing in it (the first write of a value into a file this
    // large is timed by the second-start test below).
    session.setSetting(QStringLiteral("FindSongTop"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("FindSongLeft"), QStringLiteral("0"));
    const QString file = session.configDir() + QStringLiteral("/user.reg");
    {
        QFile settings(file);
        ASSERT_TRUE(settings.open(QIODevice::Append));
        ASSERT_GT(settings.write(largeSettingsKeys()), 0);
    }
    const qint64 size = QFileInfo(file).size();
    const int core = lastCore();
    const BusyCore busy(core, 2);
    constexpr int kRequests = 20;
    constexpr int kStepMs = 150;
    for (int i = 0; i < kRequests; ++i) {
        const int afterMs = i * kStepMs;
        SCOPED_TRACE(testing::Message() << "signal " << afterMs << " ms after the handler was set");
        QProcess* program = session.start({session.root() + QStringLiteral("/no-such-song.mp3")},
            {QStringLiteral("taskset"), QStringLiteral("-c"), QString::number(core)});
        ASSERT_TRUE(waitUntilCaught(program, SIGTERM));
        QThread::msleep(afterMs);
        if (program->state() != QProcess::Running)
            FAIL() << "the program ended by itself";
        const qint64 took = signalAndWait(program, SIGTERM);
        std::printf("[ huge settings on a busy core, %d ms ] ended %lld ms after the signal\n", afterMs,
            static_cast<long long>(took));
        ASSERT_GE(took, 0) << "the program did not end";
        EXPECT_LE(took, testsupport::wallBound(1000));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(QDir(session.configDir()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files), QStringList());
        EXPECT_GE(QFileInfo(file).size(), size - 100);
    }
}

// The automatic start opens a playlist of 100,000 rows whose files are all gone: the player
// fills its list in one step, then walks the missing files one by one. A termination request
// while the list fills, while the files are walked, or before either, ends the program in time,
// and the close keeps every row of the data file.
TEST(Shutdown, WithAPlaylistOf100000MissingFilesATerminationRequestAtAnyMomentEndsInTimeAndKeepsEveryRow)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    session.giveTheEndRoom();
    ASSERT_TRUE(e2e::writeAudioPlaylist(session, {QStringLiteral("/nowhere/first.mp3")}));
    ASSERT_TRUE(e2e::addPlaylistRows(session, 2, 100000,
        QStringLiteral("'/nowhere/Artist ' || (i / 12) || '/' || i || ' - A title of some length.mp3'")));
    ASSERT_EQ(e2e::checkedPlaylistRows(session), (QList<QByteArray> {"ok", "100000"}));
    for (const auto& [name, value] :
        {std::pair {"AutoStart", "1"}, {"OpenMinimized", "1"}, {"AudioPlaylistSelected", "1"}})
        session.setSetting(QString::fromLatin1(name), QString::fromLatin1(value));

    // At the icon (before the automatic start), and later, while the list fills or the missing
    // files are walked, whichever the machine has reached by then.
    for (const int afterIconMs : {0, 1000, 1600, 3000}) {
        SCOPED_TRACE(testing::Message() << "signal " << afterIconMs << " ms after the icon");
        QProcess* program = session.start();
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000))));
        QThread::msleep(afterIconMs);
        ASSERT_EQ(program->state(), QProcess::Running);
        const qint64 took = signalAndWait(program, SIGTERM);
        ASSERT_GE(took, 0) << "the program did not end";
        std::printf("[ 100,000 rows, %d ms after the icon ] ended %lld ms after the signal\n", afterIconMs,
            static_cast<long long>(took));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        EXPECT_EQ(e2e::checkedPlaylistRows(session), (QList<QByteArray> {"ok", "100000"}));
        EXPECT_FALSE(QFile::exists(session.dataDir() + QStringLiteral("/MediaTemp.HVD")));
    }
}

// A data file of 200 playlists of 32,767 rows (some 550 MB): its check (on a thread of its own,
// which the opening waits for), its opening and the close's compaction each take long. A termination request while the
// file is checked, as it opens and once the icon is in the tray ends the program in time, normally, with every row kept
// and no copy of the file left beside it.
TEST(Shutdown, WithTwoHundredFullPlaylistsATerminationRequestAtAnyMomentEndsInTimeAndKeepsEveryRow)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    session.giveTheEndRoom();
    ASSERT_TRUE(session.prepareNormalStart(false, 0));
    // Made in one transaction without a journal, playlist by playlist (CROSS JOIN keeps that
    // order), so the index only ever grows at its end: some 6 s of one core.
    QByteArray out;
    ASSERT_EQ(
        testsupport::runProgram(QStringLiteral("sqlite3"),
            {session.dataDir() + QStringLiteral("/Haldenvault.HVD"),
                QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN; "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                               "INSERT INTO PlaylistHeader (PlaylistName, PlaylistType, PlaylistSequence) "
                               "SELECT printf('Playlist %03d', i), 'A', 1 FROM n; "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32767) "
                               "INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) "
                               "SELECT h.PlaylistID, n.i, 1, '/nowhere/Artist ' || h.PlaylistID || '/' || n.i || "
                               "' - A title of some length.mp3' FROM PlaylistHeader h CROSS JOIN n; COMMIT;")},
            &out, int(testsupport::wallBound(200000))),
        0)
        << out.toStdString();
    const auto rows = [&] {
        QByteArray counted;
        testsupport::runProgram(QStringLiteral("sqlite3"),
            {session.dataDir() + QStringLiteral("/Haldenvault.HVD"),
                QStringLiteral("SELECT count(*) FROM PlaylistFiles; SELECT count(*) FROM PlaylistHeader;")},
            &counted);
        return counted.trimmed();
    };
    ASSERT_EQ(rows(), QByteArray("6553400\n200"));

    // Moments after the handler was set: while the file is checked, as it opens; -1: at the icon.
    for (const int afterMs : {300, 1500, -1}) {
        SCOPED_TRACE(testing::Message() << "signal " << afterMs << " ms after the handler was set (-1: at the icon)");
        QProcess* program = session.start();
        ASSERT_TRUE(waitUntilCaught(program, SIGTERM));
        if (afterMs < 0)
            ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(60000))));
        else
            QThread::msleep(afterMs);
        ASSERT_EQ(program->state(), QProcess::Running);
        const qint64 took = signalAndWait(program, SIGTERM);
        std::printf(
            "[ 200 full playlists, %d ms ] ended %lld ms after the signal\n", afterMs, static_cast<long long>(took));
        ASSERT_GE(took, 0) << "the program did not end";
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        EXPECT_FALSE(QFile::exists(session.dataDir() + QStringLiteral("/MediaTemp.HVD")));
    }
    EXPECT_EQ(rows(), QByteArray("6553400\n200"));
}

TEST(Shutdown, ATerminationRequestUnderTheDataFileMessageClosesItAsCancelled)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb or trayer is not available";
        session.giveTheEndRoom();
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
        session.giveTheEndRoom();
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

namespace {

// The CPU time a process has used so far, in clock ticks; -1 when it is gone.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold blanks: utime and stime are the 12th and
    // 13th of them.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Waits until the program has used no CPU time for a while: the steps after its icon are done
// and it sits idle in the tray.
bool waitUntilIdle(qint64 pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    qint64 last = cpuTicks(pid);
    int quiet = 0;
    while (timer.elapsed() < timeoutMs) {
        QThread::msleep(250);
        const qint64 now = cpuTicks(pid);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
        if (quiet >= 4)
            return true;
    }
    return false;
}

} // namespace

// On a busy core, idle in the tray or in the steps right after its icon showed, the program ends
// within a second of its X server going away, with its closing steps done.
TEST(Shutdown, LosingTheXServerEndsTheProgramWithinASecondOnABusyCore)
{
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "taskset is not available";
    for (const bool idle : {true, false}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << (idle ? "idle" : "right after the icon") << ", round " << round);
            e2e::X11Session session;
            if (!session.ok())
                GTEST_SKIP() << "Xvfb or trayer is not available";
            session.giveTheEndRoom();
            ASSERT_TRUE(session.prepareNormalStart(false));
            session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
            // The program's trace of its start and closing steps goes to this test's output, which
            // shows the step that held the end when the bound is missed.
            QProcess* program = session.start(
                {}, QStringList {QStringLiteral("env"), QStringLiteral("ORVALEN_START_TRACE=1")} + core.wrapper());
            ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000))));
            if (idle) {
                ASSERT_TRUE(waitUntilIdle(program->processId(), int(testsupport::wallBound(20000))));
            }
            session.stopDisplay();
            QElapsedTimer sinceGone;
            sinceGone.start();
            ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(30000))));
            const qint64 took = sinceGone.elapsed();
            std::printf("[ %s ] ended %lld ms after the X server\n", idle ? "idle" : "after the icon",
                static_cast<long long>(took));
            EXPECT_LE(took, testsupport::slowed(1000));
            EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
            e2e::expectClosingStepsRan(session);
        }
    }
}

// A run spent in the tray draws no text and sets up no fonts: its end sets none up either (the
// display platform's end used to read every font configuration file, only to release it). A run
// that drew a window's text ends as cleanly with its fonts in use. fontconfig says on stdout when
// it reads its configuration (FC_DEBUG=1024), line by line through stdbuf, so that what it said
// before the signal can be told from what it said after.
TEST(Shutdown, TheEndSetsUpNoFontsTheRunDidNotUse)
{
    const QByteArray configRead = "Loading config file";
    for (const bool drawText : {false, true}) {
        SCOPED_TRACE(drawText ? "the sleep timer opened" : "in the tray only");
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb or trayer is not available";
        session.giveTheEndRoom();
        ASSERT_TRUE(session.prepareNormalStart(false));
        QProcess* program = session.start({},
            {QStringLiteral("env"), QStringLiteral("FC_DEBUG=1024"), QStringLiteral("stdbuf"), QStringLiteral("-oL")},
            QProcess::SeparateChannels);
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(15000))));
        if (drawText) {
            QProcess* second = session.start({QStringLiteral("//sleep")});
            ASSERT_TRUE(second->waitForFinished(int(testsupport::wallBound(10000))));
            ASSERT_TRUE(session.waitForReport(
                [](const QString& r) { return e2e::windowShown(r, QStringLiteral("SleepTimer")); },
                int(testsupport::wallBound(10000))));
        }
        ASSERT_TRUE(waitUntilCaught(program, SIGTERM));
        // What the pipe holds by now (no event loop has read it for the process object).
        while (program->waitForReadyRead(0)) { }
        const QByteArray before = program->readAllStandardOutput();
        EXPECT_EQ(before.contains(configRead), drawText) << before.toStdString();
        ASSERT_GE(signalAndWait(program, SIGTERM), 0) << "the program did not end";
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        const QByteArray atTheEnd = program->readAllStandardOutput();
        EXPECT_FALSE(atTheEnd.contains(configRead)) << atTheEnd.toStdString();
        e2e::expectClosingStepsRan(session);
    }
}

// With a settings file of 50 MB, on a core shared with three loops that never wait (the share of
// a machine at load 30): a second start is answered, and a termination request right after it,
// while the running copy acts on the command, ends the program, each within a second (grown by
// the run's slowdown), five times over. A value the closing steps write (the song search's place, unreadable before)
// is kept, the other keys are all there, and no temporary file is left.
TEST(Shutdown, WithAFiftyMegabyteSettingsFileOnABusyCoreASecondStartAndTheEndAreQuickAndKeepTheValues)
{
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "taskset is not available";
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    session.giveTheEndRoom();
    ASSERT_TRUE(session.prepareNormalStart(false));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("CommandLine1"), QString());
    const QString file = session.configDir() + QStringLiteral("/user.reg");
    {
        QFile settings(file);
        ASSERT_TRUE(settings.open(QIODevice::Append));
        ASSERT_GT(settings.write(largeSettingsKeys()), 0);
    }
    const auto keysIn = [&] {
        return platform::RegistryStore(session.configDir())
            .subKeys(platform::Hive::CurrentUser, QStringLiteral("Software\\Other"))
            .size();
    };
    const qsizetype keys = keysIn();
    ASSERT_GT(keys, 10000);
    // One start and end first, not timed: the home as a user's earlier runs leave it (the data
    // file compacted once, the caches of a first start made).
    {
        QProcess* program = session.start();
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(30000))));
        ASSERT_GE(signalAndWait(program, SIGTERM), 0);
    }
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        session.setSetting(QStringLiteral("FindSongTop"), QStringLiteral("not a number"));
        QProcess* program = session.start({}, core.wrapper());
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(30000))));

        QElapsedTimer timer;
        timer.start();
        QProcess* second = session.start({QStringLiteral("//sleep")}, core.wrapper());
        // A start that misses its bound shows where both programs wait, which a time alone
        // does not tell.
        const bool inTime = second->waitForFinished(int(testsupport::wallBound(1000)));
        if (!inTime) {
            std::printf("the second start has not ended; its threads:\n%s\nthe running copy's threads:\n%s\n",
                qPrintable(e2e::threadStacks(second->processId())),
                qPrintable(e2e::threadStacks(program->processId())));
        }
        ASSERT_TRUE(inTime || second->waitForFinished(int(testsupport::wallBound(30000))));
        const qint64 answered = timer.elapsed();
        const qint64 took = signalAndWait(program, SIGTERM);
        std::printf("[ 50 MB settings on a busy core, round %d ] second start answered in %lld ms; the end took %lld "
                    "ms after the signal\n",
            round, static_cast<long long>(answered), static_cast<long long>(took));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        // Each of these writes its values as lines of the journal beside the file, flushing only
        // those: neither copies the 50 MB file nor waits for its flush.
        EXPECT_LE(answered, testsupport::wallBound(1000));
        ASSERT_GE(took, 0) << "the program did not end";
        EXPECT_LE(took, testsupport::wallBound(1000));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        EXPECT_EQ(QDir(session.configDir()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files), QStringList());
        EXPECT_EQ(session.setting(QStringLiteral("FindSongTop")), QStringLiteral("0"));
        EXPECT_EQ(keysIn(), keys);
    }
}
