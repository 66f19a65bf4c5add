// Memory and idle cost of the program in the tray beside a bare Qt program that shows a tray
// icon, under a private display with a tray host, with a data file of 1,000 playlists.
//
// Memory: RSS and PSS 3 s after exec, median of 10 interleaved starts of each, and the shared
// libraries each maps. Idle: both run side by side; over ORVALEN_IDLE_SECONDS (60 unless set)
// in 10 equal windows, the CPU time and the context switches of all their threads.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ProcessCounters.h"
#include "TrayBench.h"
#include "X11Session.h"

namespace {

using bench::Usage;
using bench::usage;

// Used twice: as the number of starts of each program for memory, and as the number of windows the
// idle time is cut into.
constexpr int kRuns = 10;
constexpr int kMemoryAfterMs = 3000;

// A zero denominator gives 0, so a failed reading prints as 0.00.
double ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

// A field of /proc/<pid>/smaps_rollup in KiB.
double rollupKiB(qint64 pid, const QByteArray& field)
{
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The colon is part of the match, so that Pss does not also match Pss_Anon. From "Rss:   51200
    // kB" the name is cut off, the rest trimmed, and the first word read as 51200.
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// A library is mapped in several pieces, one line each; the set folds them into one path. The text
// before the first slash, such as addresses and permissions, is dropped. An unreadable file gives
// an empty set.
QSet<QString> sharedLibraries(qint64 pid)
{
    QSet<QString> libs;
    QFile f(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return libs;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            libs.insert(QString::fromLocal8Bit(line.mid(slash)));
    }
    return libs;
}

// Runs the bare program in the session's environment, so both programs meet the same display and
// tray host. The caller owns the returned process and deletes it after stopping it.
QProcess* startBare(const e2e::X11Session& session)
{
    auto* p = new QProcess;
    p->setProcessEnvironment(session.environment());
    p->start(QStringLiteral(BARE_TRAY_BINARY), {});
    p->waitForStarted(5000);
    return p;
}

// Asks the process to end and kills it if it is still there after 5 s. The QProcess object itself
// stays alive.
void stop(QProcess* p)
{
    p->terminate();
    if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(2000);
    }
}

// Both sizes are in MiB, the libraries are full paths.
struct Memory {
    double rss = 0;
    double pss = 0;
    QSet<QString> libs;
};

// The process must still be running after the wait, since everything is read from its /proc
// entries. These count in KiB, so 51200 becomes 50 MiB.
Memory memoryAfterStart(QProcess* p)
{
    QThread::msleep(kMemoryAfterMs);
    Memory m;
    m.rss = rollupKiB(p->processId(), "Rss") / 1024;
    m.pss = rollupKiB(p->processId(), "Pss") / 1024;
    m.libs = sharedLibraries(p->processId());
    return m;
}

void measureMemory(e2e::X11Session& session)
{
    // In all the pairs below, index 0 is the program and index 1 the bare one.
    std::vector<double> rss[2], pss[2];
    Memory last[2];
    for (int i = 0; i < kRuns; ++i) {
        // The starts alternate, so a slow drift of the machine touches both alike. Each is stopped
        // before the other starts: PSS divides a shared page among the processes mapping it, so
        // running together would lower both figures.
        QProcess* program = session.start();
        last[0] = memoryAfterStart(program);
        stop(program);
        QProcess* bare = startBare(session);
        last[1] = memoryAfterStart(bare);
        stop(bare);
        delete bare;
        for (int k = 0; k < 2; ++k) {
            rss[k].push_back(last[k].rss);
            pss[k].push_back(last[k].pss);
        }
    }
    std::printf("RSS 3 s after exec, median of %d: orvalen %.1f MiB, bare Qt tray program %.1f MiB, "
                "difference %.1f MiB, ratio %.2f\n",
        kRuns, bench::median(rss[0]), bench::median(rss[1]), bench::median(rss[0]) - bench::median(rss[1]),
        ratio(bench::median(rss[0]), bench::median(rss[1])));
    std::printf("PSS 3 s after exec, median of %d: orvalen %.1f MiB, bare Qt tray program %.1f MiB, "
                "difference %.1f MiB, ratio %.2f\n",
        kRuns, bench::median(pss[0]), bench::median(pss[1]), bench::median(pss[0]) - bench::median(pss[1]),
        ratio(bench::median(pss[0]), bench::median(pss[1])));
    // The libraries come from the last round only. A set has no order, so the list is sorted to
    // make two runs comparable.
    QStringList extra = (last[0].libs - last[1].libs).values();
    extra.sort();
    std::printf("shared libraries mapped: orvalen %lld, bare %lld; only in orvalen:\n", qlonglong(last[0].libs.size()),
        qlonglong(last[1].libs.size()));
    for (const QString& lib : extra)
        std::printf("  %s\n", qPrintable(lib));
}

void measureIdle(e2e::X11Session& session, int seconds)
{
    QProcess* program = session.start();
    QProcess* bare = startBare(session);
    // Both settle: the start-up and the first activation are over.
    QThread::sleep(5);
    // With the default 60 s, each of the 10 windows lasts 6000 ms.
    const int windowMs = seconds * 1000 / kRuns;
    std::vector<double> cpu[2], rate[2];
    // The counters only grow, so every figure is a difference. The first readings stay for the
    // whole span, while the others move on with each window.
    Usage first[2] = {usage(program->processId()), usage(bare->processId())};
    Usage before[2] = {first[0], first[1]};
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer window;
        window.start();
        QThread::msleep(windowMs);
        // The sleep may overrun, so the rates use the time that really passed. For example, 0.03 s
        // of processor time in a 6 s window is 0.5 % of a core.
        const double s = window.nsecsElapsed() / 1e9;
        for (int k = 0; k < 2; ++k) {
            const Usage now = usage(k == 0 ? program->processId() : bare->processId());
            cpu[k].push_back(100 * (now.cpuSeconds - before[k].cpuSeconds) / s);
            rate[k].push_back((now.switches - before[k].switches) / s);
            before[k] = now;
        }
    }
    const double s = total.nsecsElapsed() / 1e9;
    double totalCpu[2], totalRate[2];
    // After the loop, before holds the last readings. These totals include rare bursts that the
    // medians of the windows would hide.
    for (int k = 0; k < 2; ++k) {
        totalCpu[k] = 100 * (before[k].cpuSeconds - first[k].cpuSeconds) / s;
        totalRate[k] = (before[k].switches - first[k].switches) / s;
    }
    std::printf("idle in the tray over %.0f s, CPU (%% of a core): orvalen %.3f, bare Qt tray program %.3f "
                "(medians of %d windows: %.3f, %.3f)\n",
        s, totalCpu[0], totalCpu[1], kRuns, bench::median(cpu[0]), bench::median(cpu[1]));
    std::printf("idle in the tray over %.0f s, context switches per second (all threads): orvalen %.2f, "
                "bare Qt tray program %.2f, ratio %.2f (medians of %d windows: %.2f, %.2f)\n",
        s, totalRate[0], totalRate[1], ratio(totalRate[0], totalRate[1]), kRuns, bench::median(rate[0]),
        bench::median(rate[1]));
    stop(program);
    stop(bare);
    delete bare;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    e2e::X11Session session;
    if (!bench::prepareTraySession(session))
        return 1;
    bool ok = false;
    // An unset or unreadable value, or one below 10, falls back to 60, so a window is never
    // shorter than one second.
    int seconds = qEnvironmentVariableIntValue("ORVALEN_IDLE_SECONDS", &ok);
    if (!ok || seconds < kRuns)
        seconds = 60;
    // A second start is what is measured: the first fills the caches.
    stop(session.start());
    measureMemory(session);
    measureIdle(session, seconds);
    return 0;
}
