// Whether the size of the settings file decides the start: from exec to the tray icon (the
// program's start trace on its pipe), with the session's small settings file and with the same
// settings grown to 50 MB (LargeSettingsFile.h) in a folder of their own, taking turns in one
// run under one private display with a tray host; medians of 10 (ORVALEN_BENCH_RUNS for more)
// and their ratio, which the program keeps within 2. Each start command line names a song that
// does not exist, so the start writes the settings file as a real second start's hand-over
// does (the command line saved, then cleared).
//
//   bench_settings_start [settings megabytes]   (50 unless given)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "LargeSettingsFile.h"
#include "TrayBench.h"
#include "X11Session.h"

namespace {

// Milliseconds from exec to the icon, or -1 when it did not come within 60 s.
double timeStart(const e2e::X11Session& session, const QString& configFolder)
{
    QProcessEnvironment environment = session.environment();
    environment.insert(QStringLiteral("ORVALEN_CONFIG_DIR"), configFolder);
    environment.insert(QStringLiteral("ORVALEN_START_TRACE"), QStringLiteral("1"));
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setReadChannel(QProcess::StandardError);
    QElapsedTimer timer;
    timer.start();
    p.start(e2e::X11Session::binary(), {session.root() + QStringLiteral("/no-such-song.mp3")});
    double icon = -1;
    while (icon < 0 && timer.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
        if (!p.canReadLine()) {
            p.waitForReadyRead(5);
            continue;
        }
        if (p.readLine().contains("tray icon added"))
            icon = timer.nsecsElapsed() / 1e6;
    }
    p.terminate();
    p.waitForFinished(30000);
    return icon;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    e2e::X11Session session;
    if (!bench::prepareTraySession(session))
        return 1;
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 50;
    QTemporaryDir large;
    const QString largeFolder = large.path();
    for (const QString& name : QDir(session.configDir()).entryList(QDir::Files | QDir::Hidden)) {
        if (!QFile::copy(session.configDir() + QLatin1Char('/') + name, largeFolder + QLatin1Char('/') + name)) {
            std::fprintf(stderr, "could not copy the settings\n");
            return 1;
        }
    }
    if (!benchsettings::growSettingsFile(largeFolder + QStringLiteral("/user.reg"), megabytes)) {
        std::fprintf(stderr, "could not grow the settings file\n");
        return 1;
    }

    const int runs = std::max(10, qEnvironmentVariableIntValue("ORVALEN_BENCH_RUNS"));
    timeStart(session, session.configDir()); // warm the caches once
    timeStart(session, largeFolder);
    std::vector<double> small, big;
    for (int i = 0; i < runs; ++i) {
        // Taking turns, and each first in every other round: a busy moment falls on both alike.
        for (const bool largeFirst : {i % 2 == 1, i % 2 == 0}) {
            const double ms = timeStart(session, largeFirst ? largeFolder : session.configDir());
            if (ms < 0) {
                std::fprintf(
                    stderr, "the icon did not show with the %s settings file\n", largeFirst ? "large" : "small");
                return 1;
            }
            (largeFirst ? big : small).push_back(ms);
        }
    }
    const double a = bench::median(small);
    const double b = bench::median(big);
    std::printf("start-up to the tray icon, median of %d: small settings file (%lld bytes) %.1f ms, "
                "settings file of %lld MB %.1f ms, ratio %.2f (target: at most 2)\n",
        runs, qlonglong(QFileInfo(session.configDir() + QStringLiteral("/user.reg")).size()), a, megabytes, b, b / a);
    return 0;
}
