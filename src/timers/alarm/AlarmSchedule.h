#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

#include <array>
#include <functional>

// The alarm's schedule without a window: when the next ring is due, whether a tick of the check
// rings, and the snooze countdown. Every routine takes "now" as an argument; the window passes
// AlarmNow(), which tests set, so the schedule runs without waiting.
//
// Times are the local wall clock in whole seconds. The counts "minute boundaries" and "hour
// boundaries" are those a calendar shows between two moments (07:59:59 to 08:00:00 crosses one
// minute and one hour boundary), not elapsed time divided.

// The one clock the alarm reads: the local time, truncated to whole seconds. It runs at the
// end-to-end tests' time scale (ORVALEN_TEST_TIME_SCALE, see SleepCountdown::TimeScale) where
// one is set, so that an alarm's minute and its snooze come within seconds.
QDateTime AlarmNow();
// The same moment as seconds since 1970 UTC, without a conversion to local time: what the check
// of every second compares.
qint64 AlarmNowSecsSinceEpoch();
// Replaces the clock (tests); an empty function restores the system clock.
void SetAlarmClockSource(std::function<QDateTime()> source);

class AlarmSchedule {
public:
    // Weekday boxes 1 (Sunday) to 7 (Saturday); entry 0 is unused.
    using Days = std::array<bool, 8>;

    enum class Tick {
        NotDue, // the next alarm lies ahead
        Skipped, // due on a day whose box is not ticked: only the next alarm advanced
        Ring, // due on a ticked day: the next alarm advanced, the caller rings
    };

    static qint64 MinuteBoundaries(const QDateTime& from, const QDateTime& to);
    static qint64 HourBoundaries(const QDateTime& from, const QDateTime& to);
    static qint64 SecondsBetween(const QDateTime& from, const QDateTime& to);
    // 1 = Sunday up to 7 = Saturday.
    static int Weekday(const QDate& date);

    // Today at the alarm's hour and minute (seconds 0), or tomorrow when that moment is in the
    // current minute or earlier.
    static QDateTime NextAfter(const QTime& alarmTime, const QDateTime& now);

    // "Snooze (" + minutes "#0" + ":" + seconds "00" + ")".
    static QString SnoozeCaption(int minutes, int seconds);

    QTime AlarmTime() const { return m_alarmTime; }
    // Hour and minute count; the seconds are dropped.
    void setAlarmTime(const QTime& time);
    QDateTime NextAlarm() const { return m_nextAlarm; }
    qint64 NextAlarmSecsSinceEpoch() const { return m_nextAlarmSecs; }

    // Next alarm from the alarm time (loading, a time change, switching on, Reset).
    void SetNextAlarm(const QDateTime& now);
    // Whether the next alarm is due at `nowSecs` (seconds since 1970 UTC): the cheap test every
    // tick makes before it reads the clock as local time.
    bool IsDue(qint64 nowSecs) const { return m_nextAlarm.isValid() && m_nextAlarmSecs <= nowSecs; }
    // The check of one tick: due when the whole seconds to the next alarm are 0 or less, so a
    // late tick still rings; a due tick always advances the next alarm.
    Tick Check(const QDateTime& now, const Days& days);
    // The snooze moment: now plus the minutes, seconds of now included.
    void Snooze(const QDateTime& now, int minutes);
    // The Snooze button's caption at `now` while snoozing: the time left when the snooze moment
    // is at most one hour boundary away, else "Snooze".
    QString SnoozeCountdownCaption(const QDateTime& now) const;

private:
    QTime m_alarmTime {8, 0};
    void setNextAlarm(const QDateTime& next);

    QDateTime m_nextAlarm;
    qint64 m_nextAlarmSecs = 0;
};
