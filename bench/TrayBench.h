#pragma once

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "Median.h"
#include "ProcessCounters.h"
#include "X11Session.h"

// What the benchmarks of the program in the tray share: the same settings and data file for
// every one of them, and medians.
namespace bench {

// The machine's load average over the last minute, as /proc has it: the figures of a busy
// machine are stated with it.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').value(0)) : QString();
}

// A second start of a user with 1,000 playlists, splash and auto-start off; false (said on
// stderr) when the session cannot be had.
inline bool prepareTraySession(const e2e::X11Session& session)
{
    if (!session.ok()) {
        std::fprintf(stderr, "no Xvfb or trayer\n");
        return false;
    }
    session.setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
    session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    if (!session.createDatabase(1000)) {
        std::fprintf(stderr, "could not make the data file\n");
        return false;
    }
    return true;
}

// The benchmarks that play need the test command's sound server; false (said on stderr) without.
inline bool haveSoundServer()
{
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return true;
    std::fprintf(stderr, "no PULSE_SERVER: run under scripts/test.sh or with a sound server\n");
    return false;
}

// CPU time and context switches of a process so far.
struct Usage {
    double cpuSeconds = 0;
    qint64 switches = 0; // voluntary and not, all threads
};

inline Usage usage(qint64 pid)
{
    Usage u;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // Fields after the command name, which may hold blanks: utime and stime are 14 and 15.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            u.cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    const e2e::ContextSwitches switches = e2e::contextSwitches(pid);
    u.switches = switches.voluntary + switches.involuntary;
    return u;
}

// The processor time in milliseconds that `reports` window reports cost the program `pid` now,
// measured by asking as many again: a benchmark that watches the program through its reports
// takes this off the program's account.
inline double reportsCostMs(const e2e::X11Session& session, qint64 pid, int reports)
{
    const double before = usage(pid).cpuSeconds;
    for (int i = 0; i < reports; ++i)
        session.inspect(5000);
    return (usage(pid).cpuSeconds - before) * 1000;
}

// What a helper program (pactl, xdotool) run on the session's display and sound server prints.
inline QByteArray output(const e2e::X11Session& session, const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.start(program, args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

// Whether the sound server has a stream of the process that is playing.
inline bool playingStreamOf(const e2e::X11Session& session, qint64 pid)
{
    const QString out = QString::fromUtf8(
        output(session, QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")}));
    const QString ownPid = QStringLiteral("application.process.id = \"%1\"").arg(pid);
    for (const QString& block : out.split(QStringLiteral("Sink Input #"))) {
        if (block.contains(ownPid) && block.contains(QStringLiteral("Corked: no")))
            return true;
    }
    return false;
}

} // namespace bench
