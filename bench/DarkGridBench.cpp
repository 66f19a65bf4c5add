// The dark grid with a full playlist: 32,767 rows of three columns filled as the players fill
// it (one row at a time), then paged from the top to the bottom with every page painted into an
// offscreen image. Run on the offscreen platform at 96 DPI with the program's font.

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

#include "OffscreenUi.h"
#include "controls/lists/DarkGrid.h"
#include "controls/lists/NewVScroll.h"
#include "widgets/TwipsGeometry.h"

namespace {

constexpr int kRows = 32767;
// The audio player's large layout: 12 row slots.
constexpr int kHeightTwips = 630 + 210 * 12;
constexpr int kWidthTwips = 8400;

std::unique_ptr<DarkGrid> makeGrid()
{
    auto grid = std::make_unique<DarkGrid>();
    controls::MoveTwips(grid.get(), 0, 0, kWidthTwips, kHeightTwips);
    grid->setCols(3);
    grid->setColWidth(0, 3000);
    grid->setColWidth(1, 4200);
    grid->setColWidth(2, 900);
    grid->setColAlignment(2, DarkGrid::AlignRight);
    grid->setBackColor(0x00B48C64);
    return grid;
}

void fill(DarkGrid& grid)
{
    for (int r = 1; r <= kRows; ++r) {
        grid.setRows(r);
        grid.setCellData(0, r, QStringLiteral("Artist %1 - A song title of some length").arg(r));
        grid.setCellData(
            1, r, QStringLiteral("/home/listener/Music/Some Artist/Some Album (Deluxe Edition)/%1 track.mp3").arg(r));
        grid.setCellData(2, r, QStringLiteral("%1:%2").arg(r % 9 + 1).arg(r % 60, 2, 10, QLatin1Char('0')));
    }
}

void FillDarkGrid(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = makeGrid();
        state.ResumeTiming();
        fill(*grid);
        benchmark::DoNotOptimize(grid->Rows());
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(FillDarkGrid)->Unit(benchmark::kMillisecond)->Iterations(5);

// One iteration is one page down and the paint of the page into an image.
void PageDownAndPaint(benchmark::State& state)
{
    auto grid = makeGrid();
    fill(*grid);
    grid->setRow(1);
    QImage image(grid->size(), QImage::Format_ARGB32_Premultiplied);
    int pages = 0;
    for (auto _ : state) {
        if (grid->VScroll()->Value() >= grid->VScroll()->Max()) {
            state.PauseTiming();
            grid->VScroll()->setValue(0);
            state.ResumeTiming();
        }
        grid->PageDown();
        grid->render(&image);
        ++pages;
    }
    state.counters["pages"] = pages;
    state.counters["rows_per_page"] = grid->PageRows();
}
BENCHMARK(PageDownAndPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    bench::PrepareOffscreenUi();
    QApplication app(argc, argv);
    bench::RunWithProgramFont(argc, argv);
    benchmark::Shutdown();
    return 0;
}
