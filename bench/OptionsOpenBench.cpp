// The options window opened as the options hotkey opens it: loaded from the settings, shown,
// its first page laid out and painted into an image, against a dialog with a QTabWidget holding
// as many stock widgets over five pages, built, shown and painted the same way, in the same run.
// Offscreen at 96 DPI with the program's font, on fresh settings in a temporary folder.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>

#include "OffscreenUi.h"
#include "options/OptionsEntry.h"
#include "platform/registry/RegistryStore.h"
#include "services/Settings.h"

namespace {

double optionsMs = 0;
double tabDialogMs = 0;
int widgetCount = 0;

void BM_OptionsEntryOpen(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        OptionsEntry* window = OptionsEntry::instance();
        window->CloseOnSave = false;
        window->show();
        QCoreApplication::processEvents();
        window->Form_Activate();
        QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
        window->render(&image);
        total += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        widgetCount = int(window->findChildren<QWidget*>().size());
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    optionsMs = total / static_cast<double>(state.iterations());
}

void BM_TabDialogOpen(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto* dialog = new QDialog;
        auto* tabs = new QTabWidget(dialog);
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(tabs);
        const int perPage = widgetCount / 5 + 1;
        for (int page = 0; page < 5; ++page) {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            for (int i = 0; i < perPage; ++i)
                column->addWidget(new QCheckBox(QStringLiteral("Option %1 of page %2").arg(i).arg(page)));
            tabs->addTab(content, QStringLiteral("Page %1").arg(page));
        }
        dialog->resize(442, 420);
        dialog->show();
        QCoreApplication::processEvents();
        QImage image(dialog->size(), QImage::Format_ARGB32_Premultiplied);
        dialog->render(&image);
        total += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        delete dialog;
        state.ResumeTiming();
    }
    tabDialogMs = total / static_cast<double>(state.iterations());
}

// The options window first: the baseline is built with its number of widgets.
BENCHMARK(BM_OptionsEntryOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TabDialogOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("ORVALEN_CONFIG_DIR", config.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("XDG_DATA_HOME", config.path().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    bench::PrepareOffscreenUi();
    QApplication app(argc, argv);
    platform::RegistryStore::resetInstance();
    // Without a pending first save the window closes without its question.
    Settings::Write(Settings::OptionsSaved, QStringLiteral("Yes"));
    bench::RunWithProgramFont(argc, argv);
    if (optionsMs > 0 && tabDialogMs > 0)
        std::printf("options window %.2f ms, tab dialog with %d stock widgets %.2f ms: %.2f times the tab dialog\n",
            optionsMs, widgetCount, tabDialogMs, optionsMs / tabDialogMs);
    benchmark::Shutdown();
    return 0;
}
