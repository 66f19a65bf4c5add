// Saving a playlist of 10,000 entries (its rows deleted and written again in one transaction)
// and reading it back in row order, on a data file that also holds two other playlists, beside
// Python's sqlite3 module doing the same on the same file in the same run: 10 interleaved
// runs of each, medians, and the ratio.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Median.h"
#include "library/DatabaseOperations.h"
#include "platform/memory/HeapPolicy.h"
#include "platform/registry/RegistryStore.h"

namespace {

constexpr int kRows = 10000;
constexpr int kRuns = 10;
constexpr char kSelect[] = "SELECT PlaylistSelected, PlaylistFile FROM PlaylistFiles WHERE PlaylistID = ? "
                           "ORDER BY PlaylistRow";
constexpr char kInsert[]
    = "INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) VALUES (?, ?, ?, ?)";

// The same work in Python: one process for the whole run, told what to do on stdin, answering
// with the milliseconds it took.
constexpr char kPython[] = R"(
import sqlite3, sys, time
con = sqlite3.connect(sys.argv[1], isolation_level=None)
pid = int(sys.argv[2])
SELECT = sys.argv[3]
INSERT = sys.argv[4]
for line in sys.stdin:
    what = line.split()
    t = time.perf_counter()
    if what[0] == 'read':
        files = []
        selected = 0
        for s, f in con.execute(SELECT, (pid,)):
            files.append(f)
            selected += bool(s)
        assert len(files) == 10000
    else:
        gen = int(what[1])
        con.execute('BEGIN IMMEDIATE')
        con.execute('DELETE FROM PlaylistFiles WHERE PlaylistID = ?', (pid,))
        con.executemany(INSERT, ((pid, row, row % 3 == 0,
                                  f'/home/user/Music/Artist {row % 97}/Album {gen}/{row} - Title of the song.mp3')
                                 for row in range(1, 10001)))
        con.execute('COMMIT')
    print((time.perf_counter() - t) * 1000, flush=True)
)";

using bench::median;

bool savePlaylist(qint64 playlistId, int generation)
{
    auto& db = DatabaseOperations::DbConnection;
    DbAccess::Transaction transaction(db);
    if (!db.execute(QStringLiteral("DELETE FROM PlaylistFiles WHERE PlaylistID = ?"), {playlistId}))
        return false;
    DbAccess::Statement insert = db.prepare(QLatin1String(kInsert));
    for (int row = 1; row <= kRows; ++row) {
        const QString file = QStringLiteral("/home/user/Music/Artist ") + QString::number(row % 97)
            + QStringLiteral("/Album ") + QString::number(generation) + QLatin1Char('/') + QString::number(row)
            + QStringLiteral(" - Title of the song.mp3");
        if (!insert.execute({playlistId, row, row % 3 == 0, file}))
            return false;
    }
    return transaction.commit();
}

bool readPlaylist(qint64 playlistId)
{
    QStringList files;
    int selected = 0;
    DbAccess::Rows rows = DatabaseOperations::DbConnection.rows(QLatin1String(kSelect), {playlistId});
    while (rows.next()) {
        selected += rows.boolean(0);
        files << rows.text(1);
    }
    return rows.ok() && files.size() == kRows && selected > 0;
}

qint64 addPlaylist(const QString& name)
{
    auto& db = DatabaseOperations::DbConnection;
    db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName, PlaylistType) VALUES (?, 'A')"), {name});
    return db.lastInsertId();
}

template <typename Work>
double timed(Work work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work()) {
        std::fprintf(stderr, "the work failed\n");
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e6;
}

double python(QProcess& p, const QByteArray& command)
{
    p.write(command + '\n');
    while (!p.canReadLine()) {
        if (!p.waitForReadyRead(30000)) {
            std::fprintf(stderr, "python did not answer: %s\n", p.readAllStandardError().constData());
            std::exit(1);
        }
    }
    return p.readLine().trimmed().toDouble();
}

void report(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs)
{
    const double a = median(ours);
    const double b = median(theirs);
    std::printf("%s, median of %d: orvalen %.2f ms, Python's sqlite3 %.2f ms, ratio %.2f\n", what, kRuns, a, b, a / b);
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does.
    platform::keepFreedHeapForReuse();
    // Qt SQL loads its driver through the application object.
    QCoreApplication app(argc, argv);
    QTemporaryDir config;
    QTemporaryDir data;
    qputenv("ORVALEN_DATA_DIR", data.path().toUtf8());
    platform::RegistryStore::resetInstance(config.path());
    if (!DatabaseOperations::OpenDatabase()) {
        std::fprintf(stderr, "could not make the data file\n");
        return 1;
    }
    savePlaylist(addPlaylist(QStringLiteral("Before")), 0);
    const qint64 playlistId = addPlaylist(QStringLiteral("Measured"));
    savePlaylist(playlistId, 0);
    savePlaylist(addPlaylist(QStringLiteral("After")), 0);

    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QLatin1String(kPython), DatabaseOperations::DbConnection.path(),
            QString::number(playlistId), QLatin1String(kSelect), QLatin1String(kInsert)});
    if (!py.waitForStarted(10000)) {
        std::fprintf(stderr, "no /usr/bin/python3\n");
        return 1;
    }
    // One of each first, to warm the caches and SQLite's statements.
    python(py, "read");
    readPlaylist(playlistId);
    std::vector<double> readOurs, readTheirs, saveOurs, saveTheirs;
    int generation = 0;
    // Reads first, then saves: a write by one connection empties the other's page cache, and
    // a read right after one's own write would find its cache still warm.
    for (int i = 0; i < kRuns; ++i) {
        readOurs.push_back(timed([&] { return readPlaylist(playlistId); }));
        readTheirs.push_back(python(py, "read"));
    }
    for (int i = 0; i < kRuns; ++i) {
        saveOurs.push_back(timed([&] { return savePlaylist(playlistId, ++generation); }));
        saveTheirs.push_back(python(py, "save " + QByteArray::number(++generation)));
    }
    py.closeWriteChannel();
    py.waitForFinished(10000);
    report("read a 10,000-row playlist in order", readOurs, readTheirs);
    report("save a 10,000-row playlist", saveOurs, saveTheirs);
    DatabaseOperations::DbConnection.close();
    return 0;
}
