#pragma once

#include <QDir>
#include <QFile>
#include <QString>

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

} // namespace e2e
