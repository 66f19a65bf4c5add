// The playlist editor's whole path for a large music folder: search a tree of songs, add every
// result to a new playlist and save it, in the real window (offscreen) against the real data
// file. The floor, measured in the same run on the same tree: `find` listing the songs plus a
// plain SQLite insert of the same rows in one transaction.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "OffscreenUi.h"
#include "SongTree.h"
#include "editor/PlayListEditor.h"
#include "library/DatabaseOperations.h"
#include "services/Settings.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace {

using Tree = bench::SongTree;

Tree& tree(int songs)
{
    return bench::songTree(songs);
}

// Each round times both, back to back, the first of them in turn: on a busy machine a spell
// of load then falls on both alike, and the medians of the rounds are compared.
struct Times {
    std::vector<double> editor;
    std::vector<double> floor;
};
std::map<int, Times> times;

// The editor's search, add and save; -1 when it did not store every song.
double editorOnce(int songs)
{
    OrvalenModule::PlaylistToEdit = 0;
    PlayListEditor* editor = PlayListEditor::instance();
    editor->Check3()->setChecked(true); // duplicates refused, as a new editor has it
    QElapsedTimer timer;
    timer.start();
    editor->Form_Activate(); // the first activation runs the search
    const double searched = timer.nsecsElapsed() / 1e6;
    editor->copyButton_Click();
    const double added = timer.nsecsElapsed() / 1e6;
    editor->PlaylistName()->lineEdit()->setText(QStringLiteral("Everything"));
    editor->PlaylistName_Change(QStringLiteral("Everything"));
    const bool saved = editor->replaceButton_Click();
    const double total = timer.nsecsElapsed() / 1e6;
    if (qEnvironmentVariableIsSet("BENCH_PHASES"))
        std::printf("search %.0f add %.0f save %.0f\n", searched, added - searched, total - added);
    const bool complete = saved && editor->Playlist().EntryCount() == songs;
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DatabaseOperations::DbConnection.execute(QStringLiteral("DELETE FROM PlaylistFiles"));
    DatabaseOperations::DbConnection.execute(QStringLiteral("DELETE FROM PlaylistHeader"));
    return complete ? total : -1;
}

// `find` listing the songs and one prepared insert of its rows in one transaction; -1 when
// find missed songs.
double floorOnce(const Tree& t, int songs)
{
    auto& db = DatabaseOperations::DbConnection;
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.start(QStringLiteral("find"), {t.dir.path(), QStringLiteral("-iname"), QStringLiteral("*.mp3")});
    find.waitForFinished(-1);
    const QList<QByteArray> found = find.readAllStandardOutput().split('\n');
    int row = 0;
    {
        DbAccess::Transaction transaction(db);
        DbAccess::Statement insert
            = db.prepare(QStringLiteral("INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, "
                                        "PlaylistFile) VALUES (?, ?, ?, ?)"));
        for (const QByteArray& line : found) {
            if (!line.isEmpty())
                insert.execute({999999, ++row, false, QString::fromUtf8(line)});
        }
        transaction.commit();
    }
    const double total = timer.nsecsElapsed() / 1e6;
    db.execute(QStringLiteral("DELETE FROM PlaylistFiles"));
    return row == songs ? total : -1;
}

void BM_EditorAgainstFindAndInsert(benchmark::State& state)
{
    const int songs = int(state.range(0));
    Tree& t = tree(songs);
    Settings::Write(Settings::LastAudioFolder, t.dir.path());
    Settings::Write(Settings::SelectAll, QStringLiteral("True"));
    Settings::Write(Settings::SearchSubfolders, QStringLiteral("True"));
    Times& round = times[songs];
    bool editorFirst = false;
    for (auto _ : state) {
        double editor = 0;
        double floor = 0;
        if (editorFirst) {
            editor = editorOnce(songs);
            floor = floorOnce(t, songs);
        } else {
            floor = floorOnce(t, songs);
            editor = editorOnce(songs);
        }
        editorFirst = !editorFirst;
        if (editor < 0)
            state.SkipWithError("the editor did not store every song");
        if (floor < 0)
            state.SkipWithError("find missed songs");
        round.editor.push_back(editor);
        round.floor.push_back(floor);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A first round of each size warms what a first use builds (the window's classes, the
// statements), as a program that has shown the editor once has them; it is not counted.
BENCHMARK(BM_EditorAgainstFindAndInsert)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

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
    tree(5000);
    tree(10000); // made before timing starts, and warm in the page cache for both
    bench::RunWithProgramFont(argc, argv);
    for (auto& [songs, round] : times) {
        if (round.editor.size() < 2)
            continue;
        // Without the warming round.
        round.editor.erase(round.editor.begin());
        round.floor.erase(round.floor.begin());
        std::vector<double> ratios;
        for (size_t i = 0; i < round.editor.size(); ++i)
            ratios.push_back(round.editor[i] / round.floor[i]);
        const double editor = median(round.editor);
        const double floor = median(round.floor);
        std::printf("%d songs, median of %zu interleaved rounds: editor %.0f ms, find + insert %.0f ms: %.2f times "
                    "the floor (median of the rounds' ratios %.2f, from %.2f to %.2f)\n",
            songs, round.editor.size(), editor, floor, editor / floor, median(ratios),
            *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    }
    benchmark::Shutdown();
    DatabaseOperations::DbConnection.close();
    return 0;
}
