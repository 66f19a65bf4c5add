// The running copy's socket under attack: another user, a flood of stalled connections, and a
// hand-over that cannot be saved. Everything is tried on the real program.

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "BusyCore.h"
#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"
#include "platform/instance/SingleInstance.h"
#include "shell/OrvalenMain.h"

namespace {

const auto trayShown = &e2e::X11Session::trayShown;
constexpr int kNobody = 65534;

// Runs a command as the unprivileged user "nobody" (the tests run as root).
QStringList asNobody(const QStringList& command)
{
    return QStringList {QStringLiteral("setpriv"), QStringLiteral("--reuid"), QString::number(kNobody),
               QStringLiteral("--regid"), QString::number(kNobody), QStringLiteral("--clear-groups"),
               QStringLiteral("--")}
    + command;
}

// What another user's process does: "ask ADDRESS REQUEST" connects and prints the answer line
// (or why it got none); "squat NAME FOLDER" makes FOLDER open to everybody and listens on the
// abstract NAME, holding whatever connects. An address starting with "@" is abstract.
const char kAttacker[] = R"(
import os, socket, sys
def address(a):
    return '\0' + a[1:] if a.startswith('@') else a
if sys.argv[1] == 'ask':
    s = socket.socket(socket.AF_UNIX)
    s.settimeout(3)
    try:
        s.connect(address(sys.argv[2]))
        s.sendall(sys.argv[3].encode() + b'\n')
        print('answer:' + s.recv(100).decode().strip())
    except Exception as e:
        print('refused:' + str(e))
else:
    s = socket.socket(socket.AF_UNIX)
    s.bind(address('@' + sys.argv[2]))
    s.listen(64)
    try:
        os.umask(0)
        os.mkdir(sys.argv[3], 0o777)
    except Exception:
        pass
    print('ready', flush=True)
    held = []
    while True:
        held.append(s.accept()[0])
)";

QStringList attacker(const QStringList& args)
{
    return asNobody(
        QStringList {QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), QLatin1String(kAttacker)} + args);
}

// The addresses of the Unix sockets a process listens on, from the kernel's tables: a path,
// or "@name" for the abstract namespace. Whatever the program listens on is tried.
QStringList listeningSockets(qint64 pid)
{
    QSet<QString> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("socket:\\[(\\d+)\\]$")).match(target);
        if (m.hasMatch())
            inodes.insert(m.captured(1));
    }
    QStringList addresses;
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return addresses;
    table.readLine();
    while (!table.atEnd()) {
        // Num RefCount Protocol Flags Type St Inode [Path]
        const QStringList f = QString::fromUtf8(table.readLine()).simplified().split(QLatin1Char(' '));
        constexpr uint kAcceptsConnections = 0x10000;
        if (f.size() >= 8 && inodes.contains(f[6]) && (f[3].toUInt(nullptr, 16) & kAcceptsConnections))
            addresses << f[7];
    }
    return addresses;
}

// A running copy that has finished starting, or a failed test.
QProcess* startRunningCopy(e2e::X11Session& session, const QStringList& wrapper = {})
{
    EXPECT_TRUE(session.prepareNormalStart(false));
    QProcess* program = session.start({}, wrapper);
    if (!session.waitForReport(trayShown, 20000)) {
        ADD_FAILURE() << "the program did not finish starting";
        return nullptr;
    }
    return program;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The running copy has taken the hand-over: it acts on CommandLine1 and empties it.
bool commandTaken(const e2e::X11Session& session)
{
    return waitUntil(
        [&] { return session.setting(QStringLiteral("CommandLine1")).isEmpty(); }, int(testsupport::wallBound(5000)));
}

} // namespace

TEST(SingleInstance, AnotherUserIsNotAnswered)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    QProcess* program = startRunningCopy(session);
    ASSERT_TRUE(program);
    const QStringList addresses = listeningSockets(program->processId());
    ASSERT_FALSE(addresses.isEmpty());
    for (const QString& address : addresses) {
        for (const char* request : {"inspect", "activate"}) {
            SCOPED_TRACE(QStringLiteral("%1 to %2").arg(QLatin1String(request), address).toStdString());
            QFile::remove(session.inspectFile());
            QByteArray out;
            const QStringList command = attacker({QStringLiteral("ask"), address, QLatin1String(request)});
            ASSERT_EQ(testsupport::runProgram(command.first(), command.mid(1), &out, 20000), 0);
            EXPECT_TRUE(out.startsWith("refused:") || out.trimmed() == "answer:") << out.toStdString();
            EXPECT_FALSE(QFile::exists(session.inspectFile()));
        }
    }
    EXPECT_EQ(program->state(), QProcess::Running);
}

