/*
 * Lists folders through raw getdents64 calls and walks a tree by descriptor instead of by whole
 * path. A start, through open() or openSub(), first gives up what the new folder does not need,
 * then records the new descriptor; next() then hands out records from the shared buffer, refilling
 * it as it runs dry. The vector of held descriptors is indexed by depth, so a subfolder can be
 * opened relative to its parent. The type queries work on the current descriptor, which stays open
 * after the last entry until the next start.
 */
#include "FolderReader.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace {

// What the C library's own folder listing reads at a time.
constexpr std::size_t kBufferBytes = 32 * 1024;
// A folder is opened for listing only; a device node or a pipe swapped in for it is refused.
constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

FolderReader::Type typeOfRecord(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return FolderReader::Type::Folder;
    case DT_REG:
        return FolderReader::Type::File;
    case DT_LNK:
        return FolderReader::Type::Link;
    case DT_UNKNOWN:
        return FolderReader::Type::Unknown;
    default:
        return FolderReader::Type::Other;
    }
}

FolderReader::Type typeOfMode(mode_t mode)
{
    return S_ISDIR(mode) ? FolderReader::Type::Folder
        : S_ISREG(mode)  ? FolderReader::Type::File
        : S_ISLNK(mode)  ? FolderReader::Type::Link
                         : FolderReader::Type::Other;
}

// A signal can interrupt the open, so EINTR means another try; any other errno is left for start()
// to pick up.
int openIn(int at, const char* name, int flags)
{
    int fd = -1;
    do
        fd = ::openat(at, name, flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

FolderReader::FolderReader()
    : m_buffer(new char[kBufferBytes])
{
}

FolderReader::~FolderReader()
{
    release(0);
}

void FolderReader::release(std::size_t depth)
{
    // A held descriptor is also in m_held, and the loop below closes it if it lies deep enough;
    // closing it here too would close it twice, or take a parent away from its subfolders.
    if (m_fd >= 0 && !m_fdHeld)
        ::close(m_fd);
    m_fd = -1;
    m_fdHeld = false;
    m_done = true;
    m_at = m_end = 0;
    while (m_held.size() > depth) {
        ::close(m_held.back());
        m_held.pop_back();
    }
}

bool FolderReader::start(int fd, std::size_t depth)
{
    m_error = fd < 0 ? errno : 0;
    if (fd < 0)
        return false;
    m_fd = fd;
    m_done = false;
    // Held only when the chain above is unbroken, so that m_held[d] is the folder at depth d.
    // Depth 63 is the last one held: at 64 the limit stops it, and at 65 the size, still 64, no
    // longer matches.
    if (m_held.size() == depth && depth < std::size_t(kHeldDepth)) {
        m_held.push_back(fd);
        m_fdHeld = true;
    }
    return true;
}

bool FolderReader::open(const char* folder)
{
    release(0);
    return start(openIn(AT_FDCWD, folder, kOpenFlags), 0);
}

bool FolderReader::openSub(int depth, const char* name, const char* path)
{
    if (depth < 1)
        return open(path);
    const auto level = std::size_t(depth);
    release(level);
    // After release(level) at most `level` folders remain, so an equal size means that back() is
    // the parent at level - 1.
    const int fd = m_held.size() == level ? openIn(m_held.back(), name, kOpenFlags | O_NOFOLLOW)
                                          : openIn(AT_FDCWD, path, kOpenFlags);
    return start(fd, level);
}

bool FolderReader::next(Entry& entry)
{
    while (!m_done) {
        if (m_at >= m_end) {
            const ssize_t read = getdents64(m_fd, m_buffer.get(), kBufferBytes);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0) {
                m_done = true;
                return false;
            }
            m_at = 0;
            m_end = std::size_t(read);
        }
        dirent64 record;
        // The records lie one after another at no particular alignment for the structure.
        std::memcpy(&record, m_buffer.get() + m_at, offsetof(dirent64, d_name));
        const char* name = m_buffer.get() + m_at + offsetof(dirent64, d_name);
        // A record of length zero would never advance m_at, and the loop would not end.
        if (record.d_reclen == 0) {
            m_done = true;
            return false;
        }
        // Advanced before the dot check, so that its `continue` goes on to the following record.
        m_at += record.d_reclen;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // Points into the buffer, without a copy, so the next refill overwrites it.
        entry.name = name;
        entry.type = typeOfRecord(record.d_type);
        return true;
    }
    return false;
}

FolderReader::Type FolderReader::typeOf(const char* name) const
{
    struct stat info { };
    if (m_fd < 0 || fstatat(m_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Type::Unknown;
    return typeOfMode(info.st_mode);
}

bool FolderReader::isRegularFile(const char* name) const
{
    struct stat info { };
    return m_fd >= 0 && fstatat(m_fd, name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

bool FolderReader::leadsToFolder(const char* name) const
{
    struct stat info { };
    return m_fd >= 0 && fstatat(m_fd, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

bool FolderReader::enterable()
{
    if (m_fd < 0)
        return false;
    // Asked with the powers the process has now (AT_EACCESS), as opening a file in it would be.
    if (::faccessat(m_fd, ".", X_OK, AT_EACCESS) == 0)
        return true;
    m_error = errno;
    return false;
}

const char* FolderReader::failure() const
{
    if (m_error == 0 || m_error == ENOENT || m_error == ENOTDIR || m_error == ELOOP)
        return nullptr;
    return std::strerror(m_error);
}

bool folderMissing(const char* path)
{
    struct stat status { };
    if (::stat(path, &status) == 0)
        return !S_ISDIR(status.st_mode);
    return errno == ENOENT || errno == ENOTDIR;
}

} // namespace platform::files
