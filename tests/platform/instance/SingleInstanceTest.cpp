// The single-instance socket in one process: who becomes the running copy, what a second
// start reaches, which folders are refused, and how the socket holds up against stalled
// peers and running out of descriptors.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MediaFixtures.h"
#include "platform/instance/SingleInstance.h"

using platform::SingleInstance;

namespace {

const QString kKey = QStringLiteral("/home/someone/.config/orvalen");

// A runtime folder of the test's own, as $XDG_RUNTIME_DIR would be.
class RuntimeFolder {
public:
    RuntimeFolder() { ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Sends from another thread while this one serves the running copy's event loop.
std::optional<QByteArray> askServing(
    const QString& folder, const QByteArray& request, int timeoutMs = 5000, QString* why = nullptr)
{
    auto answer
        = std::async(std::launch::async, [&] { return SingleInstance::send(kKey, request, timeoutMs, why, folder); });
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return answer.get();
}

void serveFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A raw peer connected to the running copy's socket, or -1.
int connectRaw(const QString& folder)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath(kKey, folder));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the running copy has closed its side of the connection.
bool cutOff(int fd)
{
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN);
}

} // namespace

TEST(SingleInstance, OneCopyRunsAndTheNextHandsOverToIt)
{
    RuntimeFolder runtime;
    SingleInstance first(kKey, runtime.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Running);
    first.setHandler([](const QByteArray& request, const QByteArray&, const SingleInstance::Reply& reply) {
        reply("got " + request);
    });

    SingleInstance second(kKey, runtime.path());
    EXPECT_EQ(second.claim(), SingleInstance::Claim::AnotherCopyRuns);
    EXPECT_EQ(askServing(runtime.path(), "activate"), QByteArray("got activate"));

    // Other settings folders have running copies of their own.
    SingleInstance other(kKey + QStringLiteral("-test"), runtime.path());
    EXPECT_EQ(other.claim(), SingleInstance::Claim::Running);

    // Only the user can enter the folder.
    struct stat st { };
    ASSERT_EQ(::lstat(QFile::encodeName(SingleInstance::folderPath(runtime.path())).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SingleInstance, AfterTheRunningCopyEndsOrCrashesTheNextStartRuns)
{
    RuntimeFolder runtime;
    {
        SingleInstance first(kKey, runtime.path());
        ASSERT_EQ(first.claim(), SingleInstance::Claim::Running);
    }
    // A copy that crashed leaves its socket file but not its lock.
    const QString path = SingleInstance::socketPath(kKey, runtime.path());
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance next(kKey, runtime.path());
    ASSERT_EQ(next.claim(), SingleInstance::Claim::Running);
    EXPECT_EQ(askServing(runtime.path(), "activate"), QByteArray("ok"));
}

TEST(SingleInstance, NoRunningCopyIsAFailureWithAReason)
{
    RuntimeFolder runtime;
    QString why;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(SingleInstance::send(kKey, "activate", 300, &why, runtime.path()));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_LT(timer.elapsed(), testsupport::wallBound(1000));
}

TEST(SingleInstance, AFolderOthersCouldEnterOrChangeIsRefused)
{
    struct Case {
        const char* name;
        std::function<void(const QString& runtime, const QString& folder)> prepare;
    };
    const Case cases[] = {
        {"the folder is open to others",
            [](const QString&, const QString& folder) {
                QDir().mkpath(folder);
                ::chmod(QFile::encodeName(folder).constData(), 0755);
            }},
        {"a link stands in the folder's place",
            [](const QString& runtime, const QString& folder) {
                QDir().mkpath(runtime + QStringLiteral("/elsewhere"));
                ::chmod(QFile::encodeName(runtime + QStringLiteral("/elsewhere")).constData(), 0700);
                QFile::link(runtime + QStringLiteral("/elsewhere"), folder);
            }},
        {"the folder is another user's",
            [](const QString&, const QString& folder) {
                QDir().mkpath(folder);
                ::chmod(QFile::encodeName(folder).constData(), 0700);
                ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
            }},
        {"others may rename things in the runtime folder",
            [](const QString& runtime, const QString&) { ::chmod(QFile::encodeName(runtime).constData(), 0777); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (::geteuid() != 0 && QByteArray(c.name).contains("another user"))
            continue; // only root can give a folder away
        RuntimeFolder runtime;
        c.prepare(runtime.path(), SingleInstance::folderPath(runtime.path()));
        SingleInstance instance(kKey, runtime.path());
        EXPECT_EQ(instance.claim(), SingleInstance::Claim::Failed);
        EXPECT_FALSE(instance.errorString().isEmpty());
        EXPECT_FALSE(instance.isListening());
    }
}

TEST(SingleInstance, StalledPeersAreCutAndLimitedInNumber)
{
    RuntimeFolder runtime;
    SingleInstance instance(kKey, runtime.path());
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::Running);
    constexpr int kPeers = SingleInstance::kMaxConnections + 8;
    std::vector<int> peers;
    for (int i = 0; i < kPeers; ++i) {
        const int fd = connectRaw(runtime.path());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, "insp", 4, MSG_NOSIGNAL), 4); // half a request, then nothing
        peers.push_back(fd);
    }
    serveFor(300);
    EXPECT_EQ(instance.connectionCount(), SingleInstance::kMaxConnections);
    int cut = 0;
    for (int fd : peers)
        cut += cutOff(fd) ? 1 : 0;
    EXPECT_EQ(cut, kPeers - SingleInstance::kMaxConnections);

    // A peer that stays silent past the limit is cut off, and the socket serves again.
    serveFor(int(SingleInstance::kRequestTimeoutMs + 500));
    EXPECT_EQ(instance.connectionCount(), 0);
    for (int fd : peers) {
        EXPECT_TRUE(cutOff(fd));
        ::close(fd);
    }
    EXPECT_EQ(askServing(runtime.path(), "activate"), QByteArray("ok"));
}

TEST(SingleInstance, TheSocketOutlivesRunningOutOfDescriptors)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build (ASan with UBSan) cannot run this: UBSan's type check on a virtual
    // call probes the object's memory through a pipe, which fails with no descriptor left, so it
    // reports the listening socket's own notifier as "invalid vptr". A suppression cannot help:
    // UBSan reads its options and suppressions only at its first report, through
    // /proc/self/environ, which needs a descriptor too, so here it runs with its defaults.
    GTEST_SKIP() << "runs the process out of descriptors, which the sanitizers' own checks need";
#endif
    RuntimeFolder runtime;
    SingleInstance instance(kKey, runtime.path());
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::Running);

    // The peer's socket exists before the descriptors run out; connecting needs none.
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);
    rlimit saved {};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::dup(peer)) >= 0;)
        fillers.push_back(fd);
    ASSERT_EQ(errno, EMFILE);

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath(kKey, runtime.path()));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(peer, "activate\n", 9, MSG_NOSIGNAL), 9);
    serveFor(300); // accept() fails all this time
    EXPECT_TRUE(instance.isListening());

    for (int fd : fillers)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // The waiting peer is served once descriptors are free again, and so is the next start.
    QElapsedTimer timer;
    timer.start();
    QByteArray answer;
    while (!answer.endsWith('\n') && timer.elapsed() < testsupport::wallBound(2000)) {
        serveFor(20);
        char buffer[16];
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            answer.append(buffer, n);
    }
    ::close(peer);
    EXPECT_EQ(answer, QByteArray("ok\n"));
    EXPECT_EQ(askServing(runtime.path(), "activate"), QByteArray("ok"));
}

