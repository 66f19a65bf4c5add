#pragma once

#include <QtGlobal>

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace platform::files {

// Repeats `step` (one read or write of the bytes from `done` on, giving what it moved, as the
// system calls do) until `size` bytes are moved: a call interrupted by a signal, or one that moved
// only part, goes on. False, with errno set, on an error or an end of the file before that.
template <typename Step>
bool transferWhole(qint64 size, Step step)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// Reads `size` bytes at `offset` into `data`, or fewer where the file ends first or a read
// fails; the count read.
inline qint64 readUpTo(int fd, char* data, qint64 size, qint64 offset)
{
    qint64 filled = 0;
    while (filled < size) {
        const ssize_t got = ::pread(fd, data + filled, size_t(size - filled), offset + filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    return filled;
}

} // namespace platform::files
