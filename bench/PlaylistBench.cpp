// Saving a playlist of 10,000 entries (its rows deleted and written again in one transaction)
// and reading it back in row order, on a data file that also holds two other playlists.

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "library/DatabaseOperations.h"
#include "platform/registry/RegistryStore.h"

namespace {

constexpr int kRows = 10000;

bool savePlaylist(qint64 playlistId, int generation)
{
    auto& db = DatabaseOperations::DbConnection;
    DbAccess::Transaction transaction(db);
    if (!db.execute(QStringLiteral("DELETE FROM PlaylistFiles WHERE PlaylistID = ?"), {playlistId}))
        return false;
    DbAccess::Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) VALUES (?, ?, ?, ?)"));
    for (int row = 1; row <= kRows; ++row) {
        const QString file = QStringLiteral("/home/user/Music/Artist %1/Album %2/%3 - Title of the song.mp3")
                                 .arg(row % 97)
                                 .arg(generation)
                                 .arg(row);
        if (!insert.execute({playlistId, row, row % 3 == 0, file}))
            return false;
    }
    return transaction.commit();
}

qint64 addPlaylist(const QString& name)
{
    auto& db = DatabaseOperations::DbConnection;
    db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName, PlaylistType) VALUES (?, 'A')"), {name});
    return db.lastInsertId();
}

struct Fixture {
    QTemporaryDir config;
    QTemporaryDir data;
    qint64 playlistId = 0;

    Fixture()
    {
        qputenv("ORVALEN_DATA_DIR", data.path().toUtf8());
        platform::RegistryStore::resetInstance(config.path());
        if (!DatabaseOperations::OpenDatabase())
            return;
        savePlaylist(addPlaylist(QStringLiteral("Before")), 0);
        playlistId = addPlaylist(QStringLiteral("Measured"));
        savePlaylist(playlistId, 0);
        savePlaylist(addPlaylist(QStringLiteral("After")), 0);
    }
    ~Fixture() { DatabaseOperations::DbConnection.close(); }
};

void SavePlaylistOf10000Rows(benchmark::State& state)
{
    Fixture f;
    int generation = 0;
    for (auto _ : state) {
        if (!savePlaylist(f.playlistId, ++generation))
            state.SkipWithError("the save failed");
    }
}
BENCHMARK(SavePlaylistOf10000Rows)->Unit(benchmark::kMillisecond);

void ReadPlaylistOf10000RowsInOrder(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        QStringList files;
        int selected = 0;
        DbAccess::Reader r = DatabaseOperations::DbConnection.read(
            QStringLiteral("SELECT PlaylistSelected, PlaylistFile FROM PlaylistFiles WHERE PlaylistID = ? "
                           "ORDER BY PlaylistRow"),
            {f.playlistId});
        for (; !r.eof(); r.moveNext()) {
            files << r.text(QStringLiteral("PlaylistFile"));
            selected += r.boolean(QStringLiteral("PlaylistSelected"));
        }
        if (files.size() != kRows)
            state.SkipWithError("the playlist did not read back whole");
        benchmark::DoNotOptimize(selected);
    }
}
BENCHMARK(ReadPlaylistOf10000RowsInOrder)->Unit(benchmark::kMillisecond);

} // namespace

// Qt SQL loads its driver through the application object.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
