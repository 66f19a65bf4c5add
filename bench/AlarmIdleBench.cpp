// The cost of an armed alarm clock: the program idle in the tray with the alarm on and its
// window hidden, beside the same program with the alarm off, both under private displays with a
// tray host, side by side for ORVALEN_IDLE_SECONDS (30 unless set). Prints the CPU time and the
// context switches a second of both, their ratio and difference.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <memory>

#include "TrayBench.h"

namespace {

void stop(QProcess* p)
{
    p->terminate();
    if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(2000);
    }
}

double ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

// CPU time of all the process's threads in seconds, from the scheduler's own count in
// nanoseconds: the tick count of /proc/<pid>/stat (10 ms a tick) is too coarse for an idle
// program over half a minute.
double cpuSeconds(qint64 pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // [0] the alarm armed, [1] the alarm off.
    std::unique_ptr<e2e::X11Session> sessions[2]
        = {std::make_unique<e2e::X11Session>(), std::make_unique<e2e::X11Session>()};
    for (auto& session : sessions) {
        if (!bench::prepareTraySession(*session))
            return 1;
    }
    // Armed for a time half a day away: the alarm only checks, it never rings here.
    const QTime far = QTime::currentTime().addSecs(12 * 3600);
    sessions[0]->setSetting(QStringLiteral("AlarmStatus"), QStringLiteral("On"));
    sessions[0]->setSetting(QStringLiteral("AlarmTime"), far.toString(QStringLiteral("HH:mm:00")));
    sessions[1]->setSetting(QStringLiteral("AlarmStatus"), QStringLiteral("Off"));
    bool ok = false;
    int seconds = qEnvironmentVariableIntValue("ORVALEN_IDLE_SECONDS", &ok);
    if (!ok || seconds < 5)
        seconds = 30;

    QProcess* programs[2] = {sessions[0]->start(), sessions[1]->start()};
    for (auto& session : sessions) {
        if (!session->waitForReport(&e2e::X11Session::trayShown, 30000)) {
            std::fprintf(stderr, "a program did not reach the tray\n");
            return 1;
        }
    }
    // The start-up and the first activation are over; the report requests' connections closed.
    QThread::sleep(5);
    bench::Usage before[2] = {bench::usage(programs[0]->processId()), bench::usage(programs[1]->processId())};
    const qint64 voluntaryBefore[2] = {e2e::contextSwitches(programs[0]->processId()).voluntary,
        e2e::contextSwitches(programs[1]->processId()).voluntary};
    const double cpuBefore[2] = {cpuSeconds(programs[0]->processId()), cpuSeconds(programs[1]->processId())};
    QElapsedTimer timer;
    timer.start();
    QThread::sleep(unsigned(seconds));
    const double s = timer.nsecsElapsed() / 1e9;
    double cpu[2], rate[2], wakeUps[2];
    for (int k = 0; k < 2; ++k) {
        wakeUps[k] = (e2e::contextSwitches(programs[k]->processId()).voluntary - voluntaryBefore[k]) / s;
        const bench::Usage after = bench::usage(programs[k]->processId());
        cpu[k] = 100 * (cpuSeconds(programs[k]->processId()) - cpuBefore[k]) / s;
        rate[k] = (after.switches - before[k].switches) / s;
    }
    std::printf("idle in the tray over %.0f s, CPU from the scheduler (%% of a core): alarm armed %.3f, alarm off "
                "%.3f, ratio %.2f\n",
        s, cpu[0], cpu[1], ratio(cpu[0], cpu[1]));
    std::printf("idle in the tray over %.0f s, context switches a second (all threads): alarm armed %.2f, "
                "alarm off %.2f, ratio %.2f, difference %.2f\n",
        s, rate[0], rate[1], ratio(rate[0], rate[1]), rate[0] - rate[1]);
    std::printf("idle in the tray over %.0f s, wake-ups a second (voluntary switches): alarm armed %.2f, "
                "alarm off %.2f, difference %.2f\n",
        s, wakeUps[0], wakeUps[1], wakeUps[0] - wakeUps[1]);
    for (QProcess* p : programs)
        stop(p);
    return 0;
}
