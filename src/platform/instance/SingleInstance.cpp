#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// Peers waiting to be accepted; more wait in connect() and are asked again by the client.
constexpr int kBacklog = 64;
// Connections taken from the backlog in one go, so that a flood cannot starve the event loop.
constexpr int kAcceptsPerWake = 64;
// How long the socket rests when accept() runs out of descriptors or memory.
constexpr int kAcceptRetryMs = 100;
// How long a client waits before asking a starting or busy copy again.
constexpr auto kConnectRetry = std::chrono::milliseconds(20);

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder that only this user may change: owned by this user or root, and writable by others
// only with the sticky bit (as /tmp), so nobody else can rename our folder away inside it.
bool parentIsSafe(const QByteArray& path, QString* why)
{
    struct stat st { };
    if (::stat(path.constData(), &st) != 0) {
        *why = QStringLiteral("%1: %2").arg(QFile::decodeName(path), errnoText(errno));
        return false;
    }
    const bool ownerOk = st.st_uid == ::geteuid() || st.st_uid == 0;
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (!S_ISDIR(st.st_mode) || !ownerOk || (othersWrite && !(st.st_mode & S_ISVTX))) {
        *why = QStringLiteral("%1 is not a safe place for the program's socket").arg(QFile::decodeName(path));
        return false;
    }
    return true;
}

// The folder must be a real folder of this user's that nobody else may enter.
bool folderIsPrivate(const QByteArray& path, QString* why)
{
    struct stat st { };
    if (::lstat(path.constData(), &st) != 0) {
        *why = QStringLiteral("%1: %2").arg(QFile::decodeName(path), errnoText(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *why = QStringLiteral("%1 is not a folder of this user's alone (it may belong to another user)")
                   .arg(QFile::decodeName(path));
        return false;
    }
    return true;
}

bool makePrivateFolder(const QByteArray& path, QString* why)
{
    const QByteArray parent = QFile::encodeName(QFileInfo(QFile::decodeName(path)).path());
    if (!parentIsSafe(parent, why))
        return false;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QStringLiteral("cannot make %1: %2").arg(QFile::decodeName(path), errnoText(errno));
        return false;
    }
    return folderIsPrivate(path, why);
}

bool makeAddress(const QByteArray& path, sockaddr_un* address, QString* why)
{
    *address = {};
    address->sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address->sun_path)) {
        *why = QStringLiteral("the socket path %1 is too long").arg(QFile::decodeName(path));
        return false;
    }
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

bool peerIsThisUser(int fd)
{
    ucred cred {};
    socklen_t length = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::geteuid();
}

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p {fd, events, 0};
        const int n = ::poll(&p, 1, msLeft(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

enum class Exchange { Answered, Dropped, TimedOut };

// Writes the request line and reads the answer line on a connected non-blocking socket.
Exchange exchange(int fd, const QByteArray& line, Clock::time_point deadline, QByteArray* answer)
{
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::send(fd, line.constData() + written, size_t(line.size() - written), MSG_NOSIGNAL);
        if (n > 0) {
            written += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return Exchange::TimedOut;
        } else {
            return Exchange::Dropped;
        }
    }
    QByteArray received;
    for (;;) {
        const qsizetype end = received.indexOf('\n');
        if (end >= 0) {
            *answer = received.left(end).trimmed();
            return Exchange::Answered;
        }
        if (received.size() > SingleInstance::kMaxRequestBytes)
            return Exchange::Dropped;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            received.append(buffer, n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLIN, deadline))
                return Exchange::TimedOut;
        } else {
            return Exchange::Dropped;
        }
    }
}

QByteArray keyDigest(const QString& key)
{
    return QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
}

// Field 22 of /proc/<pid>/stat, counted after the command name's closing parenthesis (the name
// may hold blanks and parentheses); 0 when the process is gone. A process that has ended but
// that its parent has not yet collected (a zombie) is gone too: it keeps its entry, start time
// and all, for as long as that parent likes, and will never send anything again.
quint64 startTicksOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return 0;
    // After the name and its blank comes field 3 (the state); the start time is field 22.
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    if (fields.isEmpty() || fields[0] == "Z" || fields[0] == "X")
        return 0;
    constexpr int kStartTimeAfterName = 22 - 3;
    return fields.size() > kStartTimeAfterName ? fields[kStartTimeAfterName].toULongLong() : 0;
}

} // namespace

// The answers the program gives from its own thread, waiting for the serving thread to write
// them. Shared with every Reply, which may outlive the server: an answer after the server has
// stopped goes nowhere.
struct ReplyBox {
    std::mutex mutex;
    bool open = true;
    int wakeFd = -1;
    std::vector<std::pair<quint64, QByteArray>> ready;

