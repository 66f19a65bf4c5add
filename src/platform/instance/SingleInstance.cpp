#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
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

// One peer of the running copy, served on its own descriptor: its request line is read as it
// arrives, the answer line written, and the connection closed. The object deletes itself when
// the peer is done with or cut off.
class PeerConnection : public QObject {
public:
    PeerConnection(int fd, QObject* parent)
        : QObject(parent)
        , m_reader(new QSocketNotifier(fd, QSocketNotifier::Read, this))
        , m_fd(fd)
    {
        // A peer that does not finish its line in time is cut off, whether it sends nothing or a
        // byte now and then.
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &PeerConnection::drop);
        m_deadline.start(SingleInstance::kRequestTimeoutMs);
    }
    ~PeerConnection() override
    {
        // The notifiers let go of the descriptor before it is closed.
        delete m_reader;
        delete m_writer;
        ::close(m_fd);
    }

    // The request line once it is complete; nothing while it is not (or when the peer left or
    // sent too much, and the connection is gone).
    std::optional<QByteArray> readRequest()
    {
        for (;;) {
            char buffer[512];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                m_received.append(buffer, n);
                if (m_received.contains('\n'))
                    break;
                if (m_received.size() > SingleInstance::kMaxRequestBytes) {
                    drop();
                    return std::nullopt;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return std::nullopt;
            // The peer closed its end, or the connection failed, before a whole line.
            drop();
            return std::nullopt;
        }
        m_deadline.stop();
        m_reader->setEnabled(false);
        const qsizetype end = std::min<qsizetype>(m_received.indexOf('\n'), SingleInstance::kMaxRequestBytes);
        return m_received.left(end).trimmed();
    }

    // Writes the answer line and then closes; a peer that stops reading is cut off in time.
    void answer(const QByteArray& line)
    {
        m_pending = line;
        m_deadline.start(SingleInstance::kRequestTimeoutMs);
        writePending();
    }

    QSocketNotifier* reader() const { return m_reader; }

private:
    void writePending()
    {
        while (!m_pending.isEmpty()) {
            const ssize_t n = ::send(m_fd, m_pending.constData(), size_t(m_pending.size()), MSG_NOSIGNAL);
            if (n > 0) {
                m_pending.remove(0, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!m_writer) {
                    m_writer = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
                    connect(m_writer, &QSocketNotifier::activated, this, &PeerConnection::writePending);
                }
                return;
            }
            break; // the peer is gone: nothing more to say
        }
        drop();
    }

    void drop()
    {
        m_deadline.stop();
        m_reader->setEnabled(false);
        if (m_writer)
            m_writer->setEnabled(false);
        deleteLater();
    }

    QSocketNotifier* m_reader;
    int m_fd;
    QSocketNotifier* m_writer = nullptr;
    QTimer m_deadline;
    QByteArray m_received;
    QByteArray m_pending;
};

QByteArray keyDigest(const QString& key)
{
    return QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
}

} // namespace

SingleInstance::SingleInstance(QString key, QObject* parent, QString runtimeFolder)
    : QObject(parent)
    , m_key(std::move(key))
    , m_runtimeFolder(std::move(runtimeFolder))
{
}

SingleInstance::~SingleInstance()
{
    delete m_notifier;
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        // Only the holder of the lock may remove the socket file; the lock goes last, so a
        // start that takes it next always makes a fresh socket.
        ::unlink(QFile::encodeName(socketPath(m_key, m_runtimeFolder)).constData());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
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
    if (m_listenFd >= 0)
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
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(fd, kBacklog) != 0) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(QFile::decodeName(path), errnoText(errno));
        if (fd >= 0)
            ::close(fd);
        ::close(lock);
        return Claim::Failed;
    }
    m_lockFd = lock;
    m_listenFd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::onAcceptReady);
    return Claim::Running;
}

void SingleInstance::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void SingleInstance::onAcceptReady()
{
    for (int i = 0; i < kAcceptsPerWake; ++i) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            serve(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // Out of descriptors or memory: the peers wait in the backlog while the socket rests a
        // moment. The listening socket itself is never given up: without it the next start
        // would run as a second copy.
        m_notifier->setEnabled(false);
        QTimer::singleShot(kAcceptRetryMs, this, [this] { m_notifier->setEnabled(true); });
        return;
    }
}

void SingleInstance::serve(int fd)
{
    // A peer of another user cannot reach the folder; one that does anyway is not answered.
    // Beyond the limit a peer is turned away at once and its client asks again.
    if (!peerIsThisUser(fd) || m_connections >= kMaxConnections) {
        ::close(fd);
        return;
    }
    auto* peer = new PeerConnection(fd, this);
    ++m_connections;
    connect(peer, &QObject::destroyed, this, [this] { --m_connections; });
    connect(peer->reader(), &QSocketNotifier::activated, peer, [this, peer] {
        QPointer<PeerConnection> guard(peer);
        const std::optional<QByteArray> request = peer->readRequest();
        if (!guard || !request)
            return;
        const QByteArray answer = m_handler ? m_handler(*request) : QByteArray("ok");
        if (guard)
            peer->answer(answer + '\n');
    });
}

std::optional<QByteArray> SingleInstance::send(const QString& key, const QByteArray& request, int timeoutMs,
    QString* why, const QString& runtimeFolder, const std::function<bool()>& stopAsking)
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
            const Exchange result = exchange(fd, request + '\n', deadline, &answer);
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
