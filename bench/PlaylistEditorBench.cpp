// The playlist editor's whole path for a large music folder: search a tree of songs, add every
// result to a new playlist and save it, in the real window (offscreen, shown as the user has it)
// against the real data file. The floor, measured in the same run on the same tree: `find`
// listing the songs plus one transaction of prepared inserts of the same rows (a header and one
// row per song) into the same data file.
//
// Each round times both, back to back, the first of them in turn: on a busy machine a spell of
// load then falls on both alike. The first rounds of each size warm what a first use builds
// (the window's classes, the statements, the page cache) and are not counted; the medians of
// the other rounds are compared, and the spread of the rounds' ratios is printed beside them.

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "OffscreenUi.h"
#include "SongTree.h"
#include "editor/EditorList.h"
#include "editor/PlayListEditor.h"
#include "library/DatabaseOperations.h"
#include "services/Settings.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace {

constexpr int kWarmRounds = 2;

// One round's figures in milliseconds; total < 0 when that side did not store every song.
struct EditorRound {
    double walk = 0; // from the activation to the list's emptying before the results go in
    double fill = 0; // sorting, fitting and listing the results, all of them selected
    double add = 0; // Add: every result into the playlist's list
    double save = 0; // Save: the data file's transaction, the lists of playlists read again
    double total = 0;
};
struct FloorRound {
    double find = 0;
    double insert = 0;
    double total = 0;
};
struct Rounds {
    std::vector<EditorRound> editor;
    std::vector<FloorRound> floor;
};
std::map<int, Rounds> rounds;

// The offscreen platform activates a window as it shows it, and the editor's first activation
// runs the search: that is held back, and the round starts the activation itself.
class ActivationHeld : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::WindowActivate; }
};

void clearPlaylists()
{
    DatabaseOperations::DbConnection.execute(QStringLiteral("DELETE FROM PlaylistFiles"));
    DatabaseOperations::DbConnection.execute(QStringLiteral("DELETE FROM PlaylistHeader"));
}

EditorRound editorOnce(int songs)
{
    OrvalenModule::PlaylistToEdit = 0;
    PlayListEditor* editor = PlayListEditor::instance();
    editor->Check3()->setChecked(true); // duplicates refused, as a new editor has it
    // Shown as the user sees it, and the events of the show let run once, as the opener does
    // before the first activation starts the search; here the round starts it, on the clock.
    // The folder tree reads its folders meanwhile, as it does for the user.
    static ActivationHeld held;
    editor->installEventFilter(&held);
    editor->show();
    QCoreApplication::processEvents();

    // The search empties the result list twice: as it starts, and once the walk is over, before
    // the results go in.
    QElapsedTimer timer;
    double walked = 0;
    const QMetaObject::Connection walkEnd = QObject::connect(
        editor->FileList()->model(), &QAbstractItemModel::modelReset, [&] { walked = timer.nsecsElapsed() / 1e6; });
    timer.start();
    editor->Form_Activate();
    const double searched = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(walkEnd);
    editor->copyButton_Click();
    const double added = timer.nsecsElapsed() / 1e6;
    editor->PlaylistName()->lineEdit()->setText(QStringLiteral("Everything"));
    editor->PlaylistName_Change(QStringLiteral("Everything"));
    const bool saved = editor->replaceButton_Click();
    const double total = timer.nsecsElapsed() / 1e6;

    const bool complete = saved && editor->Playlist().EntryCount() == songs;
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clearPlaylists();
    return {walked, searched - walked, added - searched, total - added, complete ? total : -1};
}

// `find` listing the songs, then the header and one prepared insert per row in one transaction,
// as the editor stores a new playlist.
FloorRound floorOnce(const bench::SongTree& t, int songs)
{
    auto& db = DatabaseOperations::DbConnection;
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.start(QStringLiteral("find"), {t.dir.path(), QStringLiteral("-iname"), QStringLiteral("*.mp3")});
    find.waitForFinished(-1);
    const QList<QByteArray> found = find.readAllStandardOutput().split('\n');
    const double listed = timer.nsecsElapsed() / 1e6;
    int row = 0;
    {
        DbAccess::Transaction transaction(db);
        db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName, PlaylistType, PlaylistSequence, "
                                  "PlaylistPreventDuplicates, PlaylistSortAlphabetically) VALUES (?, 'A', 0, ?, ?)"),
            {QStringLiteral("Everything"), true, false});
        const qint64 id = db.lastInsertId();
        DbAccess::Statement insert
            = db.prepare(QStringLiteral("INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, "
                                        "PlaylistFile) VALUES (?, ?, ?, ?)"));
        for (const QByteArray& line : found) {
            if (!line.isEmpty())
                insert.execute({id, ++row, false, QString::fromUtf8(line)});
        }
        transaction.commit();
    }
    const double total = timer.nsecsElapsed() / 1e6;
    clearPlaylists();
    return {listed, total - listed, row == songs ? total : -1};
}

