// Start-up time: from exec to the tray icon shown, median of 10 runs, for the program and for
// a bare Qt program that shows a tray icon, under a private display with a tray host, with a
// data file of 1,000 playlists.
//
//   bench_startup [settings megabytes]   (a settings file grown to that size, see LargeSettingsFile.h)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "LargeSettingsFile.h"
#include "TrayBench.h"
#include "X11Session.h"

namespace {

double timeProgram(e2e::X11Session& session)
{
    QElapsedTimer timer;
    timer.start();
    QProcess* p = session.start();
    while (timer.elapsed() < 20000) {
        if (session.inspect(500).contains(QStringLiteral("TrayIcon\tshown=1")))
            break;
        QThread::usleep(2000);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    p->terminate();
    p->waitForFinished(5000);
    return ms;
}

double timeBare(const e2e::X11Session& session)
{
    QProcess p;
    p.setProcessEnvironment(session.environment());
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral(BARE_TRAY_BINARY), {});
    while (!p.canReadLine() && timer.elapsed() < 20000)
        p.waitForReadyRead(1);
    const double ms = timer.nsecsElapsed() / 1e6;
    p.terminate();
    p.waitForFinished(5000);
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    e2e::X11Session session;
    if (!bench::prepareTraySession(session))
        return 1;
    const qint64 settingsMegabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 0;
    if (settingsMegabytes > 0) {
        QFile settings(session.configDir() + QStringLiteral("/user.reg"));
        if (!settings.open(QIODevice::Append)
            || settings.write(benchsettings::keysOfSize(settingsMegabytes * 1024 * 1024)) < 0) {
            std::fprintf(stderr, "could not grow the settings file\n");
            return 1;
        }
    }

    std::vector<double> program, bare;
    timeProgram(session); // warm the caches once
    timeBare(session);
    for (int i = 0; i < 10; ++i) {
        program.push_back(timeProgram(session));
        bare.push_back(timeBare(session));
    }
    if (settingsMegabytes > 0)
        std::printf("settings file of %lld MB\n", settingsMegabytes);
    const double a = bench::median(program);
    const double b = bench::median(bare);
    std::printf("start-up to tray icon, median of 10: orvalen %.1f ms, bare Qt tray program %.1f ms, "
                "difference %.1f ms, ratio %.2f\n",
        a, b, a - b, a / b);
    return 0;
}
