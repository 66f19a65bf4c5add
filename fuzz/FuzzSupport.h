#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

// The readers work on files: each input is written to a file in a private folder (in memory
// where /dev/shm exists) under the name that selects the reader.
namespace fuzzsupport {

// The private folder, removed again when the fuzzer exits.
struct InputFolder {
    QString path;
    InputFolder()
    {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        path = base + QStringLiteral("/orvalen-fuzz-%1").arg(::getpid());
        QDir().mkpath(path);
    }
    ~InputFolder() { QDir(path).removeRecursively(); }
};

inline QString inputPath(const QString& name)
{
    static const InputFolder folder;
    return folder.path + u'/' + name;
}

inline QString writeInput(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = inputPath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

inline QByteArray readBack(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace fuzzsupport
