#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "WholeTransfer.h"

namespace platform::files {

namespace {

QString systemReason(const QString& what, int error)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    return transferWhole(size, [&](qint64 done) { return ::write(fd, data + done, size_t(size - done)); });
}

// The file that is really replaced: the end of a chain of links when links are followed.
QString finalTarget(const QString& path, bool followLinks)
{
    if (!followLinks)
        return path;
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    // A dangling link names a file to be made: write where it points.
    return target.isEmpty() ? info.symLinkTarget() : target;
}

// A fresh name beside the file, made with O_EXCL so that no other writer can share it.
int openUniqueTemporary(const QString& target, mode_t mode, QByteArray& name, int& error)
{
    const QByteArray base = QFile::encodeName(target) + ".tmp-" + QByteArray::number(::getpid()) + '-';
    static std::atomic<unsigned> counter {0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = base + QByteArray::number(counter.fetch_add(1));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            error = errno;
            return fd;
        }
    }
    error = EEXIST;
    return -1;
}

} // namespace

AtomicWriteResult writeAtomically(const QString& path, const Producer& produce, const AtomicWriteOptions& options)
{
    AtomicWriteResult result;
    const QString target = finalTarget(path, options.followLinks);
    const QByteArray targetName = QFile::encodeName(target);

    // The replaced file's permission bits go over to the new one; a folder or a device in the
    // file's place is not something to write over.
    struct stat old { };
    const bool existed = ::stat(targetName.constData(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        result.reason = QStringLiteral("%1 is not a regular file").arg(target);
        return result;
    }

    QByteArray tempName;
    int fd = -1;
    int error = 0;
    if (options.temporaryPath.isEmpty()) {
        fd = openUniqueTemporary(target, options.newFileMode, tempName, error);
    } else {
        tempName = QFile::encodeName(options.temporaryPath);
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, options.newFileMode);
        error = errno;
    }
    if (fd < 0) {
        result.reason = systemReason(QStringLiteral("Cannot make a temporary file beside %1").arg(target), error);
        return result;
    }

    auto giveUp = [&](const QString& reason) {
        ::close(fd);
        ::unlink(tempName.constData());
        result.reason = reason;
        return result;
    };

    // Before the permission bits, since a change of owner clears the set-id bits.
    if (existed && options.keepOwner && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // What cannot be given stays as the new file has it: the replacement is still wanted.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    if (existed && options.keepPermissions && ::fchmod(fd, old.st_mode & 07777) != 0)
        return giveUp(systemReason(QStringLiteral("Cannot give the new file the old one's permissions"), errno));

    int writeError = 0;
    const WritePiece write = [fd, &writeError](const char* data, qsizetype size) {
        if (writeAll(fd, data, size))
            return true;
        writeError = errno;
        return false;
    };
    QString reason;
    if (!produce(write, reason)) {
        if (reason.isEmpty())
            reason = writeError != 0 ? systemReason(QStringLiteral("Cannot write %1").arg(target), writeError)
                                     : QStringLiteral("The contents of %1 could not be made").arg(target);
        return giveUp(reason);
    }
    if (options.syncToDisk && ::fdatasync(fd) != 0)
        return giveUp(systemReason(QStringLiteral("Cannot flush %1 to the disk").arg(target), errno));
    if (::fstat(fd, &result.written) != 0)
        return giveUp(systemReason(QStringLiteral("Cannot read back %1").arg(target), errno));
    if (::close(fd) != 0) {
        const int closeError = errno;
        ::unlink(tempName.constData());
        result.reason = systemReason(QStringLiteral("Cannot write %1").arg(target), closeError);
        return result;
    }
    if (::rename(tempName.constData(), targetName.constData()) != 0) {
        const int renameError = errno;
        ::unlink(tempName.constData());
        result.reason = systemReason(QStringLiteral("Cannot put the new %1 in place").arg(target), renameError);
        return result;
    }
    result.ok = true;
    return result;
}

AtomicWriteResult writeAtomically(const QString& path, QByteArrayView contents, const AtomicWriteOptions& options)
{
    return writeAtomically(
        path, [contents](const WritePiece& write, QString&) { return write(contents.data(), contents.size()); },
        options);
}

} // namespace platform::files
