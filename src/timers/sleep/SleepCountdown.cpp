/*
 * Computes the sleep timer's times, box steps, marquee positions and final countdown text without
 * touching a window. Now() reads through a replaceable clock, whose default can run faster under a
 * scale taken from the environment.
 */
#include "SleepCountdown.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace SleepCountdown {

namespace {

constexpr qint64 kMsPerMinute = 60 * 1000;

// Whole minutes since the epoch, rounded down also before it.
qint64 minuteOf(const QDateTime& t)
{
    const qint64 ms = t.toMSecsSinceEpoch();
    // Plain division would round towards zero, putting -1 ms in minute 0; this gives minute -1,
    // while -60000 ms also stays in minute -1.
    return ms >= 0 ? ms / kMsPerMinute : -((-ms + kMsPerMinute - 1) / kMsPerMinute);
}

int roundedToInt(double value)
{
    // Values far outside any box's range would overflow an int; such a value is held there.
    const double r = std::nearbyint(value);
    // Written as a negation so that NaN, which fails every comparison, is caught here before the
    // cast to int.
    if (!(r > -1e9))
        return -1000000000;
    if (r > 1e9)
        return 1000000000;
    return int(r);
}

} // namespace

double TimeScale()
{
    // The environment is read once, on the first call; later changes have no effect.
    static const double scale = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("ORVALEN_TEST_TIME_SCALE").toDouble(&ok);
        return ok && value > 1 ? value : 1.0;
    }();
    return scale;
}

int ScaledInterval(int ms)
{
    // At scale 60, 1000 ms becomes 17 ms. The floor of 1 keeps a large scale from rounding to 0,
    // which would make a QTimer fire continuously.
    return std::max(1, int(std::nearbyint(ms / TimeScale())));
}

QDateTime ScaledSystemNow()
{
    if (TimeScale() == 1.0)
        return QDateTime::currentDateTime();
    static const QDateTime start = QDateTime::currentDateTime();
    static QElapsedTimer elapsed;
    if (!elapsed.isValid())
        elapsed.start();
    return start.addMSecs(qint64(double(elapsed.elapsed()) * TimeScale()));
}

Clock& CurrentClock()
{
    static Clock clock = &ScaledSystemNow;
    return clock;
}

QDateTime Now()
{
    return CurrentClock()();
}

QDateTime SleepEnd(const QDateTime& now, double minutes)
{
    return now.addSecs(qint64(roundedToInt(minutes)) * 60);
}

qint64 MinutesLeft(const QDateTime& end, const QDateTime& now)
{
    // Seconds don't count: from 10:00:50 to 10:01:10 is 1 minute left.
    return minuteOf(end) - minuteOf(now);
}

int StepUp(double value, int max)
{
    // Both 15 and 20 step up to 30.
    const int v = (roundedToInt(value) / kStepMinutes + 1) * kStepMinutes;
    return v > max ? max : v;
}

int StepDown(double value, int min)
{
    int v = roundedToInt(value);
    // A multiple drops a full step, 30 to 15; other values fall to the multiple below, 20 to 15.
    if (v % kStepMinutes == 0)
        v -= kStepMinutes;
    else
        v = (v / kStepMinutes) * kStepMinutes;
    return v < min ? min : v;
}

QString FormatMinutes(qint64 minutes)
{
    return QString::number(minutes);
}

double MarqueeNext(double left, double textWidth, double boxWidth)
{
    if (left < -textWidth)
        return boxWidth - 1 - kMarqueeStep;
    return left - kMarqueeStep;
}

QString EndCounter::Step()
{
    --m_secondsLeft;
    return m_secondsLeft >= 0 ? QString::number(m_secondsLeft) : QStringLiteral("0");
}

} // namespace SleepCountdown
