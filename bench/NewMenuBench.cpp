// The drawn pop-up menu refilled as the playlist pop-up refills it: Clear, 1,000 AddItem, Show
// and the first paint into an image, against a QListWidget given the same texts, shown and
// painted the same way, in the same run. Offscreen at 96 DPI with the program's font.

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QListWidget>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>

#include "OffscreenUi.h"
#include "controls/lists/NewMenu.h"

namespace {

// Times refilling two list controls with the same texts and compares the means. Each benchmark
// keeps one control alive across its rounds and times clear, fill, show and paint with its own
// timer. It leaves its mean in a file-level variable, from which main prints the ratio once both
// have run.
constexpr int kItems = 1000;
constexpr int kVisibleRows = 15;
// Room for 15 whole rows plus the border at top and bottom; the check on VisibleRows after the
// loop relies on this height.
constexpr int kMaxHeight = kVisibleRows * NewMenu::kRowHeight + 2 * NewMenu::kBorder;

// Built on the first call and then kept, so later rounds don't pay for formatting 1,000 strings.
const QStringList& texts()
{
    static const QStringList made = [] {
        QStringList list;
        for (int i = 1; i <= kItems; ++i)
            list << QStringLiteral("Playlist %1 - songs for a long evening").arg(i);
        return list;
    }();
    return made;
}

// Mean milliseconds per round; 0 means that benchmark has not run.
double menuMs = 0;
double listMs = 0;

void BM_NewMenuRefill(benchmark::State& state)
{
    QWidget host;
    host.resize(400, 300);
    auto* menu = new NewMenu(&host);
    menu->setBackColor(0x00B48C64);
    menu->setMaxHeight(kMaxHeight);
    host.show();
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        menu->Clear();
        for (const QString& text : texts())
            menu->AddItem(text);
        menu->Show();
        QImage image(menu->size(), QImage::Format_ARGB32_Premultiplied);
        menu->render(&image);
        total += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(image.constBits());
        // Hiding stays outside both clocks, and it makes the next round's Show start from a hidden
        // menu.
        state.PauseTiming();
        menu->Hide();
        state.ResumeTiming();
    }
    // The count also shows that Clear emptied the menu: rows left over from an earlier round would
    // push it past 1,000.
    if (menu->Rows() != kItems || menu->VisibleRows() != kVisibleRows)
        state.SkipWithError("the menu did not fill");
    // The library may call this function several times while it settles the iteration count; the
    // last call's mean stays.
    menuMs = total / static_cast<double>(state.iterations());
}

void BM_QListWidgetRefill(benchmark::State& state)
{
    QWidget host;
    host.resize(400, 300);
    auto* list = new QListWidget(&host);
    list->resize(250, 240);
    host.show();
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list->clear();
        for (const QString& text : texts())
            list->addItem(text);
        list->show();
        QImage image(list->size(), QImage::Format_ARGB32_Premultiplied);
        list->render(&image);
        total += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        list->hide();
        state.ResumeTiming();
    }
    // Checked after the loop, so it costs the timed rounds nothing.
    if (list->count() != kItems)
        state.SkipWithError("the list did not fill");
    listMs = total / static_cast<double>(state.iterations());
}

BENCHMARK(BM_QListWidgetRefill)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_NewMenuRefill)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    bench::PrepareOffscreenUi();
    QApplication app(argc, argv);
    bench::RunWithProgramFont(argc, argv);
    // A command-line filter can leave either mean at 0, which would make the ratio meaningless or
    // divide by zero.
    if (menuMs > 0 && listMs > 0)
        std::printf("NewMenu refill %.2f ms, QListWidget refill %.2f ms: %.2f times the list widget\n", menuMs, listMs,
            menuMs / listMs);
    benchmark::Shutdown();
    return 0;
}
