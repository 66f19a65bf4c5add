/*
 * Creates owner-only files and copies into them with raw system calls. Both public functions get
 * their target from openNewPrivate(), which fails when the path exists, so a failed copy does not
 * unlink a file that was there before it.
 */
#include "PrivateFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace {

int openNewPrivate(const QString& path)
{
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A umask that takes the owner's bits away would leave a file the program cannot use.
    if (fd >= 0)
        ::fchmod(fd, kPrivateFileMode);
    return fd;
}

} // namespace

bool createPrivateFile(const QString& path)
{
    const int fd = openNewPrivate(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool copyToPrivateFile(const QString& from, const QString& to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = openNewPrivate(to);
    if (out < 0) {
        ::close(in);
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // write() may take only part: if 40000 of 65536 bytes go out, the next pass sends the
        // other 25536 from buffer + 40000.
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t n = ::write(out, buffer + done, size_t(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
        if (!ok)
            break;
    }
    // The call stands before "&& ok" so that it runs even after a failed copy, and its own error
    // counts too.
    ok = ::fsync(out) == 0 && ok;
    ::close(in);
    ok = ::close(out) == 0 && ok;
    if (!ok)
        ::unlink(QFile::encodeName(to).constData());
    return ok;
}

} // namespace platform::files
