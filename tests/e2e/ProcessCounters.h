#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

#include <unistd.h>

namespace e2e {

// The context switches of every thread of a running process, from /proc. A voluntary one is a
// thread going to sleep after a wake-up; a sleeping thread is never preempted, so the
// machine's load does not change that count.
struct ContextSwitches {
    qint64 voluntary = 0;
    qint64 involuntary = 0;
};

inline ContextSwitches contextSwitches(qint64 pid)
{
    ContextSwitches total;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            const qint64 n = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            if (line.startsWith("voluntary_ctxt_switches:"))
                total.voluntary += n;
            else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                total.involuntary += n;
        }
    }
    return total;
}

// The voluntary context switches of each thread of a running process, by "name (id)": what
// a failed wake-up budget names.
inline std::map<QString, qint64> voluntaryByThread(qint64 pid)
{
    std::map<QString, qint64> counts;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        QString name;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                name = QString::fromLocal8Bit(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:"))
                counts[name + QStringLiteral(" (") + task + QLatin1Char(')')] = line.mid(24).trimmed().toLongLong();
        }
    }
    return counts;
}

// The wake-ups between two readings of voluntaryByThread(): each thread's own, so that a thread
// that ended meanwhile takes nothing off the others'.
inline qint64 wakeUpsBetween(const std::map<QString, qint64>& before, const std::map<QString, qint64>& after)
{
    qint64 total = 0;
    for (const auto& [thread, count] : after) {
        const auto was = before.find(thread);
        total += count - (was == before.end() ? 0 : was->second);
    }
    return total;
}

// The threads that woke between two readings, with how often, most first.
inline QString threadWakeUps(const std::map<QString, qint64>& before, const std::map<QString, qint64>& after)
{
    std::multimap<qint64, QString, std::greater<>> woke;
    for (const auto& [thread, count] : after) {
        const auto was = before.find(thread);
        const qint64 n = count - (was == before.end() ? 0 : was->second);
        if (n > 0)
            woke.emplace(n, thread);
    }
    QStringList lines;
    for (const auto& [n, thread] : woke)
        lines << QStringLiteral("%1 %2").arg(n).arg(thread);
    return lines.join(QStringLiteral(", "));
}

// User and system CPU time of a running process so far, in seconds, from /proc; 0 when it is
// gone.
inline double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold blanks: utime and stime are 14 and 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() <= 12)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace e2e
