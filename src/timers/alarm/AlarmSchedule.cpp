/*
 * Works out when the alarm is next due and whether a check rings, from moments the caller passes
 * in. The clock functions supply those moments, either from a replaceable source or from the
 * system clock at the test scale. NextAfter and Snooze produce the next moment, and Check consumes
 * it and moves it on.
 */
#include "AlarmSchedule.h"

#include "timers/sleep/SleepCountdown.h"

namespace {

std::function<QDateTime()>& clockSource()
{
    static std::function<QDateTime()> source;
    return source;
}

// Minutes and hours of the wall clock counted from a fixed day, so that the calendar's
// boundaries are counted whatever the offset from UTC.
qint64 wallMinutes(const QDateTime& t)
{
    // 23:59 gives 1439 past the day's base and the next midnight 1440, so the two differ by one
    // minute across the date change.
    return t.date().toJulianDay() * 1440 + t.time().hour() * 60 + t.time().minute();
}

qint64 wallHours(const QDateTime& t)
{
    return t.date().toJulianDay() * 24 + t.time().hour();
}

QDateTime wholeSeconds(const QDateTime& t)
{
    return t.addMSecs(-t.time().msec());
}

} // namespace

QDateTime AlarmNow()
{
    const auto& source = clockSource();
    return wholeSeconds(source ? source() : SleepCountdown::ScaledSystemNow());
}

qint64 AlarmNowSecsSinceEpoch()
{
    const auto& source = clockSource();
    if (source)
        return source().toSecsSinceEpoch();
    return SleepCountdown::TimeScale() == 1.0 ? QDateTime::currentSecsSinceEpoch()
                                              : SleepCountdown::ScaledSystemNow().toSecsSinceEpoch();
}

void SetAlarmClockSource(std::function<QDateTime()> source)
{
    clockSource() = std::move(source);
}

qint64 AlarmSchedule::MinuteBoundaries(const QDateTime& from, const QDateTime& to)
{
    return wallMinutes(to) - wallMinutes(from);
}

qint64 AlarmSchedule::HourBoundaries(const QDateTime& from, const QDateTime& to)
{
    return wallHours(to) - wallHours(from);
}

qint64 AlarmSchedule::SecondsBetween(const QDateTime& from, const QDateTime& to)
{
    return wholeSeconds(from).secsTo(wholeSeconds(to));
}

int AlarmSchedule::Weekday(const QDate& date)
{
    // Qt counts Monday as 1 to Sunday as 7, so Sunday gives 7 % 7 + 1 = 1 and Saturday 6 + 1 = 7.
    return date.dayOfWeek() % 7 + 1;
}

QDateTime AlarmSchedule::NextAfter(const QTime& alarmTime, const QDateTime& now)
{
    QDateTime next(now.date(), QTime(alarmTime.hour(), alarmTime.minute()));
    // Equality counts as past: at 08:00:00 an 08:00 alarm moves to tomorrow, so Check cannot ring
    // twice in one minute.
    if (MinuteBoundaries(now, next) <= 0)
        next = QDateTime(now.date().addDays(1), QTime(alarmTime.hour(), alarmTime.minute()));
    return next;
}

QString AlarmSchedule::SnoozeCaption(int minutes, int seconds)
{
    return QStringLiteral("Snooze (%1:%2)").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

void AlarmSchedule::setAlarmTime(const QTime& time)
{
    if (time.isValid())
        m_alarmTime = QTime(time.hour(), time.minute());
}

void AlarmSchedule::setNextAlarm(const QDateTime& next)
{
    // Both forms change together, since IsDue compares the seconds and Check the local time.
    m_nextAlarm = next;
    m_nextAlarmSecs = next.toSecsSinceEpoch();
}

void AlarmSchedule::SetNextAlarm(const QDateTime& now)
{
    setNextAlarm(NextAfter(m_alarmTime, now));
}

AlarmSchedule::Tick AlarmSchedule::Check(const QDateTime& now, const Days& days)
{
    if (!m_nextAlarm.isValid() || SecondsBetween(now, m_nextAlarm) > 0)
        return Tick::NotDue;
    // Advanced before the day is looked up, so a skipped day moves on too.
    SetNextAlarm(now);
    return days[size_t(Weekday(now.date()))] ? Tick::Ring : Tick::Skipped;
}

void AlarmSchedule::Snooze(const QDateTime& now, int minutes)
{
    setNextAlarm(wholeSeconds(now).addSecs(qint64(minutes) * 60));
}

QString AlarmSchedule::SnoozeCountdownCaption(const QDateTime& now) const
{
    // From 07:00:00, 08:59:59 crosses one hour and shows 119:59, while 09:00:00 crosses two and
    // shows no time.
    if (!m_nextAlarm.isValid() || HourBoundaries(now, m_nextAlarm) > 1)
        return QStringLiteral("Snooze");
    // A countdown tick that comes just after the moment, before the check has moved the next
    // alarm on, shows 0:00 rather than a negative time.
    const qint64 left = std::max<qint64>(0, SecondsBetween(now, m_nextAlarm));
    return SnoozeCaption(int(left / 60), int(left % 60));
}
