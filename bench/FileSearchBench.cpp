// The Music Search window's Start on the playlist editor benchmark's music folder of 10,000
// songs, to every row listed (offscreen, the real window). The floor, measured in the same run
// on the same tree: `find` listing the songs plus a plain list widget filled with their paths.

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "Median.h"
#include "OffscreenUi.h"
#include "SongTree.h"
#include "filesearch/FindFiles.h"
#include "services/CommonRoutines.h"
#include "services/Settings.h"

namespace {

// Medians: on a loaded machine one slow round would otherwise decide the ratio.
std::map<int, double> windowMs;
std::map<int, double> floorMs;

using bench::median;

void BM_FileSearchStart(benchmark::State& state)
{
    const int songs = int(state.range(0));
    bench::SongTree& tree = bench::songTree(songs);
    Settings::Write(Settings::LastSearchFolder, tree.dir.path());
    Settings::Write(Settings::SearchSubfolders, QStringLiteral("True"));
    FindFiles* window = FindFiles::instance();
    window->show();
    QCoreApplication::processEvents();
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        window->startButton_Click();
        samples.push_back(timer.nsecsElapsed() / 1e6);
        if (window->FileList()->count() != songs)
            state.SkipWithError("the window did not list every song");
        window->FileType_Click();
    }
    windowMs[songs] = median(samples);
}

void BM_FindAndFillList(benchmark::State& state)
{
    const int songs = int(state.range(0));
    bench::SongTree& tree = bench::songTree(songs);
    QListWidget list;
    list.resize(282, 134);
    list.show();
    QCoreApplication::processEvents();
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess find;
        find.start(QStringLiteral("find"), {tree.dir.path(), QStringLiteral("-iname"), QStringLiteral("*.mp3")});
        find.waitForFinished(-1);
        QStringList paths;
        for (const QByteArray& line : find.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                paths << QString::fromUtf8(line);
        }
        list.clear();
        list.addItems(paths);
        samples.push_back(timer.nsecsElapsed() / 1e6);
        if (list.count() != songs)
            state.SkipWithError("find missed songs");
    }
    floorMs[songs] = median(samples);
}

BENCHMARK(BM_FindAndFillList)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_FileSearchStart)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

} // namespace

int main(int argc, char** argv)
{
    bench::PrepareOffscreenUi();
    QTemporaryDir folders;
    bench::UsePrivateFolders(folders.path());
    qputenv("ORVALEN_CD_DEVICES", "");
    QApplication app(argc, argv);
    bench::songTree(10000); // made before timing starts, and warm in the page cache for both
    bench::RunWithProgramFont(argc, argv);
    for (const auto& [songs, floor] : floorMs) {
        const double window = windowMs[songs];
        if (floor > 0 && window > 0)
            std::printf("%d songs (medians): Music Search %.0f ms, find + list %.0f ms: %.2f times the floor\n", songs,
                window, floor, window / floor);
    }
    CommonRoutines::ExitInProgress = true;
    if (FindFiles* window = FindFiles::existing())
        window->Form_QueryUnload();
    benchmark::Shutdown();
    return 0;
}