// The running copy answers from a thread of its own: a second start is answered while the
// program's own thread is busy (it never returns to its event loop here), and an answer the
// program gives later, from its own thread, reaches the peer that waits for it.
TEST(SingleInstance, AnswersWhileTheProgramIsBusyAndLaterFromTheProgramsThread)
{
    RuntimeFolder runtime;
    SingleInstance instance(kKey, runtime.path());
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::Running);
    std::promise<SingleInstance::Reply> deferred;
    instance.setHandler([&](const QByteArray& request, const QByteArray&, const SingleInstance::Reply& reply) {
        if (request == "later")
            deferred.set_value(reply);
        else
            reply("ok");
    });
    // Not a single event is processed in this test.
    QString why;
    EXPECT_EQ(SingleInstance::send(kKey, "command", 1000, &why, runtime.path()), QByteArray("ok")) << qPrintable(why);

    auto later = std::async(
        std::launch::async, [&] { return SingleInstance::send(kKey, "later", 5000, &why, runtime.path()); });
    const SingleInstance::Reply reply = deferred.get_future().get();
    // Meanwhile others are answered.
    EXPECT_EQ(SingleInstance::send(kKey, "command", 1000, nullptr, runtime.path()), QByteArray("ok"));
    reply("done");
    EXPECT_EQ(later.get(), QByteArray("done"));

    // An answer to a peer that has gone, or after the socket stopped serving, goes nowhere.
    reply("again");
    instance.stopServing();
    reply("after");
    EXPECT_FALSE(SingleInstance::send(kKey, "command", 300, nullptr, runtime.path()));
}