TEST(SingleInstance, AnotherUserCannotTakeThePlaceFirst)
{
    struct Case {
        const char* name;
        bool runtimeFolderSet; // else the temporary folder is where the socket goes
        bool startsRunning; // else the start fails, saying why
    };
    const Case cases[] = {
        {"with a runtime folder, the start runs", true, true},
        {"in a shared temporary folder, the start says why it cannot run", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb or trayer is not available";
        ASSERT_TRUE(session.prepareNormalStart(false));
        const QString tmp = session.root() + QStringLiteral("/tmp");
        QDir().mkpath(tmp);
        ::chmod(QFile::encodeName(tmp).constData(), 01777);
        ::chmod(QFile::encodeName(session.root()).constData(), 0755);
        const QString base = c.runtimeFolderSet ? session.root() + QStringLiteral("/runtime") : tmp;

        // The other user takes every name the program could pick, as far as it is allowed to:
        // the abstract name derived from the user id and the settings folder, and the folder
        // for the socket file.
        const QString abstractName = QStringLiteral("orvalen-0-")
            + QString::fromLatin1(
                QCryptographicHash::hash(session.configDir().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
        QProcess squatter;
        const QStringList command
            = attacker({QStringLiteral("squat"), abstractName, base + QStringLiteral("/orvalen-0")});
        squatter.start(command.first(), command.mid(1));
        ASSERT_TRUE(squatter.waitForReadyRead(10000));
        ASSERT_EQ(squatter.readLine().trimmed(), QByteArray("ready"));

        QStringList wrapper {QStringLiteral("env")};
        if (!c.runtimeFolderSet)
            wrapper << QStringLiteral("-u") << QStringLiteral("XDG_RUNTIME_DIR");
        wrapper << QStringLiteral("TMPDIR=") + tmp;
        QProcess* program = session.start({}, wrapper, QProcess::SeparateChannels);
        if (c.startsRunning) {
            EXPECT_TRUE(session.waitForReport(trayShown, 20000));
            EXPECT_EQ(program->state(), QProcess::Running);
        } else {
            ASSERT_TRUE(program->waitForFinished(20000));
            EXPECT_NE(program->exitCode(), 0);
            const QByteArray err = program->readAllStandardError();
            EXPECT_TRUE(err.contains("orvalen-0")) << err.toStdString();
        }
        squatter.kill();
        squatter.waitForFinished(3000);
    }
}

TEST(SingleInstance, StalledConnectionsCostNeitherTheSocketNorTheHandOver)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    constexpr int kStalled = 1100;
    // The running copy gets the usual desktop limit of descriptors; this test needs more than
    // that for its own side of the connections.
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < kStalled + 200)
        GTEST_SKIP() << "the descriptor limit is too low for the test";
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, kStalled + 200);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    // Making the stalled connections takes this test over a second, by which time the automatic
    // start would have opened the player on the fixture's playlist of missing songs and said
    // "All the files in your playlist are invalid". The only box wanted is the handed-over song's.
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    QProcess* program = startRunningCopy(
        session, {QStringLiteral("prlimit"), QStringLiteral("--nofile=1024:1024"), QStringLiteral("--")});
    ASSERT_TRUE(program);
    const QStringList addresses
        = listeningSockets(program->processId()).filter(QStringLiteral("orvalen"), Qt::CaseInsensitive);
    ASSERT_EQ(addresses.size(), 1);

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    QByteArray path = QFile::encodeName(addresses.first());
    if (path.startsWith('@'))
        path[0] = '\0';
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()));
    std::vector<int> stalled;
    for (int i = 0; i < kStalled; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        timeval wait {2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0
            || ::send(fd, "insp", 4, MSG_NOSIGNAL) != 4) {
            ::close(fd);
            continue;
        }
        stalled.push_back(fd);
    }
    const auto closeAll = qScopeGuard([&] {
        for (int fd : stalled)
            ::close(fd);
    });
    EXPECT_GT(int(stalled.size()), 0);

    // A second start hands its file over and ends; the running copy takes it.
    QFile song(session.root() + QStringLiteral("/song.mp3"));
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();
    QProcess* second = session.start({song.fileName()});
    ASSERT_TRUE(second->waitForFinished(int(testsupport::wallBound(10000))));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // The song is an empty file: the single-song player it opens in says so, as it would with no
    // connection stalled.
    QString report;
    EXPECT_TRUE(session.waitForReport(&e2e::invalidFileBoxShown, int(testsupport::wallBound(20000)), &report))
        << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("All the files in your playlist are invalid"))) << report.toStdString();
    EXPECT_TRUE(e2e::clickMessageBoxButton(session, report, QStringLiteral("MsgButton0")));
    EXPECT_TRUE(commandTaken(session)) << session.inspect().toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_FALSE(session.inspect().isEmpty());

    // Every stalled connection was cut: the program keeps none of them.
    const bool allCut = waitUntil(
        [&] {
            for (int fd : stalled) {
                pollfd p {fd, POLLIN, 0};
                char byte;
                if (::poll(&p, 1, 0) != 1 || ::recv(fd, &byte, 1, MSG_DONTWAIT) > 0)
                    return false;
            }
            return true;
        },
        int(testsupport::wallBound(5000)));
    EXPECT_TRUE(allCut);
}

