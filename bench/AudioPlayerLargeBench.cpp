// The audio player's large layout on a playlist of 10,000 rows, offscreen: SetLarge until the grid
// is drawn, against reading the same rows from the data file alone (the part no layout can
// avoid). Medians of runs taken in turns.
//
//   bench_audio_player_large [runs]     (9 runs unless given)

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "controls/lists/DarkGrid.h"
#include "library/DatabaseOperations.h"
#include "platform/ui/UiFont.h"
#include "players/audio/PlayAudio.h"
#include "players/audio/PlaylistRows.h"
#include "services/OrvalenModule.h"
#include "uiservices/StartupTables.h"

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

constexpr qint64 kPlaylist = 1;
constexpr int kRows = 10000;

bool makePlaylist()
{
    auto& db = DatabaseOperations::DbConnection;
    DbAccess::Transaction transaction(db);
    bool ok = db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistID, PlaylistName, PlaylistType, "
                                        "PlaylistSequence) VALUES (?, 'Ten thousand', 'A', 2)"),
        {kPlaylist});
    DbAccess::Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) VALUES (?, ?, ?, ?)"));
    for (int row = 1; ok && row <= kRows; ++row)
        ok = insert.execute({kPlaylist, row, row % 7 == 0 ? 1 : 0,
            QStringLiteral("/home/user/Music/Artist %1/Album %2/%3 - A Song Title Of Some Length.mp3")
                .arg(row % 97)
                .arg(row % 13)
                .arg(row)});
    return ok && transaction.commit();
}

double timeSetLarge()
{
    QElapsedTimer timer;
    timer.start();
    PlayAudio* player = PlayAudio::instance();
    player->CurrentPlaylist = kPlaylist;
    player->SetLarge(false);
    player->show();
    player->PlayList()->grab();
    const double ms = timer.nsecsElapsed() / 1e6;
    player->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

double timeRead()
{
    QElapsedTimer timer;
    timer.start();
    const PlaylistRows::Content content = PlaylistRows::Read(DatabaseOperations::DbConnection, kPlaylist);
    const double ms = timer.nsecsElapsed() / 1e6;
    return content.entries.size() == size_t(kRows) ? ms : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    QTemporaryDir data;
    qputenv("ORVALEN_DATA_DIR", data.path().toUtf8());
    qputenv("ORVALEN_CONFIG_DIR", data.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setFont(platform::ui::UiFont());
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    OrvalenModule::FillPlayOrderNames();
    if (!DatabaseOperations::OpenDatabase() || !makePlaylist()) {
        std::fprintf(stderr, "could not make the data file\n");
        return 1;
    }
    std::vector<double> setLarge, read;
    for (int i = 0; i < runs; ++i) {
        setLarge.push_back(timeSetLarge());
        read.push_back(timeRead());
    }
    const double a = median(setLarge);
    const double b = median(read);
    std::printf("10,000 rows: SetLarge until drawn %.1f ms, reading the rows alone %.1f ms, ratio %.2f "
                "(target: SetLarge <= 150 ms; %d runs each)\n",
        a, b, b > 0 ? a / b : 0.0, runs);
    DatabaseOperations::DbConnection.close();
    return 0;
}
