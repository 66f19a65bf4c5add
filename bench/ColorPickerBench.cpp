// The colour picker: its load (hue bar, first square, controls) and a hue change's redraw of the
// square, each against a plain loop filling a QImage of the square's size pixel by pixel by the
// closed formula, in the same run. Offscreen at 96 DPI.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "OffscreenUi.h"
#include "options/colorselect/ColorSelect.h"
#include "platform/ui/Units.h"
#include "services/CommonRoutines.h"

namespace {

// Each benchmark stores its mean milliseconds per iteration in one of these variables, and main
// reads them once the run is over to print the picker's times as multiples of the plain fill's.
// The library may call a benchmark function several times while it settles the iteration count, so
// the last call's mean stands.
double loadMs = 0;
double redrawMs = 0;
double plainMs = 0;

void BM_PickerLoad(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ColorSelect* picker = ColorSelect::Load();
        total += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(picker);
        state.PauseTiming();
        CommonRoutines::ExitInProgress = true;
        picker->close();
        // No event loop runs between iterations, so deferred deletions have to be delivered by
        // hand, here outside the timed span.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CommonRoutines::ExitInProgress = false;
        state.ResumeTiming();
    }
    loadMs = total / static_cast<double>(state.iterations());
}

void BM_PickerHueChange(benchmark::State& state)
{
    ColorSelect* picker = ColorSelect::Load();
    picker->show();
    // Handles the events the first show has queued, so that they do not fall into the first timed
    // change.
    QCoreApplication::processEvents();
    int row = 0;
    double total = 0;
    for (auto _ : state) {
        row = (row + 37) % picker->HueBarImage().height();
        QElapsedTimer timer;
        timer.start();
        picker->ColorMap_MouseDown();
        picker->ColorMap_MouseUp(row);
        total += static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    redrawMs = total / static_cast<double>(state.iterations());
    picker->hide();
}

void BM_PlainSquareFill(benchmark::State& state)
{
    const int side = platform::ui::TwipsToPixels(ColorSelect::kSquareTwips);
    int hueRow = 0;
    double total = 0;
    for (auto _ : state) {
        // 37 and 255 share no factor, so all values from 0 to 254 come up before one repeats: 37,
        // 74, ... 222, 4.
        hueRow = (hueRow + 37) % 255;
        const int parts[3] = {255, hueRow, 0};
        QElapsedTimer timer;
        timer.start();
        QImage image(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y) {
            const double down = 1.0 - double(y) / (side - 1);
            for (int x = 0; x < side; ++x) {
                int c[3];
                // With side 101, x = y = 50 and a part of 59: 255 - 50 * 196 / 100 = 157, halved
                // to 78.5, which the default rounding takes to the even 78.
                for (int k = 0; k < 3; ++k)
                    c[k] = int(std::nearbyint((255.0 - x * (255.0 - parts[k]) / (side - 1)) * down));
                image.setPixel(x, y, qRgb(c[0], c[1], c[2]));
            }
        }
        total += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(image.constBits());
    }
    plainMs = total / static_cast<double>(state.iterations());
}

BENCHMARK(BM_PickerLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PickerHueChange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PlainSquareFill)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform plugin while being
    // constructed.
    bench::PrepareOffscreenUi();
    QApplication app(argc, argv);
    bench::RunWithProgramFont(argc, argv);
    // Stays 0 when a filter leaves the plain fill out, and the ratios would then divide by zero.
    if (plainMs > 0)
        std::printf("picker load %.2f ms (%.2f times), hue change redraw %.2f ms (%.2f times), plain square fill "
                    "%.2f ms\n",
            loadMs, loadMs / plainMs, redrawMs, redrawMs / plainMs, plainMs);
    benchmark::Shutdown();
    return 0;
}
