// The running copy's socket under attack: another user, a flood of stalled connections, and a
// hand-over that cannot be saved. Everything is tried on the real program.

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"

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
    return waitUntil([&] { return session.setting(QStringLiteral("CommandLine1")).isEmpty(); }, 5000);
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
    EXPECT_TRUE(commandTaken(session));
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
