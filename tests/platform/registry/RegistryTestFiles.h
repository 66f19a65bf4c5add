#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

// Whole-file helpers of the registry tests.
namespace registrytest {

// The program's own settings key, as the store names it and as its line reads in the file.
inline const QString kKey = QStringLiteral("Software\\Kestrune\\Orvalen\\Settings");
inline const QByteArray kKeyLine = "[HKEY_CURRENT_USER\\Software\\Kestrune\\Orvalen\\Settings]\n";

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

// The first lines of a journal begun against the settings file at `path` as it is now: the
// header, and the line that names the file's size and times.
inline QByteArray journalStart(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const auto ns
        = [](const struct timespec& t) { return QByteArray::number(qint64(t.tv_sec) * 1000000000LL + t.tv_nsec); };
    return "Windows Registry Editor Version 5.00\n; changes to the settings file of size="
        + QByteArray::number(qint64(st.st_size)) + " modified=" + ns(st.st_mtim) + " changed=" + ns(st.st_ctim) + "\n";
}

} // namespace registrytest