    void post(quint64 peer, const QByteArray& answer)
    {
        const std::lock_guard lock(mutex);
        if (!open)
            return;
        ready.emplace_back(peer, answer);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }
};

struct SingleInstance::Server {
    enum class Stage { Reading, Waiting, Writing };
    struct Peer {
        int fd = -1;
        Stage stage = Stage::Reading;
        QByteArray buffer; // what was read, then what is left to write
        Clock::time_point deadline;
    };

    int listenFd = -1;
    std::shared_ptr<ReplyBox> replies = std::make_shared<ReplyBox>();
    std::atomic<bool> stopping {false};
    std::atomic<int> connections {0};
    std::mutex handlerMutex;
    Handler handler;
    std::thread thread;
    // Owned by the serving thread alone.
    std::map<quint64, Peer> peers;
    quint64 nextPeer = 1;
    Clock::time_point restUntil;

    void run();
    void acceptPeers();
    void readRequest(quint64 id, Peer& peer);
    void writeAnswer(Peer& peer);
    void takeReplies();
    void drop(quint64 id);
    Reply replyTo(quint64 id)
    {
        std::weak_ptr<ReplyBox> box = replies;
        return [box, id](const QByteArray& answer) {
            if (const std::shared_ptr<ReplyBox> b = box.lock())
                b->post(id, answer);
        };
    }
    void stop()
    {
        if (!thread.joinable())
            return;
        stopping = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(replies->wakeFd, &one, sizeof one);
        thread.join();
        for (auto& [id, peer] : peers)
            ::close(peer.fd);
        peers.clear();
        connections = 0;
        const std::lock_guard lock(replies->mutex);
        replies->open = false;
    }
    ~Server()
    {
        stop();
        if (replies->wakeFd >= 0)
            ::close(replies->wakeFd);
    }
};

void SingleInstance::Server::run()
{
    std::vector<pollfd> fds;
    std::vector<quint64> ids;
    while (!stopping) {
        const auto now = Clock::now();
        fds.clear();
        ids.clear();
        fds.push_back({replies->wakeFd, POLLIN, 0});
        const bool resting = now < restUntil;
        if (!resting)
            fds.push_back({listenFd, POLLIN, 0});
        auto wake = resting ? restUntil : now + std::chrono::hours(1);
        for (auto& [id, peer] : peers) {
            // A peer waiting for its answer is watched too: one that hangs up is let go at once.
            fds.push_back({peer.fd, short(peer.stage == Stage::Writing ? POLLOUT : POLLIN), 0});
            ids.push_back(id);
            wake = std::min(wake, peer.deadline);
        }
        const int n = ::poll(fds.data(), nfds_t(fds.size()), std::max(1, msLeft(wake)));
        if (n < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] const ssize_t r = ::read(replies->wakeFd, &count, sizeof count);
            takeReplies();
        }
        const size_t first = resting ? 1 : 2;
        if (!resting && (fds[1].revents & POLLIN))
            acceptPeers();
        for (size_t i = first; i < fds.size(); ++i) {
            const auto found = peers.find(ids[i - first]);
            if (found == peers.end())
                continue;
            Peer& peer = found->second;
            if (fds[i].revents == 0) {
                if (Clock::now() >= peer.deadline)
                    drop(found->first);
                continue;
            }
            if (peer.stage == Stage::Writing)
                writeAnswer(peer);
            else
                readRequest(found->first, peer);
            if (peer.fd < 0)
                drop(found->first);
        }
    }
}

void SingleInstance::Server::acceptPeers()
{
    for (int i = 0; i < kAcceptsPerWake; ++i) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            // Out of descriptors or memory: the peers wait in the backlog while the socket rests
            // a moment. The listening socket itself is never given up: without it the next start
            // would run as a second copy.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                restUntil = Clock::now() + std::chrono::milliseconds(kAcceptRetryMs);
            return;
        }
        // A peer of another user cannot reach the folder; one that does anyway is not answered.
        // Beyond the limit a peer is turned away at once and its client asks again.
        if (!peerIsThisUser(fd) || int(peers.size()) >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        Peer peer;
        peer.fd = fd;
        peer.deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
        peers.emplace(nextPeer++, std::move(peer));
        connections = int(peers.size());
    }
}