void BM_EditorAgainstFindAndInsert(benchmark::State& state)
{
    const int songs = int(state.range(0));
    bench::SongTree& t = bench::songTree(songs);
    Settings::Write(Settings::LastAudioFolder, t.dir.path());
    Settings::Write(Settings::SelectAll, QStringLiteral("True"));
    Settings::Write(Settings::SearchSubfolders, QStringLiteral("True"));
    Rounds& r = rounds[songs];
    bool editorFirst = false;
    for (auto _ : state) {
        EditorRound editor;
        FloorRound floor;
        if (editorFirst) {
            editor = editorOnce(songs);
            floor = floorOnce(t, songs);
        } else {
            floor = floorOnce(t, songs);
            editor = editorOnce(songs);
        }
        editorFirst = !editorFirst;
        if (editor.total < 0)
            state.SkipWithError("the editor did not store every song");
        if (floor.total < 0)
            state.SkipWithError("find missed songs");
        r.editor.push_back(editor);
        r.floor.push_back(floor);
    }
}

// The value that the share `q` of the values lies below, taken from the values themselves.
double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(std::lround(q * double(v.size() - 1)))];
}

template <typename Round>
double median(const std::vector<Round>& of, double Round::*field)
{
    std::vector<double> v;
    v.reserve(of.size());
    for (const Round& r : of)
        v.push_back(r.*field);
    return quantile(std::move(v), 0.5);
}

BENCHMARK(BM_EditorAgainstFindAndInsert)
    ->Arg(5000)
    ->Iterations(kWarmRounds + 25)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EditorAgainstFindAndInsert)
    ->Arg(10000)
    ->Iterations(kWarmRounds + 11)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    bench::PrepareOffscreenUi();
    QTemporaryDir folders;
    bench::UsePrivateFolders(folders.path());
    QApplication app(argc, argv);
    MsgDefs::SetTestResponder([](const QString&, int, const QString&) { return MsgBoxEnhanced::IDYES; });
    if (!DatabaseOperations::OpenDatabase())
        return 1;
    bench::songTree(5000);
    bench::songTree(10000); // made before timing starts, and warm in the page cache for both
    bench::RunWithProgramFont(argc, argv);
    for (auto& [songs, r] : rounds) {
        if (int(r.editor.size()) <= kWarmRounds)
            continue;
        r.editor.erase(r.editor.begin(), r.editor.begin() + kWarmRounds);
        r.floor.erase(r.floor.begin(), r.floor.begin() + kWarmRounds);
        std::vector<double> ratios;
        ratios.reserve(r.editor.size());
        for (size_t i = 0; i < r.editor.size(); ++i)
            ratios.push_back(r.editor[i].total / r.floor[i].total);
        const double editor = median(r.editor, &EditorRound::total);
        const double floor = median(r.floor, &FloorRound::total);
        std::printf("%d songs, medians of %zu interleaved rounds:\n", songs, r.editor.size());
        std::printf("  editor         %6.1f ms  (walk %.1f, sort + fit + list the results %.1f, add %.1f, save %.1f)\n",
            editor, median(r.editor, &EditorRound::walk), median(r.editor, &EditorRound::fill),
            median(r.editor, &EditorRound::add), median(r.editor, &EditorRound::save));
        std::printf("  find + insert  %6.1f ms  (find %.1f, insert %.1f)\n", floor, median(r.floor, &FloorRound::find),
            median(r.floor, &FloorRound::insert));
        std::printf("  ratio of the medians %.2f; the rounds' ratios: median %.2f, middle half %.2f to %.2f, all "
                    "%.2f to %.2f\n",
            editor / floor, quantile(ratios, 0.5), quantile(ratios, 0.25), quantile(ratios, 0.75), quantile(ratios, 0),
            quantile(ratios, 1));
        // The fastest round of each side is the one the machine's other work disturbed least.
        const auto fastest = [](const auto& of) {
            double best = of.front().total;
            for (const auto& round : of)
                best = std::min(best, round.total);
            return best;
        };
        std::printf("  fastest rounds: editor %.1f ms, find + insert %.1f ms: %.2f\n", fastest(r.editor),
            fastest(r.floor), fastest(r.editor) / fastest(r.floor));
    }
    benchmark::Shutdown();
    DatabaseOperations::DbConnection.close();
    return 0;
}
