#include "DataFolderLock.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A record larger than this is none of ours.
constexpr qsizetype kMaxRecordBytes = 16 * 1024;
constexpr auto kRecordRetry = std::chrono::milliseconds(20);

QByteArray lockPath(const QString& folder)
{
    return QFile::encodeName(QDir(folder).filePath(QLatin1String(DataFolderLock::kFileName)));
}

// Paths may hold any byte but "/" and NUL: each one is kept percent-encoded on a line of its own.
QByteArray record(const DataFolderLock::Owner& owner)
{
    return "runtime " + QFile::encodeName(owner.runtimeFolder).toPercentEncoding("/") + "\nkey "
        + QFile::encodeName(owner.key).toPercentEncoding("/") + "\n";
}

std::optional<DataFolderLock::Owner> parseRecord(const QByteArray& text)
{
    DataFolderLock::Owner owner;
    bool runtime = false;
    bool key = false;
    for (const QByteArray& line : text.left(text.lastIndexOf('\n') + 1).split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space <= 0)
            continue;
        const QString value = QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(space + 1)));
        const QByteArray name = line.left(space);
        if (name == "runtime") {
            owner.runtimeFolder = value;
            runtime = true;
        } else if (name == "key") {
            owner.key = value;
            key = true;
        }
    }
    if (!runtime || !key)
        return std::nullopt;
    return owner;
}

QByteArray readRecord(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    QByteArray text(kMaxRecordBytes, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, size_t(text.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    text.truncate(got);
    return text;
}

} // namespace

DataFolderLock::~DataFolderLock()
{
    release();
}

void DataFolderLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing drops the lock
    m_fd = -1;
    m_state = State::Failed;
}

DataFolderLock::State DataFolderLock::foreign(const QByteArray& path, unsigned owner)
{
    m_error = QStringLiteral("%1 belongs to another account (user id %2)").arg(QFile::decodeName(path)).arg(owner);
    return m_state = State::Taken;
}

DataFolderLock::State DataFolderLock::take(const QString& folder, const Owner& me)
{
    release();
    m_folder = folder;
    m_error.clear();
    QDir().mkpath(folder);
    const QByteArray path = lockPath(folder);
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A folder the user may not write to still takes a lock on a file already there; the
    // record then stays as it was.
    const bool writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        struct stat st { };
        if (error == EACCES && ::lstat(path.constData(), &st) == 0 && st.st_uid != ::geteuid())
            return foreign(path, st.st_uid);
        m_error = QStringLiteral("cannot open %1: %2")
                      .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error)));
        return m_state = State::Failed;
    }
    // Another account's lock file says a copy of that account uses the folder, and its flock
    // cannot be trusted to be in our reach (the file may be read-only to us, or replaced by
    // its owner): the folder is that copy's, whether its lock is held this moment or not.
    if (struct stat st {}; ::fstat(fd, &st) == 0 && st.st_uid != ::geteuid()) {
        ::close(fd);
        return foreign(path, st.st_uid);
    }
    int result;
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return m_state = State::Taken;
        m_error = QStringLiteral("cannot lock %1: %2")
                      .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error)));
        return m_state = State::Failed;
    }
    m_fd = fd;
    if (writable) {
        const QByteArray text = record(me);
        // One small write; a short one leaves a record readers refuse, which is as good as none.
        [[maybe_unused]] const int cut = ::ftruncate(fd, 0);
        while (::pwrite(fd, text.constData(), size_t(text.size()), 0) < 0 && errno == EINTR) { }
    }
    return m_state = State::Owned;
}

std::optional<DataFolderLock::Owner> DataFolderLock::owner(const QString& folder, int waitMs)
{
    const QByteArray path = lockPath(folder);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (auto found = parseRecord(readRecord(path)))
            return found;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(kRecordRetry);
    }
}

} // namespace platform