void SingleInstance::Server::readRequest(quint64 id, Peer& peer)
{
    for (;;) {
        char buffer[4096];
        const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            // The peer closed its end, or the connection failed: nobody to answer.
            ::close(peer.fd);
            peer.fd = -1;
            return;
        }
        if (peer.stage == Stage::Waiting)
            continue; // more than one line: only the first is taken
        peer.buffer.append(buffer, n);
        const qsizetype end = peer.buffer.indexOf('\n');
        if (end < 0) {
            if (peer.buffer.size() > kMaxRequestBytes) {
                ::close(peer.fd);
                peer.fd = -1;
                return;
            }
            continue;
        }
        const QByteArray line = peer.buffer.left(end);
        peer.buffer.clear();
        peer.stage = Stage::Waiting;
        // The program's answer may take its time (a window report waits for the program's own
        // thread); the peer's own time limit decides how long it waits.
        peer.deadline = Clock::now() + std::chrono::hours(1);
        const Reply reply = replyTo(id);
        const auto request = parseRequestLine(line);
        Handler serve;
        {
            const std::lock_guard lock(handlerMutex);
            serve = handler;
        }
        if (!request)
            reply("unknown");
        else if (!serve)
            reply("ok");
        else
            serve(request->first, request->second, reply);
    }
}

void SingleInstance::Server::takeReplies()
{
    std::vector<std::pair<quint64, QByteArray>> ready;
    {
        const std::lock_guard lock(replies->mutex);
        ready.swap(replies->ready);
    }
    for (auto& [id, answer] : ready) {
        const auto found = peers.find(id);
        if (found == peers.end() || found->second.stage != Stage::Waiting)
            continue;
        Peer& peer = found->second;
        peer.stage = Stage::Writing;
        peer.buffer = answer + '\n';
        peer.deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
        writeAnswer(peer);
        if (peer.fd < 0)
            drop(id);
    }
}

void SingleInstance::Server::writeAnswer(Peer& peer)
{
    while (!peer.buffer.isEmpty()) {
        const ssize_t n = ::send(peer.fd, peer.buffer.constData(), size_t(peer.buffer.size()), MSG_NOSIGNAL);
        if (n > 0) {
            peer.buffer.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        break; // the peer is gone: nothing more to say
    }
    ::close(peer.fd);
    peer.fd = -1;
}

void SingleInstance::Server::drop(quint64 id)
{
    const auto found = peers.find(id);
    if (found == peers.end())
        return;
    if (found->second.fd >= 0)
        ::close(found->second.fd);
    peers.erase(found);
    connections = int(peers.size());
}

SingleInstance::Starter SingleInstance::Starter::self()
{
    const qint64 pid = ::getpid();
    return {pid, startTicksOf(pid)};
}

bool SingleInstance::Starter::alive() const
{
    return startTicks != 0 && startTicksOf(pid) == startTicks;
}

QByteArray SingleInstance::Starter::toData() const
{
    return QByteArray::number(pid) + ' ' + QByteArray::number(startTicks);
}

std::optional<SingleInstance::Starter> SingleInstance::Starter::fromData(const QByteArray& data)
{
    const QList<QByteArray> parts = data.split(' ');
    bool pidOk = false;
    bool ticksOk = false;
    Starter starter;
    if (parts.size() == 2) {
        starter.pid = parts[0].toLongLong(&pidOk);
        starter.startTicks = parts[1].toULongLong(&ticksOk);
    }
    if (!pidOk || !ticksOk || starter.pid <= 0)
        return std::nullopt;
    return starter;
}

SingleInstance::SingleInstance(QString key, QString runtimeFolder)
    : m_key(std::move(key))
    , m_runtimeFolder(std::move(runtimeFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->stop();
        ::close(m_server->listenFd);
        // Only the holder of the lock may remove the socket file; the lock goes last, so a
        // start that takes it next always makes a fresh socket.
        ::unlink(QFile::encodeName(socketPath(m_key, m_runtimeFolder)).constData());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool SingleInstance::isListening() const
{
    return m_server != nullptr;
}

int SingleInstance::connectionCount() const
{
    return m_server ? m_server->connections.load() : 0;
}

void SingleInstance::stopServing()
{
    if (m_server)
        m_server->stop();
}

QByteArray SingleInstance::requestLine(const QByteArray& request, const QByteArray& data)
{
    QByteArray line = request;
    if (!data.isEmpty())
        line += ' ' + data.toBase64();
    return line + '\n';
}

std::optional<std::pair<QByteArray, QByteArray>> SingleInstance::parseRequestLine(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    const qsizetype blank = trimmed.indexOf(' ');
    if (blank < 0)
        return std::make_pair(trimmed, QByteArray());
    const auto decoded
        = QByteArray::fromBase64Encoding(trimmed.mid(blank + 1), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::make_pair(trimmed.left(blank), *decoded);
}

QString SingleInstance::runtimeBase(const QString& runtimeFolder)
{
    QString base = runtimeFolder;
    if (base.isEmpty())
        base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::tempPath();
    return QDir::cleanPath(base);
}

QString SingleInstance::folderPath(const QString& runtimeFolder)
{
    return runtimeBase(runtimeFolder) + QStringLiteral("/orvalen-") + QString::number(::geteuid());
}

QString SingleInstance::socketPath(const QString& key, const QString& runtimeFolder)
{
    return folderPath(runtimeFolder) + QLatin1Char('/') + QString::fromLatin1(keyDigest(key))
        + QStringLiteral(".socket");
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_server)
        return Claim::Running;
    m_error.clear();
    const QByteArray folder = QFile::encodeName(folderPath(m_runtimeFolder));
    if (!makePrivateFolder(folder, &m_error))
        return Claim::Failed;

    const QByteArray lockPath = folder + '/' + keyDigest(m_key) + ".lock";
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        m_error = QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(lockPath), errnoText(errno));
        return Claim::Failed;
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lock);
        if (error == EWOULDBLOCK)
            return Claim::AnotherCopyRuns;
        m_error = QStringLiteral("cannot lock %1: %2").arg(QFile::decodeName(lockPath), errnoText(error));
        return Claim::Failed;
    }

    const QByteArray path = QFile::encodeName(socketPath(m_key, m_runtimeFolder));
    sockaddr_un address;
    if (!makeAddress(path, &address, &m_error)) {
        ::close(lock);
        return Claim::Failed;
    }
    // Whatever is there was left by a copy that ended without removing it: we hold the lock.
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0 || wake < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(fd, kBacklog) != 0) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(QFile::decodeName(path), errnoText(errno));
        if (fd >= 0)
            ::close(fd);
        if (wake >= 0)
            ::close(wake);
        ::close(lock);
        return Claim::Failed;
    }
    m_lockFd = lock;
    m_server = std::make_unique<Server>();
    m_server->listenFd = fd;
    m_server->replies->wakeFd = wake;
    m_server->thread = std::thread([server = m_server.get()] { server->run(); });
    return Claim::Running;
}