TEST(SingleInstance, AHandOverThatCannotBeSavedFailsVisibly)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    QProcess* program = startRunningCopy(session);
    ASSERT_TRUE(program);
    ASSERT_TRUE(commandTaken(session));

    // The settings folder becomes read-only. The tests run as root, which writes anywhere:
    // the second start runs without that right.
    const QByteArray folder = QFile::encodeName(session.configDir());
    ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
    const auto restore = qScopeGuard([&] { ::chmod(folder.constData(), 0700); });
    const QString file = session.root() + QStringLiteral("/song.mp3");
    QProcess* second = session.start({file},
        {QStringLiteral("setpriv"), QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner"),
            QStringLiteral("--")},
        QProcess::SeparateChannels);
    ASSERT_TRUE(second->waitForFinished(int(testsupport::wallBound(10000))));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second->exitCode(), 0);
    const QByteArray err = second->readAllStandardError();
    EXPECT_TRUE(err.contains(QFile::encodeName(session.configDir()))) << err.toStdString();
    EXPECT_EQ(session.setting(QStringLiteral("CommandLine1")), QString());
    EXPECT_EQ(program->state(), QProcess::Running);
}

// A start in the moment the running copy ends (its closing steps compact a data file of 400,000
// rows) cannot hand its command to that copy, which would never act on it: it waits for the copy
// to go, runs in its place with its icon in the tray, and acts on its own command.
TEST(SingleInstance, AStartWhileTheRunningCopyEndsRunsInItsPlace)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    ASSERT_TRUE(e2e::writeAudioPlaylist(session, {QStringLiteral("/nowhere/first.mp3")}));
    ASSERT_TRUE(e2e::addPlaylistRows(session, 2, 400000, QStringLiteral("'/nowhere/' || i || '.mp3'")));
    session.giveTheEndRoom();
    QProcess* ending = session.start();
    ASSERT_TRUE(session.waitForReport(trayShown, int(testsupport::wallBound(20000))));

    ending->terminate();
    QProcess* next = session.start({QStringLiteral("//sleep")});
    ASSERT_TRUE(ending->waitForFinished(int(testsupport::wallBound(5000))));
    EXPECT_EQ(ending->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ending->exitCode(), 0);
    QString report;
    EXPECT_TRUE(
        session.waitForReport([](const QString& r) { return e2e::X11Session::trayShown(r) && e2e::sleepTimerShown(r); },
            int(testsupport::wallBound(10000)), &report))
        << report.toStdString();
    EXPECT_EQ(next->state(), QProcess::Running);
    EXPECT_EQ(e2e::checkedPlaylistRows(session), (QList<QByteArray> {"ok", "400000"}));
}

