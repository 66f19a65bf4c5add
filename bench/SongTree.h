#pragma once

// The music folder of the library benchmarks: `songs` empty MP3 files, 50 to an album folder and
// 500 to an artist, plus one file of the folder's own (a search window starts only in a folder
// that holds a file). Made once per size and kept for the run, so that it is warm in the page
// cache for every measurement.
//
// The trees lie in a private folder beside the benchmark program, not in the shared temporary
// folder: the search windows' folder trees read every folder on the way down to the one
// searched, as they would a user's home and music folder, and the shared temporary folder of a
// busy machine holds thousands of strangers' entries that no user's music folder has.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <map>

namespace bench {

struct SongTree {
    explicit SongTree(const QString& parent)
        : dir(parent + QStringLiteral("/Music-XXXXXX"))
    {
    }
    QTemporaryDir dir;
    QStringList songs;
};

// After the QApplication is made.
inline const QString& songParent()
{
    static QTemporaryDir parent(QCoreApplication::applicationDirPath() + QStringLiteral("/songs-XXXXXX"));
    static const QString path = parent.path();
    return path;
}

inline SongTree& songTree(int songs)
{
    constexpr int kSongsPerFolder = 50;
    static std::map<int, SongTree*> made;
    SongTree*& t = made[songs];
    if (!t) {
        t = new SongTree(songParent());
        QFile cover(t->dir.path() + QStringLiteral("/cover.jpg"));
        cover.open(QIODevice::WriteOnly);
        for (int i = 0; i < songs; ++i) {
            const QString folder
                = t->dir.path() + QStringLiteral("/Artist %1/Album %2").arg(i / 500).arg(i / kSongsPerFolder);
            if (i % kSongsPerFolder == 0)
                QDir().mkpath(folder);
            const QString path = folder + QStringLiteral("/%1 - Song number %2.mp3").arg(i % kSongsPerFolder).arg(i);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            t->songs << path;
        }
    }
    return *t;
}

} // namespace bench
