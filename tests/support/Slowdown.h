#pragma once

#include <QFile>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace testsupport {

// How many times slower than an idle machine the machine is now: the tasks that want a core over
// the cores there are, at least one. The one-minute load lags a burst (a test run's first jobs,
// a build started beside it), so the tasks runnable this moment count too when they are more.
// Read anew at each call: a shared machine's load changes during a test.
inline double loadFactor()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return 1.0;
    const QList<QByteArray> fields = file.readLine().split(' ');
    if (fields.size() < 4)
        return 1.0;
    const double minute = fields[0].toDouble();
    // "running/total": the running count includes the reader itself.
    const double now = fields[3].split('/').value(0).toDouble() - 1.0;
    const int cores = std::max(1, QThread::idealThreadCount());
    return std::max(1.0, std::max(minute, now) / cores);
}

// How much the shared waiting steps stretch a caller's bound: past three tasks a core, which
// wallBound's own margin covers, by the load beyond it. A caller's bound is often wallBound's
// already; a wait that must see nothing happen runs its whole bound, and a stretch by the full
// load on top of wallBound's would make it the load's square.
inline double waitStretch()
{
    return std::max(1.0, loadFactor() / 3.0);
}

// The factor a run's bounds grow by: ORVALEN_TEST_SLOWDOWN (the sanitizer suite sets 6) or
// `otherwise` when it is unset, and never less than the machine's load over its cores.
inline double slowdownFactor(double otherwise)
{
    bool ok = false;
    const double set = qEnvironmentVariable("ORVALEN_TEST_SLOWDOWN").toDouble(&ok);
    return std::max(ok && set >= 1 ? set : otherwise, loadFactor());
}

// How many times slower than an idle machine this run may go: ORVALEN_TEST_SLOWDOWN, 1 when
// unset, grown by the machine's load.
inline int slowdown()
{
    return int(std::ceil(slowdownFactor(1.0)));
}

// A wait or wall-time bound of `ms` on an idle machine, grown by the slowdown; on an idle
// machine without ORVALEN_TEST_SLOWDOWN it stays `ms`. (wallBound in MediaFixtures.h assumes a
// machine three times slower at least.)
inline qint64 slowed(qint64 ms)
{
    return ms * slowdown();
}

// A bound on the wall time of an operation that takes `ms` on an idle machine: tests run in
// parallel beside builds, so it allows three times that at least (ORVALEN_TEST_SLOWDOWN when
// set), and more on a machine loaded further.
inline qint64 wallBound(qint64 ms)
{
    return qint64(std::ceil(ms * slowdownFactor(3.0)));
}

} // namespace testsupport
