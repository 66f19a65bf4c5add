// Settings reads and writes on a settings file of 200 values.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "platform/registry/RegistryStore.h"
#include "services/RegistryModule.h"

namespace {

// Times a lookup and a save through RegistryModule, each on a store that a Fixture points at its
// own temporary folder and fills before the timed loop.
struct Fixture {
    QTemporaryDir dir;
    Fixture()
    {
        // Must come before the saves, which would otherwise go to the store in use until then.
        platform::RegistryStore::resetInstance(dir.path());
        for (int i = 0; i < 200; ++i)
            RegistryModule::SaveRegistrySetting("Orvalen", "Settings", QStringLiteral("Setting%1").arg(i),
                QStringLiteral("value number %1").arg(i), false);
    }
};

void GetRegistrySettingUnchangedFile(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        // Setting123 is one of the stored names, 0 to 199, so this times a hit.
        benchmark::DoNotOptimize(
            RegistryModule::GetRegistrySetting("Orvalen", "Settings", "Setting123", "dflt", false));
    }
}
BENCHMARK(GetRegistrySettingUnchangedFile)->Unit(benchmark::kMicrosecond);

void SaveRegistrySettingNewValue(benchmark::State& state)
{
    Fixture f;
    int n = 0;
    // Counting up from 1 makes each text differ from the one saved before it.
    for (auto _ : state)
        RegistryModule::SaveRegistrySetting("Orvalen", "Settings", "Setting42", QString::number(++n), false);
}
BENCHMARK(SaveRegistrySettingNewValue)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
