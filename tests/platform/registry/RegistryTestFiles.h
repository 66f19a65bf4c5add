#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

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

} // namespace registrytest
