#pragma once

// A private folder of generated song files for the benchmarks: song00000.mp3, song00001.mp3, ...,
// file n holding make(n). The folder goes with the object.

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>

namespace bench {

struct GeneratedFiles {
    QTemporaryDir dir;
    QStringList paths;

    GeneratedFiles(int count, const std::function<QByteArray(int)>& make)
    {
        paths.reserve(count);
        for (int n = 0; n < count; ++n) {
            const QString path = dir.filePath(QStringLiteral("song%1.mp3").arg(n, 5, 10, QLatin1Char('0')));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(make(n)) < 0)
                std::abort();
            paths.append(path);
        }
    }
};

} // namespace bench
