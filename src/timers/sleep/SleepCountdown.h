#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// The arithmetic of the sleep timer and its end countdown, without a window: the minutes left
// until the sleep end, the steps of the minutes box, the marquee and the last minute's counter.
// The windows read the time through a Clock so that tests can move it.
namespace SleepCountdown {

using Clock = std::function<QDateTime()>;
// The clock in use; by default the system's local time.
Clock& CurrentClock();
QDateTime Now();

// For end-to-end tests, ORVALEN_TEST_TIME_SCALE=N (N > 1) makes the default clock run N times
// faster from its first reading, and the countdown ticks N times as often, so that a sleep
// period passes in seconds. 1 otherwise.
double TimeScale();
// A timer interval of the countdowns under that scale, at least 1 ms.
int ScaledInterval(int ms);
// The default clock: the system's local time, run at that scale from its first reading. The
// alarm reads it too, so that its minute and its snooze come in seconds.
QDateTime ScaledSystemNow();

// The range the minutes box holds and the step of its arrows.
inline constexpr int kMinMinutes = 5;
inline constexpr int kMaxMinutes = 900;
inline constexpr int kStepMinutes = 15;

// The sleep end: `now` plus the minutes, rounded to whole minutes (halves to even).
QDateTime SleepEnd(const QDateTime& now, double minutes);

// Minute boundaries crossed between `now` and `end`, both taken down to the whole minute; it
// equals the minutes set right after SleepEnd and is negative once the end has passed.
qint64 MinutesLeft(const QDateTime& end, const QDateTime& now);

// The arrow steps: to the next multiple of 15 above the value (at most `max`), or to the one
// below it (at least `min`). The value is rounded to an integer first.
int StepUp(double value, int max);
int StepDown(double value, int min);

// "##0" of the old run time for the whole numbers shown here: the digits, "0" for zero.
QString FormatMinutes(qint64 minutes);

// The marquee's next left edge, twips: 5 twips to the left, and back in at the right edge of
// the box once the text has wholly left it on the left.
inline constexpr double kMarqueeStep = 5;
double MarqueeNext(double left, double textWidth, double boxWidth);

// The last minute's counter: 61 at the start, one less before each display; the display reads
// 60 at once and 59..0 on the first 60 ticks, and the 61st tick shows "0" again and expires.
class EndCounter {
public:
    static constexpr int kStart = 61;
    // One step: the text to show. Expired() tells whether the end has come.
    QString Step();
    bool Expired() const { return m_secondsLeft < 0; }
    int SecondsLeft() const { return m_secondsLeft; }

private:
    int m_secondsLeft = kStart;
};

} // namespace SleepCountdown
