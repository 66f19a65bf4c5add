#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/vfs.h>
#include <unistd.h>

// The kinds of file system a test of in-place saves needs: one that inserts room at a file's
// start at once (ext4, XFS), and tmpfs, where the bytes must move instead.
namespace testsupport {

// Whether the file system of `folder` inserts room at a file's start (a probe file made and
// removed there).
inline bool insertsRoom(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/.orvalen-insert-probe"));
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool inserts = ::ftruncate(fd, 64 * 1024) == 0 && ::fallocate(fd, FALLOC_FL_INSERT_RANGE, 0, 4096) == 0;
    ::close(fd);
    ::unlink(name.constData());
    return inserts;
}

inline bool onTmpfs(const QString& folder)
{
    constexpr long kTmpfsMagic = 0x01021994;
    struct statfs info { };
    return QFileInfo(folder).isWritable() && ::statfs(QFile::encodeName(folder).constData(), &info) == 0
        && long(info.f_type) == kTmpfsMagic;
}

} // namespace testsupport