// The data sent with a request arrives byte for byte, whatever it holds: line breaks, blanks,
// bytes that are no UTF-8, a leading dash, NUL; a line that is not a request is refused.
TEST(SingleInstance, RequestDataArrivesWhole)
{
    RuntimeFolder runtime;
    SingleInstance instance(kKey, runtime.path());
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::Running);
    instance.setHandler([](const QByteArray& request, const QByteArray& data, const SingleInstance::Reply& reply) {
        reply(request + ':' + data.toHex());
    });
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += char(b);
    const struct Case {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"nothing", QByteArray()},
        {"a line break", QByteArray("/music/two\nlines.mp3")},
        {"a line break at the end", QByteArray("/music/song.mp3\n")},
        {"no UTF-8", QByteArray("/music/caf\xe9 \xff\xfe.mp3")},
        {"a leading dash", QByteArray("-reverse")},
        {"blanks and a carriage return", QByteArray("  a b\r")},
        {"every byte", everyByte},
        {"the longest path", QByteArray(4095, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        const auto answer = SingleInstance::send(kKey, "command", 5000, &why, runtime.path(), {}, c.data);
        EXPECT_EQ(answer.value_or(why.toUtf8()), "command:" + c.data.toHex());
    }
    EXPECT_EQ(SingleInstance::parseRequestLine("command not*base64"), std::nullopt);
    const int peer = connectRaw(runtime.path());
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::send(peer, "command %%%\n", 12, MSG_NOSIGNAL), 12);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (!answer.endsWith('\n') && timer.elapsed() < testsupport::wallBound(2000)) {
        char buffer[64];
        pollfd p {peer, POLLIN, 0};
        if (::poll(&p, 1, 100) == 1) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, n);
        }
    }
    ::close(peer);
    EXPECT_EQ(answer, QByteArray("unknown\n"));
}

// A start's mark: the process and when the kernel made it. It goes with a request and comes back
// whole; a mark whose process has ended, or whose id a later process has taken, is not that
// start; and marks order by the moment their starts were made before their ids.
TEST(SingleInstanceStarter, NamesOneStartOfOneProcessAndOrdersStartsByWhenTheyWereMade)
{
    const SingleInstance::Starter self = SingleInstance::Starter::self();
    EXPECT_GT(self.startTicks, 0U);
    EXPECT_TRUE(self.alive());
    EXPECT_EQ(SingleInstance::Starter::fromData(self.toData()), self);
    EXPECT_FALSE((SingleInstance::Starter {self.pid, self.startTicks + 1}.alive())) << "the id taken again";
    EXPECT_FALSE((SingleInstance::Starter {}.alive()));

    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted(10000));
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(10000));
    EXPECT_FALSE((SingleInstance::Starter {endedPid, self.startTicks}.alive()));

    // A start that has ended while its parent has not collected it yet keeps its process entry,
    // start time and all: it sends nothing more, and a running copy that waited for it would
    // hold later starts' commands for its whole patience.
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(hold[1]);
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(hold[0], &byte, 1);
        ::_exit(0);
    }
    ::close(hold[0]);
    const auto ticksOf = [](pid_t pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return quint64(0);
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 19 ? fields[19].toULongLong() : quint64(0);
    };
    const SingleInstance::Starter unreaped {child, ticksOf(child)};
    EXPECT_GT(unreaped.startTicks, 0U);
    EXPECT_TRUE(unreaped.alive()) << "still running";
    ::close(hold[1]);
    // Waits for the end without collecting the child: it stays a zombie until waitpid below.
    siginfo_t info {};
    ASSERT_EQ(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(ticksOf(child), unreaped.startTicks) << "the zombie keeps its start time";
    EXPECT_FALSE(unreaped.alive()) << "ended, not yet collected";
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    for (const QByteArray& data : {QByteArray(), QByteArray("12"), QByteArray("x 5"), QByteArray("0 5"),
             QByteArray("12 5 7"), QByteArray("12 -5")}) {
        SCOPED_TRACE(data.toStdString());
        EXPECT_FALSE(SingleInstance::Starter::fromData(data).has_value());
    }
    EXPECT_LT((SingleInstance::Starter {900, 10}), (SingleInstance::Starter {100, 11}));
    EXPECT_LT((SingleInstance::Starter {100, 10}), (SingleInstance::Starter {900, 10}));
}
