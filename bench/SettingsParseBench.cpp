// Reading a 50 MB settings file (LargeSettingsFile.h), against `wc -l` of the same file in the
// same run (both from the page cache, median of 5); then the time of one write to it (a line of
// the journal beside it, synced), against dd copying and syncing the whole file and dd writing and
// syncing a line; then the time a store that holds the file takes to see another's change.
//
//   bench_settings_parse [megabytes]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "LargeSettingsFile.h"
#include "Median.h"
#include "platform/registry/RegistryStore.h"

namespace {

constexpr int kRuns = 5;

using bench::median;

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 50;
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/user.reg");
    {
        QFile f(file);
        const QByteArray data = benchsettings::makeFile(megabytes * 1024 * 1024);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    const double mb = double(QFile(file).size()) / (1024.0 * 1024.0);

    std::vector<double> wcMs;
    std::vector<double> parseMs;
    QByteArray lines;
    int keys = 0;
    for (int run = 0; run < kRuns; ++run) {
        QProcess wc;
        QElapsedTimer t;
        t.start();
        wc.start(QStringLiteral("wc"), {QStringLiteral("-l"), file});
        wc.waitForFinished(-1);
        wcMs.push_back(t.nsecsElapsed() / 1e6);
        lines = wc.readAllStandardOutput().split(' ').value(0);

        platform::RegistryStore store(dir.path());
        t.restart();
        const bool found = store.keyExists(platform::Hive::CurrentUser, QStringLiteral("Software\\Kestrune\\Orvalen"));
        parseMs.push_back(t.nsecsElapsed() / 1e6);
        keys = store.subKeys(platform::Hive::CurrentUser, QStringLiteral("Software\\Kestrune\\Orvalen\\Playlists"))
                   .size();
        if (!found || store.parseCount() != 1) {
            std::fprintf(stderr, "the file was not read as expected\n");
            return 1;
        }
    }
    // What a second start does besides reading: one setting written, as a line of the journal.
    // A store that read the file (the running copy) then takes it from the journal alone.
    const QString key = QStringLiteral("Software\\Kestrune\\Orvalen\\Settings");
    // The file has no such key yet: made first (the file written whole), as an earlier run would.
    platform::RegistryStore(dir.path()).createKey(platform::Hive::CurrentUser, key);
    platform::RegistryStore holder(dir.path());
    holder.keyExists(platform::Hive::CurrentUser, key);
    double writeMs = 0;
    double takeMs = 0;
    {
        platform::RegistryStore store(dir.path());
        store.createKey(platform::Hive::CurrentUser, key);
        QElapsedTimer t;
        t.start();
        store.setValue(platform::Hive::CurrentUser, key, QStringLiteral("CommandLine1"),
            platform::RegistryValue::fromString(QStringLiteral("/home/user/Music/a.mp3")));
        writeMs = t.nsecsElapsed() / 1e6;
        t.restart();
        const auto taken = holder.value(platform::Hive::CurrentUser, key, QStringLiteral("CommandLine1"));
        takeMs = t.nsecsElapsed() / 1e6;
        if (!taken || taken->text != QStringLiteral("/home/user/Music/a.mp3") || holder.parseCount() != 1) {
            std::fprintf(stderr, "the change was not taken as expected (%s, %d parses)\n",
                taken ? qPrintable(taken->text) : "none", holder.parseCount());
            return 1;
        }
    }
    // The least a write of the whole file can cost: the same bytes copied and synced by dd.
    double copyMs = 0;
    {
        QProcess dd;
        QElapsedTimer t;
        t.start();
        dd.start(QStringLiteral("dd"),
            {QStringLiteral("if=") + file, QStringLiteral("of=") + file + QStringLiteral(".copy"),
                QStringLiteral("bs=1M"), QStringLiteral("conv=fdatasync"), QStringLiteral("status=none")});
        dd.waitForFinished(-1);
        copyMs = t.nsecsElapsed() / 1e6;
    }
    // The least any durable write costs: a line written and synced by dd.
    double lineMs = 0;
    {
        QProcess dd;
        QElapsedTimer t;
        t.start();
        dd.start(QStringLiteral("dd"),
            {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + file + QStringLiteral(".line"),
                QStringLiteral("bs=100"), QStringLiteral("count=1"), QStringLiteral("conv=fdatasync"),
                QStringLiteral("status=none")});
        dd.waitForFinished(-1);
        lineMs = t.nsecsElapsed() / 1e6;
    }
    const double wc = median(wcMs);
    const double parse = median(parseMs);
    std::printf("settings file: %.1f MB, %s lines, %d keys\n", mb, lines.constData(), keys);
    std::printf("wc -l:  %8.1f ms\n", wc);
    std::printf("parse:  %8.1f ms  (%.0f MB/s)\n", parse, mb / (parse / 1000.0));
    std::printf("ratio:  %8.2f x wc -l  (target <= 5)\n", parse / wc);
    std::printf(
        "one setting written by a store that did not read the file: %.1f ms (a journal line, synced)\n", writeMs);
    std::printf("the whole file copied by dd conv=fdatasync: %.1f ms, ratio %.3f\n", copyMs, writeMs / copyMs);
    std::printf("a 100-byte line written by dd conv=fdatasync: %.1f ms, ratio %.2f\n", lineMs, writeMs / lineMs);
    std::printf("the change taken by a store that holds the file: %.2f ms (against the parse above: %.4f)\n", takeMs,
        takeMs / parse);
    return 0;
}
