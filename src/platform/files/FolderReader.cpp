#include "FolderReader.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform::files {

namespace {

// What the C library's own folder listing reads at a time.
constexpr std::size_t kBufferBytes = 32 * 1024;

FolderReader::Type typeOf(unsigned char type)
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

} // namespace

FolderReader::FolderReader()
    : m_buffer(new char[kBufferBytes])
{
}

FolderReader::~FolderReader()
{
    close();
}

void FolderReader::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_at = m_end = 0;
}

bool FolderReader::open(const char* folder)
{
    close();
    do
        m_fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    while (m_fd < 0 && errno == EINTR);
    return m_fd >= 0;
}

bool FolderReader::next(Entry& entry)
{
    while (m_fd >= 0) {
        if (m_at >= m_end) {
            const ssize_t read = getdents64(m_fd, m_buffer.get(), kBufferBytes);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0) {
                close();
                return false;
            }
            m_at = 0;
            m_end = std::size_t(read);
        }
        dirent64 record;
        // The records lie one after another at no particular alignment for the structure.
        std::memcpy(&record, m_buffer.get() + m_at, offsetof(dirent64, d_name));
        const char* name = m_buffer.get() + m_at + offsetof(dirent64, d_name);
        if (record.d_reclen == 0) {
            close();
            return false;
        }
        m_at += record.d_reclen;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        entry.name = name;
        entry.type = typeOf(record.d_type);
        return true;
    }
    return false;
}

} // namespace platform::files
