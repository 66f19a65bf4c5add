// The folder search over a generated tree of 50,000 files in 2,000 folders, against
// `find <tree> -iname '*.mp3'` on the same tree in the same run: wall time, and processor time
// (the search's own from the process's account over the call, find's from the kernel's account
// of the child).
//
// The search reports into a shown window (offscreen) with a real QLabel as its count label and a
// painted progress box, so every caption and progress change reaches the widgets as it would in
// the program; painting happens when the search yields to the event loop.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include <sys/resource.h>

#include "services/FolderSearch.h"

namespace {

constexpr int kTopFolders = 40;
constexpr int kSubfoldersEach = 49; // 40 + 40 x 49 = 2,000 folders
constexpr int kFilesPerFolder = 25; // 2,000 x 25 = 50,000 files
constexpr int kSongsPerFolder = 20; // the rest are covers, notes and a near miss

class ProgressBox : public QWidget {
public:
    void setLine(const QString& line)
    {
        m_line = line;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_line);
    }

private:
    QString m_line;
};

class WindowView : public CommonRoutines::FolderSearchView {
public:
    WindowView()
    {
        auto* layout = new QVBoxLayout(&m_window);
        m_count = new QLabel;
        m_count->setTextFormat(Qt::PlainText);
        m_progress = new ProgressBox;
        m_progress->setFixedSize(300, 18);
        layout->addWidget(m_count);
        layout->addWidget(m_progress);
        m_window.show();
    }

    CommonRoutines::FoundPaths& HoldList() override { return m_items; }
    void SetListRedraw(bool) override { }
    void SetCountCaption(const QString& caption) override { m_count->setText(caption); }
    void RefreshCount() override { m_count->repaint(); }
    void ShowProgress(const QString& text) override { m_progress->setLine(text); }
    void RefreshProgress() override { m_progress->repaint(); }
    double ProgressWidth() const override { return m_progress->width() * 15.0; }
    QFont FormFont() const override { return m_window.font(); }

    CommonRoutines::FoundPaths m_items;

private:
    QWidget m_window;
    QLabel* m_count = nullptr;
    ProgressBox* m_progress = nullptr;
};

struct Tree {
    QTemporaryDir dir;
    int songs = 0;
};

Tree& tree()
{
    static Tree* made = [] {
        auto* t = new Tree;
        const QString root = t->dir.path();
        const char* others[] = {"cover.jpg", "notes.txt", "list.m3u", "mix.mp3x", "folder.ini"};
        auto fill = [&](const QString& folder) {
            QDir().mkpath(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                const QString name = i < kSongsPerFolder ? QStringLiteral("%1 - Song number %2.%3")
                                                               .arg(i, 2, 10, QLatin1Char('0'))
                                                               .arg(i)
                                                               .arg(i % 4 ? "mp3" : "MP3")
                                                         : QString::fromLatin1(others[i - kSongsPerFolder]);
                QFile file(folder + u'/' + name);
                file.open(QIODevice::WriteOnly);
            }
            t->songs += kSongsPerFolder;
        };
        for (int a = 0; a < kTopFolders; ++a) {
            const QString artist = root + QStringLiteral("/Artist %1").arg(a);
            fill(artist);
            for (int b = 0; b < kSubfoldersEach; ++b)
                fill(artist + QStringLiteral("/Album %1").arg(b));
        }
        return t;
    }();
    return *made;
}

double searchMs = 0;
double findMs = 0;
double searchCpuMs = 0;
double findCpuMs = 0;

double cpuMs(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void BM_SearchForFiles(benchmark::State& state)
{
    Tree& t = tree();
    WindowView view;
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        // Emptied with its room kept, as the windows hand the last results' memory to the next
        // search.
        view.m_items.reuse();
        QElapsedTimer timer;
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        timer.start();
        CommonRoutines::SearchForFiles(t.dir.path(), QStringLiteral("*.mp3"), true, view);
        total += timer.nsecsElapsed() / 1e6;
        cpu += cpuMs(RUSAGE_SELF) - cpuBefore;
    }
    if (view.m_items.size() != t.songs)
        state.SkipWithError("the search missed files");
    state.counters["files"] = double(view.m_items.size());
    searchMs = total / double(state.iterations());
    searchCpuMs = cpu / double(state.iterations());
}

void BM_FindIname(benchmark::State& state)
{
    Tree& t = tree();
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        find.start(QStringLiteral("find"), {t.dir.path(), QStringLiteral("-iname"), QStringLiteral("*.mp3")});
        find.waitForFinished(-1);
        total += timer.nsecsElapsed() / 1e6;
        cpu += cpuMs(RUSAGE_CHILDREN) - cpuBefore;
        if (find.exitCode() != 0)
            state.SkipWithError("find failed");
    }
    findMs = total / double(state.iterations());
    findCpuMs = cpu / double(state.iterations());
}

BENCHMARK(BM_FindIname)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SearchForFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    tree(); // made before timing starts, and warm in the page cache for both
    benchmark::RunSpecifiedBenchmarks();
    if (findMs > 0 && searchMs > 0)
        std::printf(
            "SearchForFiles %.1f ms, find %.1f ms: %.2f times find's wall time\n", searchMs, findMs, searchMs / findMs);
    if (findCpuMs > 0 && searchCpuMs > 0)
        std::printf("SearchForFiles %.1f ms, find %.1f ms of processor time: %.2f times find's\n", searchCpuMs,
            findCpuMs, searchCpuMs / findCpuMs);
    benchmark::Shutdown();
    delete &tree();
    return 0;
}
