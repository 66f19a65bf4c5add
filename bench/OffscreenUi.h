#pragma once

// The benchmarks of the drawn controls run as the tests do: offscreen at 96 DPI with the
// program's UI font, so that text widths, and with them the layouts in twips, are the same.

#include <QApplication>

#include <benchmark/benchmark.h>

#include "platform/ui/UiFont.h"

namespace bench {

// Before the QApplication is made.
inline void PrepareOffscreenUi()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
}

// Settings and data file in `folder` (the caller's temporary folder), and no session bus.
inline void UsePrivateFolders(const QString& folder)
{
    qputenv("ORVALEN_CONFIG_DIR", (folder + QStringLiteral("/config")).toUtf8());
    qputenv("ORVALEN_DATA_DIR", (folder + QStringLiteral("/data")).toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

// After: sets the font and runs every benchmark asked for on the command line.
inline void RunWithProgramFont(int& argc, char** argv)
{
    QApplication::setFont(platform::ui::UiFont());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
}

} // namespace bench
