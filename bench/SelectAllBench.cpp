// The audio player's Select All and Deselect All on playlists of 1,000 and 32,767 rows, every
// tick stored in the data file, beside Python's sqlite3 module storing the same ticks (one update
// per row) in a single transaction on the same file in the same run: the window's part is the
// difference. The window runs offscreen in this process; each click is timed from its call to its
// return, with every tick stored (checked after each click, outside the time). Runs take turns,
// medians are printed.
//
//   bench_select_all [runs] [rows...]   (3 runs of 1,000 and 32,767 rows unless given)

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Median.h"
#include "OffscreenUi.h"
#include "controls/lists/DarkGrid.h"
#include "library/DatabaseOperations.h"
#include "platform/mci/Mci.h"
#include "platform/registry/RegistryStore.h"
#include "players/audio/PlayAudio.h"
#include "services/OrvalenModule.h"
#include "uiservices/StartupTables.h"

namespace {

constexpr int kDefaultRuns = 3;
constexpr int kDefaultSizes[] = {1000, 32767};
constexpr char kUpdate[] = "UPDATE PlaylistFiles SET PlaylistSelected = ? WHERE PlaylistID = ? AND PlaylistRow = ?";

// One process for the whole run, told on stdin which ticks to store, answering with the
// milliseconds it took.
constexpr char kPython[] = R"(
import sqlite3, sys, time
con = sqlite3.connect(sys.argv[1], isolation_level=None)
UPDATE = sys.argv[2]
for line in sys.stdin:
    tick, pid, rows = (int(w) for w in line.split())
    t = time.perf_counter()
    con.execute('BEGIN IMMEDIATE')
    con.executemany(UPDATE, ((tick, pid, row) for row in range(1, rows + 1)))
    con.execute('COMMIT')
    print((time.perf_counter() - t) * 1000, flush=True)
)";

using bench::median;

qint64 addPlaylist(int rows)
{
    auto& db = DatabaseOperations::DbConnection;
    DbAccess::Transaction transaction(db);
    db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName, PlaylistType) VALUES (?, 'A')"),
        {QStringLiteral("%1 rows").arg(rows)});
    const qint64 id = db.lastInsertId();
    DbAccess::Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) VALUES (?, ?, 0, ?)"));
    for (int row = 1; row <= rows; ++row)
        insert.execute(
            {id, row, QStringLiteral("/home/user/Music/Artist %1/%2 - Title of the song.mp3").arg(row % 97).arg(row)});
    if (!transaction.commit()) {
        std::fprintf(stderr, "could not store the playlist\n");
        std::exit(1);
    }
    return id;
}

qint64 storedTicks(qint64 playlistId)
{
    return DatabaseOperations::DbConnection
        .recordCount(
            QStringLiteral("SELECT 1 FROM PlaylistFiles WHERE PlaylistID = ? AND PlaylistSelected <> 0"), {playlistId})
        .value_or(-1);
}

PlayAudio* openPlayer(qint64 playlistId)
{
    if (PlayAudio* old = PlayAudio::existing())
        old->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    OrvalenModule::CurrentPlaylistID = playlistId;
    PlayAudio* player = PlayAudio::instance();
    player->CurrentPlaylist = playlistId;
    player->SetLarge(false);
    // Every row in the grid before the first click.
    player->PlayList();
    return player;
}

// A click of the player's button: milliseconds, every tick stored as asked.
double click(PlayAudio* player, bool select, qint64 playlistId, int rows)
{
    QElapsedTimer timer;
    timer.start();
    select ? player->selectButton_Click() : player->deselectButton_Click();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (storedTicks(playlistId) != (select ? rows : 0) || player->PlayList()->RowsSelected() != (select ? rows : 0)) {
        std::fprintf(stderr, "the ticks were not all stored\n");
        std::exit(1);
    }
    return ms;
}

// The machine's load average over the last minute: the figures of a busy machine say so.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0) : QByteArray("?");
}

double python(QProcess& p, bool select, qint64 playlistId, int rows)
{
    p.write(QByteArray::number(select ? 1 : 0) + ' ' + QByteArray::number(playlistId) + ' ' + QByteArray::number(rows)
        + '\n');
    while (!p.canReadLine()) {
        if (!p.waitForReadyRead(600000)) {
            std::fprintf(stderr, "python did not answer: %s\n", p.readAllStandardError().constData());
            std::exit(1);
        }
    }
    return p.readLine().trimmed().toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    bench::PrepareOffscreenUi();
    QTemporaryDir folder;
    bench::UsePrivateFolders(folder.path());
    QApplication app(argc, argv);
    QApplication::setFont(platform::ui::UiFont());
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : kDefaultRuns;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::clamp(atoi(argv[i]), 1, 32767));
    if (sizes.empty())
        sizes.assign(std::begin(kDefaultSizes), std::end(kDefaultSizes));

    platform::RegistryStore::resetInstance();
    OrvalenModule::FillPlayOrderNames();
    platform::mci::setAudioSink(QStringLiteral("fakesink sync=true"));
    if (!DatabaseOperations::OpenDatabase()) {
        std::fprintf(stderr, "could not make the data file\n");
        return 1;
    }
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QLatin1String(kPython), DatabaseOperations::DbConnection.path(),
            QLatin1String(kUpdate)});
    if (!py.waitForStarted(10000)) {
        std::fprintf(stderr, "no /usr/bin/python3\n");
        return 1;
    }
    for (const int rows : sizes) {
        const qint64 playlistId = addPlaylist(rows);
        PlayAudio* player = openPlayer(playlistId);
        std::vector<double> selectOurs, deselectOurs, selectTheirs, deselectTheirs;
        for (int run = 0; run < runs; ++run) {
            selectOurs.push_back(click(player, true, playlistId, rows));
            deselectOurs.push_back(click(player, false, playlistId, rows));
            selectTheirs.push_back(python(py, true, playlistId, rows));
            deselectTheirs.push_back(python(py, false, playlistId, rows));
        }
        std::printf("load average %s\n", loadAverage().constData());
        std::printf("Select All, %d rows, median of %d: orvalen %.1f ms, Python's sqlite3 in one transaction %.1f ms, "
                    "ratio %.2f\n",
            rows, runs, median(selectOurs), median(selectTheirs), median(selectOurs) / median(selectTheirs));
        std::printf("Deselect All, %d rows, median of %d: orvalen %.1f ms, Python's sqlite3 in one transaction %.1f "
                    "ms, ratio %.2f\n",
            rows, runs, median(deselectOurs), median(deselectTheirs), median(deselectOurs) / median(deselectTheirs));
        std::fflush(stdout);
    }
    if (PlayAudio* player = PlayAudio::existing())
        player->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    py.closeWriteChannel();
    py.waitForFinished(10000);
    DatabaseOperations::DbConnection.close();
    return 0;
}