void SingleInstance::setHandler(Handler handler)
{
    if (!m_server)
        return;
    const std::lock_guard lock(m_server->handlerMutex);
    m_server->handler = std::move(handler);
}

std::optional<QByteArray> SingleInstance::send(const QString& key, const QByteArray& request, int timeoutMs,
    QString* why, const QString& runtimeFolder, const std::function<bool()>& stopAsking, const QByteArray& data)
{
    const auto fail = [why](const QString& text) -> std::optional<QByteArray> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    const QByteArray folder = QFile::encodeName(folderPath(runtimeFolder));
    const QByteArray path = QFile::encodeName(socketPath(key, runtimeFolder));
    QString reason;
    sockaddr_un address;
    if (!makeAddress(path, &address, &reason))
        return fail(reason);

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QString lastProblem = QStringLiteral("no running copy");
    for (;;) {
        // Checked on every try: the folder is the guarantee that the peer is ours.
        if (::access(folder.constData(), F_OK) == 0 && !folderIsPrivate(folder, &reason))
            return fail(reason);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return fail(QStringLiteral("cannot make a socket: %1").arg(errnoText(errno)));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int error = errno;
            ::close(fd);
            // Not listening yet (still starting), or its backlog is full: ask again.
            if (error != ENOENT && error != ECONNREFUSED && error != EAGAIN && error != EINTR)
                return fail(QStringLiteral("cannot reach %1: %2").arg(QFile::decodeName(path), errnoText(error)));
            lastProblem = QStringLiteral("%1: %2").arg(QFile::decodeName(path), errnoText(error));
        } else if (!peerIsThisUser(fd)) {
            ::close(fd);
            return fail(QStringLiteral("%1 is served by another user").arg(QFile::decodeName(path)));
        } else {
            QByteArray answer;
            const Exchange result = exchange(fd, requestLine(request, data), deadline, &answer);
            ::close(fd);
            if (result == Exchange::Answered)
                return answer;
            lastProblem = result == Exchange::TimedOut ? QStringLiteral("the running copy did not answer")
                                                       : QStringLiteral("the running copy closed the connection");
        }
        if (msLeft(deadline) <= 0)
            return fail(QStringLiteral("%1 within %2 ms").arg(lastProblem).arg(timeoutMs));
        std::this_thread::sleep_for(kConnectRetry);
        if (stopAsking && stopAsking())
            return fail(lastProblem);
    }
}

} // namespace platform
