#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

// What tells one version of a file from another without reading it: a replaced file has a new
// device or inode, an edited one a new size or modification time. Used to skip work on a file
// that is still the one already read or checked.
namespace platform::files {

struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;

    static FileIdentity of(const struct stat& st)
    {
        FileIdentity id;
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        id.size = st.st_size;
        id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        return id;
    }
    // A file that cannot be looked at (missing, no access) has `exists` false. Makes no Qt
    // object, so any thread may ask.
    static FileIdentity ofPath(const QString& path)
    {
        struct stat st { };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
        return of(st);
    }
    bool operator==(const FileIdentity&) const = default;
};

} // namespace platform::files
