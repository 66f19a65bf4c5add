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

#include <cstdio>
#include <map>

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

std::map<int, double> editorMs;
std::map<int, double> floorMs;

void BM_EditorSearchAddSave(benchmark::State& state)
{
    const int songs = int(state.range(0));
    Tree& t = tree(songs);
    Settings::Write(Settings::LastAudioFolder, t.dir.path());
    Settings::Write(Settings::SelectAll, QStringLiteral("True"));
    Settings::Write(Settings::SearchSubfolders, QStringLiteral("True"));
    double total = 0;
    for (auto _ : state) {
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
        total += timer.nsecsElapsed() / 1e6;
        if (qEnvironmentVariableIsSet("BENCH_PHASES"))
            std::printf(
                "search %.0f add %.0f save %.0f\n", searched, added - searched, timer.nsecsElapsed() / 1e6 - added);
        if (!saved || editor->Playlist().EntryCount() != songs)
            state.SkipWithError("the editor did not store every song");
        editor->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseOperations::DbConnection.execute(QStringLiteral("DELETE FROM PlaylistFiles"));
        DatabaseOperations::DbConnection.execute(QStringLiteral("DELETE FROM PlaylistHeader"));
    }
    editorMs[songs] = total / double(state.iterations());
}

void BM_FindAndInsert(benchmark::State& state)
{
    const int songs = int(state.range(0));
    Tree& t = tree(songs);
    auto& db = DatabaseOperations::DbConnection;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess find;
        find.start(QStringLiteral("find"), {t.dir.path(), QStringLiteral("-iname"), QStringLiteral("*.mp3")});
        find.waitForFinished(-1);
        const QList<QByteArray> found = find.readAllStandardOutput().split('\n');
        {
            DbAccess::Transaction transaction(db);
            DbAccess::Statement insert
                = db.prepare(QStringLiteral("INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, "
                                            "PlaylistFile) VALUES (?, ?, ?, ?)"));
            int row = 0;
            for (const QByteArray& line : found) {
                if (!line.isEmpty())
                    insert.execute({999999, ++row, false, QString::fromUtf8(line)});
            }
            transaction.commit();
            if (row != songs)
                state.SkipWithError("find missed songs");
        }
        total += timer.nsecsElapsed() / 1e6;
        db.execute(QStringLiteral("DELETE FROM PlaylistFiles"));
    }
    floorMs[songs] = total / double(state.iterations());
}

BENCHMARK(BM_FindAndInsert)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EditorSearchAddSave)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
    for (const auto& [songs, floor] : floorMs) {
        const double editor = editorMs[songs];
        if (floor > 0 && editor > 0)
            std::printf("%d songs: editor %.0f ms, find + insert %.0f ms: %.2f times the floor\n", songs, editor, floor,
                editor / floor);
    }
    benchmark::Shutdown();
    DatabaseOperations::DbConnection.close();
    return 0;
}
