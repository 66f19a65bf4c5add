#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/registry/RegistryStore.h"

// Whole-file helpers of the registry tests.
namespace registrytest {

// The program's own settings key, as the store names it and as its line reads in the file.
inline const QString kKey = QStringLiteral("Software\\Kestrune\\Orvalen\\Settings");
inline const QByteArray kKeyLine = "[HKEY_CURRENT_USER\\Software\\Kestrune\\Orvalen\\Settings]\n";
inline const QByteArray kHeader = "Windows Registry Editor Version 5.00\n";

// The text of a value of the program's key; "<missing>" when there is none.
inline QString text(platform::RegistryStore& store, const QString& name)
{
    const auto v = store.value(platform::Hive::CurrentUser, kKey, name);
    return v ? v->text : QStringLiteral("<missing>");
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

inline struct timespec modifiedOf(const QString& path)
{
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

inline void setModified(const QString& path, struct timespec when)
{
    const struct timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// The first lines of a journal that the version before this one began against the settings file
// at `path` as it is now: the header, and the line that names the file's size and times.
inline QByteArray earlierJournalStart(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const auto ns
        = [](const struct timespec& t) { return QByteArray::number(qint64(t.tv_sec) * 1000000000LL + t.tv_nsec); };
    return "Windows Registry Editor Version 5.00\n; changes to the settings file of size="
        + QByteArray::number(qint64(st.st_size)) + " modified=" + ns(st.st_mtim) + " changed=" + ns(st.st_ctim) + "\n";
}

// The first lines of a journal begun against the settings file at `path` as it is now: the
// header, and the line that names the file by the stamp its last whole write put into it, its
// size and its modification time to the second.
inline QByteArray journalStart(const QString& path)
{
    struct stat st { };
    QFile file(path);
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray stamp = "-";
    const QList<QByteArray> lines = file.read(512).split('\n');
    for (qsizetype i = 1; i < lines.size() && lines[i].startsWith(';'); ++i) {
        if (lines[i].startsWith("; stamp "))
            stamp = lines[i].mid(8);
    }
    return "Windows Registry Editor Version 5.00\n; changes to the settings file of stamp=" + stamp
        + " size=" + QByteArray::number(qint64(st.st_size))
        + " modified-second=" + QByteArray::number(qint64(st.st_mtim.tv_sec)) + "\n";
}

} // namespace registrytest