// A second start while the running copy does not answer (held stopped, as a copy hung in a long
// step would be): a termination request ends it at once, with the code of an end by SIGTERM,
// whether the request comes as it starts or once it has waited long enough to say so. When the
// running copy then goes on and ends, no copy is left: no second start took its place.
TEST(SingleInstance, ASecondStartWaitingForARunningCopyThatDoesNotAnswerEndsAtATerminationRequest)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    QProcess* running = startRunningCopy(session);
    ASSERT_NE(running, nullptr);
    const auto runningPid = pid_t(running->processId());
    ASSERT_EQ(::kill(runningPid, SIGSTOP), 0);
    auto resume = qScopeGuard([runningPid] { ::kill(runningPid, SIGCONT); });

    const struct {
        const char* name;
        bool onceItSaysItWaits;
    } cases[] = {{"as it starts", false}, {"once it says it still waits", true}};
    QList<QProcess*> seconds;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess* second = session.start({QStringLiteral("//sleep")}, {}, QProcess::SeparateChannels);
        seconds << second;
        ASSERT_TRUE(e2e::waitUntilCaught(second->processId(), SIGTERM, testsupport::wallBound(5000)));
        QByteArray said;
        second->setReadChannel(QProcess::StandardError);
        if (c.onceItSaysItWaits) {
            ASSERT_TRUE(e2e::waitUntil(
                [&] {
                    second->waitForReadyRead(50);
                    said += second->readAllStandardError();
                    return said.contains("still waiting for the running copy");
                },
                testsupport::wallBound(30000)))
                << said.toStdString();
        }
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(pid_t(second->processId()), SIGTERM);
        const bool ended = second->waitForFinished(int(testsupport::wallBound(5000)));
        const qint64 took = sinceSignal.elapsed();
        said += second->readAllStandardError();
        std::printf("[ %s ] %s %lld ms after the signal\n", c.name, ended ? "ended" : "still running",
            static_cast<long long>(took));
        EXPECT_TRUE(ended && took <= testsupport::slowed(1000)) << took << " ms\n" << said.toStdString();
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 128 + SIGTERM);
    }

    resume.dismiss();
    ASSERT_EQ(::kill(runningPid, SIGCONT), 0);
    ::kill(runningPid, SIGTERM);
    ASSERT_TRUE(running->waitForFinished(int(testsupport::wallBound(10000))));
    for (QProcess* second : seconds)
        EXPECT_EQ(second->state(), QProcess::NotRunning);
    EXPECT_TRUE(session.inspect().isEmpty()) << "a copy runs after the running copy ended";
}

namespace {

bool alarmClockShown(const QString& report)
{
    return report.contains(
        QRegularExpression(QStringLiteral("^AlarmClock\\tAlarmClock\\t[^\\t]*\\t[^\\t]*\\tvisible=1"),
            QRegularExpression::MultilineOption));
}

// Waits until at most one of `starts` still runs; that one, or nothing.
QProcess* waitForOneLeft(const QList<QProcess*>& starts, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QList<QProcess*> running;
        for (QProcess* p : starts) {
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(0))
                running << p;
        }
        if (running.size() <= 1 || timer.elapsed() > timeoutMs)
            return running.size() == 1 ? running.first() : nullptr;
        QThread::msleep(20);
    }
}

} // namespace

// A double click on a launcher, or an autostart beside a click: starts 0 to 10 ms apart, on a
// busy core. Exactly one runs and shows its icon; every other hands its command over and ends
// with status 0, and the running copy acts on every command.
TEST(SingleInstance, OfNearSimultaneousStartsOnABusyCoreExactlyOneRunsAndEveryOtherHandsOver)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "taskset is not available";
    session.giveTheEndRoom();
    ASSERT_TRUE(session.prepareNormalStart(false));
    // No player: the fixture's songs are placeholders the player would refuse with a box.
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    constexpr int kRounds = 20;
    const QStringList commands[] = {{QStringLiteral("//sleep")}, {QStringLiteral("//alarm")}, {}};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QList<QProcess*> starts;
        for (const QStringList& command : commands) {
            if (!starts.isEmpty())
                QThread::usleep(useconds_t(round % 3 * 5000));
            starts << session.start(command, core.wrapper());
        }
        QProcess* running = waitForOneLeft(starts, int(testsupport::wallBound(30000)));
        ASSERT_TRUE(running) << "not exactly one copy runs";
        for (QProcess* p : starts) {
            if (p == running)
                continue;
            ASSERT_EQ(p->exitStatus(), QProcess::NormalExit);
            ASSERT_EQ(p->exitCode(), 0);
        }
        QString report;
        EXPECT_TRUE(session.waitForReport(
            [](const QString& r) {
                return e2e::X11Session::trayShown(r) && e2e::sleepTimerShown(r) && alarmClockShown(r);
            },
            int(testsupport::wallBound(20000)), &report))
            << report.toStdString();
        running->terminate();
        ASSERT_TRUE(running->waitForFinished(int(testsupport::wallBound(10000))));
        EXPECT_EQ(running->exitCode(), 0);
    }
}

