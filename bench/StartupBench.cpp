// Start-up time: from exec to the tray icon shown (each program's own line on a pipe), median
// of 10 interleaved runs, for the program and for a bare Qt program that shows a tray icon,
// under a private display with a tray host, with a data file of 1,000 playlists.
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

// Both programs are timed the same way: from exec to the line each writes once the icon is
// shown (the program's start trace, the bare program's "shown"), read from a pipe. Asking the
// program's report instead would start a second copy for every look and count its start too.
double timeUntilLine(QProcess& p, const QString& binary, const QProcessEnvironment& environment,
    QProcess::ProcessChannel channel, const QByteArray& line)
{
    p.setProcessEnvironment(environment);
    p.setReadChannel(channel);
    QElapsedTimer timer;
    timer.start();
    p.start(binary, {});
    QByteArray seen;
    while (timer.elapsed() < 20000) {
        if (p.canReadLine()) {
            seen = p.readLine();
            if (seen.contains(line))
                break;
            continue;
        }
        p.waitForReadyRead(1);
    }
    return timer.nsecsElapsed() / 1e6;
}

double timeProgram(const e2e::X11Session& session)
{
    QProcessEnvironment environment = session.environment();
    environment.insert(QStringLiteral("ORVALEN_START_TRACE"), QStringLiteral("1"));
    QProcess p;
    const double ms = timeUntilLine(
        p, QStringLiteral(ORVALEN_BINARY), environment, QProcess::StandardError, QByteArrayLiteral("tray icon added"));
    // The icon really is in the tray (and the pipe said so in time).
    const bool shown = session.inspect(5000).contains(QStringLiteral("TrayIcon\tshown=1"));
    p.terminate();
    p.waitForFinished(5000);
    return shown ? ms : -1;
}

double timeBare(const e2e::X11Session& session)
{
    QProcess p;
    const double ms = timeUntilLine(p, QStringLiteral(BARE_TRAY_BINARY), session.environment(),
        QProcess::StandardOutput, QByteArrayLiteral("shown"));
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
        const double ms = timeProgram(session);
        if (ms < 0) {
            std::fprintf(stderr, "the program's icon was not shown\n");
            return 1;
        }
        program.push_back(ms);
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
