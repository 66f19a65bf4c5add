// The end: from SIGTERM to the process gone (reaped), for the program idle in the tray, a bare Qt
// program with a tray icon (BareTray.cpp, which SIGTERM ends at once: the least any process takes)
// and, where it is installed, the peer player `audacious` idle with its window shown, each in turn
// on the same private display with a tray host, median of 10 runs (ORVALEN_BENCH_RUNS for more).
// The machine's load is printed before and after, as the times grow with it.
//
//   bench_exit   (ORVALEN_TEST_BINARY times another build of the program; ORVALEN_BENCH_BEFORE
//                 names one more, timed in the same turns and printed beside it)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

#include "TrayBench.h"
#include "X11Session.h"

namespace {

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

// Waits until the process has used no processor time for a second: its start is over.
bool waitUntilIdle(qint64 pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    double last = e2e::cpuSeconds(pid);
    int quiet = 0;
    while (timer.elapsed() < timeoutMs) {
        QThread::msleep(250);
        const double now = e2e::cpuSeconds(pid);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
        if (quiet >= 4)
            return true;
    }
    return false;
}

// Whether the display shows a window of the process.
bool windowShown(const e2e::X11Session& session, qint64 pid)
{
    QProcess search;
    search.setProcessEnvironment(session.environment());
    search.start(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
    return search.waitForFinished(5000) && !search.readAllStandardOutput().trimmed().isEmpty();
}

struct Player {
    QString name;
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    // The peer's complaints about the test display's missing sound card and session bus go.
    bool quiet = false;
    // Ready to be ended: started and shown.
    std::function<bool(QProcess&)> ready;
};

// ms from SIGTERM to the process reaped; -1 when it did not start or end.
double timeEnd(const Player& player)
{
    QProcess p;
    p.setProcessEnvironment(player.environment);
    if (player.quiet)
        p.setStandardErrorFile(QProcess::nullDevice());
    else
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(player.program, player.arguments);
    if (!p.waitForStarted(10000) || !player.ready(p) || !waitUntilIdle(p.processId(), 30000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    e2e::X11Session session;
    if (!bench::prepareTraySession(session))
        return 1;
    const int runs = std::max(10, qEnvironmentVariableIntValue("ORVALEN_BENCH_RUNS"));

    std::vector<Player> players;
    players.push_back({QStringLiteral("orvalen"), e2e::X11Session::binary(), {}, session.environment(), false,
        [&session](QProcess&) { return session.waitForReport(&e2e::X11Session::trayShown, 30000); }});
    players.push_back({QStringLiteral("bare Qt tray"), QStringLiteral(BARE_TRAY_BINARY), {}, session.environment(),
        false, [](QProcess& p) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 30000) {
                if (p.canReadLine() && p.readLine().startsWith("shown"))
                    return true;
                p.waitForReadyRead(100);
            }
            return false;
        }});
    // Another build of the program, timed in the same turns (a change's before and after).
    if (const QString before = qEnvironmentVariable("ORVALEN_BENCH_BEFORE"); !before.isEmpty()) {
        Player other = players.front();
        other.name = QStringLiteral("before");
        other.program = before;
        players.push_back(other);
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("audacious")).isEmpty()) {
        // Its own home in the session's folder, made on its first start and kept for the rest.
        QProcessEnvironment environment = session.environment();
        const QString home = session.root() + QStringLiteral("/audacious-home");
        QDir().mkpath(home);
        environment.insert(QStringLiteral("HOME"), home);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.remove(QLatin1String(name));
        players.push_back(
            {QStringLiteral("audacious"), QStringLiteral("audacious"), {}, environment, true, [&session](QProcess& p) {
                 QElapsedTimer t;
                 t.start();
                 while (t.elapsed() < 30000) {
                     if (windowShown(session, p.processId()))
                         return true;
                     QThread::msleep(100);
                 }
                 return false;
             }});
    } else {
        std::printf("audacious is not installed: its column is left out\n");
    }

    const QByteArray loadBefore = loadAverage();
    for (const Player& player : players)
        timeEnd(player); // warms the caches, and makes the peer's home
    std::vector<std::vector<double>> ends(players.size());
    // The players take turns, so that a busy moment of the machine falls on all of them alike.
    for (int i = 0; i < runs; ++i) {
        for (size_t k = 0; k < players.size(); ++k) {
            const double ms = timeEnd(players[k]);
            if (ms >= 0)
                ends[k].push_back(ms);
        }
    }
    std::printf("SIGTERM to the process gone, idle after its start, median of %d (load before: %s; after: %s)\n", runs,
        loadBefore.constData(), loadAverage().constData());
    for (size_t k = 0; k < players.size(); ++k) {
        const auto [low, high] = std::minmax_element(ends[k].begin(), ends[k].end());
        std::printf("  %-14s %8.1f ms  (%zu runs, %.1f to %.1f)\n", qPrintable(players[k].name), bench::median(ends[k]),
            ends[k].size(), ends[k].empty() ? 0.0 : *low, ends[k].empty() ? 0.0 : *high);
    }
    if (players.back().name == QLatin1String("audacious") && !ends.back().empty())
        std::printf("orvalen / audacious: %.2f\n", bench::median(ends.front()) / bench::median(ends.back()));
    return 0;
}