// While the running copy starts on a busy core, and right after its icon shows, it answers every
// second start at once; twenty second starts at the same moment all hand their commands over.
TEST(SingleInstance, TheRunningCopyOnABusyCoreAnswersAtOnceWhileItStartsAndTakesEveryCommand)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "taskset is not available";
    session.giveTheEndRoom();
    ASSERT_TRUE(session.prepareNormalStart(false));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    // A large data file: its check keeps the start busy for a while.
    ASSERT_TRUE(e2e::addPlaylistRows(session, 4, 400000, QStringLiteral("'/nowhere/' || i || '.mp3'")));
    QProcess* program = session.start({}, core.wrapper());
    const QString runtime = session.root() + QStringLiteral("/runtime");
    const QString socket = platform::SingleInstance::socketPath(session.configDir(), runtime);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(socket); }, int(testsupport::wallBound(20000))));

    // Asked again and again from the moment it listens until past its icon: an activation without
    // a command line, which opens nothing. Each answer comes within a second.
    constexpr int kAsks = 20;
    int answered = 0;
    int afterIcon = 0;
    for (int i = 0; i < kAsks || afterIcon == 0; ++i) {
        SCOPED_TRACE(testing::Message() << "ask " << i);
        QString why;
        const auto answer = platform::SingleInstance::send(
            session.configDir(), OrvalenModule::kActivateRequest, int(testsupport::slowed(1000)), &why, runtime);
        EXPECT_EQ(answer.value_or(why.toUtf8()), QByteArray("ok"));
        answered += answer ? 1 : 0;
        if (session.dockedIcon().isValid())
            ++afterIcon;
        QThread::msleep(20);
        ASSERT_LT(i, 1000) << "the icon never showed";
    }
    EXPECT_GE(answered, kAsks);

    // Twenty second starts at once, right after the icon: every one hands its command over.
    constexpr int kStarts = 20;
    QList<QProcess*> seconds;
    for (int i = 0; i < kStarts; ++i)
        seconds << session.start({i % 2 ? QStringLiteral("//alarm") : QStringLiteral("//sleep")});
    for (int i = 0; i < kStarts; ++i) {
        SCOPED_TRACE(testing::Message() << "second start " << i);
        ASSERT_TRUE(seconds[i]->waitForFinished(int(testsupport::wallBound(30000))));
        EXPECT_EQ(seconds[i]->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(seconds[i]->exitCode(), 0);
    }
    QString report;
    EXPECT_TRUE(session.waitForReport(
        [](const QString& r) { return e2e::X11Session::trayShown(r) && e2e::sleepTimerShown(r) && alarmClockShown(r); },
        int(testsupport::wallBound(20000)), &report))
        << report.toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
}

// Any name the file system allows is handed over whole, given as the file manager gives it (a
// name in the current folder): a line break, a leading dash, a Qt option's name, blanks, quotes.
// The running copy plays each. A name that is no UTF-8 is handed over as well.
TEST(SingleInstance, EveryFileNameIsHandedOverWhole)
{
    if (!testsupport::MediaFixtures::toolsPresent())
        GTEST_SKIP() << "sox, lame or ffmpeg is not available";
    const QString tone = testsupport::MediaFixtures::instance().wav(30);
    ASSERT_FALSE(tone.isEmpty());
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    ASSERT_TRUE(session.prepareNormalStart(false));
    // No playlist starts: the fixture's songs are placeholders the player would refuse with a box.
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    QProcess* program = session.start();
    ASSERT_TRUE(session.waitForReport(trayShown, int(testsupport::wallBound(20000))));
    const QString folder = session.root() + QStringLiteral("/songs");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList names {QStringLiteral("two\nlines.wav"), QStringLiteral("-reverse.wav"),
        QStringLiteral("--inspect.wav"), QStringLiteral(" blank first, two  blanks.wav"),
        QStringLiteral("tab\tback\\slash \"quoted\".wav"), QStringLiteral("ends in a line break\n.wav")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QFile::copy(tone, folder + QLatin1Char('/') + name));
        QProcess* second = session.start({name}, {QStringLiteral("env"), QStringLiteral("-C"), folder});
        ASSERT_TRUE(second->waitForFinished(int(testsupport::wallBound(10000))));
        EXPECT_EQ(second->exitCode(), 0);
        // The report writes a line break as "\n".
        QString shown = QFileInfo(name).completeBaseName();
        shown.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('\t'), QLatin1String("\\t"))
            .replace(QLatin1Char('\n'), QLatin1String("\\n"));
        QString report;
        EXPECT_TRUE(session.waitForReport(
            [&](const QString& r) {
                const auto title = e2e::lineOf(r, QStringLiteral("PlayAudio"), QStringLiteral("DescriptionLabel"));
                return title && title->visible && title->text.contains(shown);
            },
            int(testsupport::wallBound(10000)), &report))
            << report.toStdString();
    }
    // A name in Latin-1, as an old archive holds it: the start hands it over and ends.
    QProcess* second = session.start({},
        {QStringLiteral("bash"), QStringLiteral("-c"),
            QStringLiteral("cd \"$0\" && exec \"$1\" \"$(printf 'caf\\351.wav')\""), folder});
    ASSERT_TRUE(second->waitForFinished(int(testsupport::wallBound(10000))));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(program->state(), QProcess::Running);
}
