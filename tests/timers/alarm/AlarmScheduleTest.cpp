// The alarm's schedule driven through its clock: next alarm, the due check, snooze and reset,
// at moments chosen by the test instead of waited for.

#include <gtest/gtest.h>

#include "timers/alarm/AlarmSchedule.h"

namespace {

// Monday 2026-03-02 (2026-03-01 is a Sunday).
QDateTime at(int day, int h, int m, int s)
{
    return QDateTime(QDate(2026, 3, day), QTime(h, m, s));
}

// The fill also sets element 0, while the tests index by weekday number, 1 for Sunday to 7 for
// Saturday, with no shift.
AlarmSchedule::Days allDays()
{
    AlarmSchedule::Days days {};
    days.fill(true);
    return days;
}

} // namespace

// The alarm falls today only if its minute comes after the current one, and seconds count on
// neither side: 07:00 asked at 07:00:00 is already tomorrow, while 07:01:45 asked at 07:00:30
// gives 07:01:00 today.
TEST(AlarmSchedule, NextAlarmIsTodayOnlyFromTheNextMinuteOn)
{
    struct Case {
        const char* name;
        QTime alarm;
        QDateTime now;
        QDateTime expected;
    };
    const Case cases[] = {
        {"alarm in the current minute means tomorrow", QTime(7, 0), at(2, 7, 0, 0), at(3, 7, 0, 0)},
        {"the current minute's last second is still tomorrow", QTime(7, 0), at(2, 7, 0, 59), at(3, 7, 0, 0)},
        {"one minute later is today", QTime(7, 1), at(2, 7, 0, 59), at(2, 7, 1, 0)},
        {"one second before the minute is today", QTime(7, 0), at(2, 6, 59, 59), at(2, 7, 0, 0)},
        {"earlier today means tomorrow", QTime(6, 30), at(2, 7, 0, 0), at(3, 6, 30, 0)},
        {"late evening to early morning", QTime(0, 5), at(2, 23, 59, 30), at(3, 0, 5, 0)},
        {"seconds of the picker play no part", QTime(7, 1, 45), at(2, 7, 0, 30), at(2, 7, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh schedule for each case keeps one case's alarm out of the next. The alarm time
        // goes in first, because SetNextAlarm works from it.
        AlarmSchedule schedule;
        schedule.setAlarmTime(c.alarm);
        schedule.SetNextAlarm(c.now);
        EXPECT_EQ(schedule.NextAlarm(), c.expected);
    }
}

// Check both answers and moves the schedule: Ring and Skipped each put the next alarm on the
// following day, NotDue leaves it. Lateness does not cancel a ring, so a tick at 07:01:10, 70
// seconds after the alarm, still rings.
TEST(AlarmSchedule, TicksRingOnTickedDaysAndAdvanceOnOthers)
{
    struct Case {
        const char* name;
        QDateTime armedAt;
        QDateTime tick;
        int untickedDay; // 0 = every day ticked
        AlarmSchedule::Tick expected;
        QDateTime nextAfter;
    };
    const Case cases[] = {
        {"a second before is not due", at(2, 6, 0, 0), at(2, 6, 59, 59), 0, AlarmSchedule::Tick::NotDue,
            at(2, 7, 0, 0)},
        {"the due second rings", at(2, 6, 0, 0), at(2, 7, 0, 0), 0, AlarmSchedule::Tick::Ring, at(3, 7, 0, 0)},
        {"a late tick rings at once", at(2, 6, 0, 0), at(2, 7, 0, 3), 0, AlarmSchedule::Tick::Ring, at(3, 7, 0, 0)},
        {"a tick a minute late still rings", at(2, 6, 0, 0), at(2, 7, 1, 10), 0, AlarmSchedule::Tick::Ring,
            at(3, 7, 0, 0)},
        {"an unticked Monday only advances", at(2, 6, 0, 0), at(2, 7, 0, 0), 2, AlarmSchedule::Tick::Skipped,
            at(3, 7, 0, 0)},
        {"an unticked Sunday only advances", at(1, 6, 0, 0), at(1, 7, 0, 0), 1, AlarmSchedule::Tick::Skipped,
            at(2, 7, 0, 0)},
        {"Saturday is day 7", at(7, 6, 0, 0), at(7, 7, 0, 0), 7, AlarmSchedule::Tick::Skipped, at(8, 7, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmSchedule schedule;
        schedule.setAlarmTime(QTime(7, 0));
        schedule.SetNextAlarm(c.armedAt);
        AlarmSchedule::Days days = allDays();
        // Zero stands for no unticked day here, so it must not be used as an index.
        if (c.untickedDay)
            days[size_t(c.untickedDay)] = false;
        // Check has to run before NextAlarm is read, since the expected moment is the one it
        // leaves behind.
        EXPECT_EQ(schedule.Check(c.tick, days), c.expected);
        EXPECT_EQ(schedule.NextAlarm(), c.nextAfter);
    }
}

TEST(AlarmSchedule, SnoozeCountsDownAndRingsAgainThenTomorrow)
{
    AlarmSchedule schedule;
    schedule.setAlarmTime(QTime(7, 0));
    schedule.SetNextAlarm(at(2, 6, 0, 0));
    ASSERT_EQ(schedule.Check(at(2, 7, 0, 0), allDays()), AlarmSchedule::Tick::Ring);

    // A snooze runs from the click and keeps its seconds: 07:00:23 plus 10 minutes is 07:10:23,
    // not a whole minute as for the daily alarm.
    schedule.Snooze(at(2, 7, 0, 23), 10);
    EXPECT_EQ(schedule.NextAlarm(), at(2, 7, 10, 23));
    struct Step {
        const char* name;
        QDateTime now;
        const char* caption;
    };
    // At 07:00:24 there are 599 seconds left until 07:10:23, shown as 9:59. Past the moment the
    // count stops at zero.
    const Step steps[] = {
        {"at the click", at(2, 7, 0, 23), "Snooze (10:00)"},
        {"one second later", at(2, 7, 0, 24), "Snooze (9:59)"},
        {"the last second", at(2, 7, 10, 22), "Snooze (0:01)"},
        {"a countdown tick after the moment shows no negative time", at(2, 7, 10, 24), "Snooze (0:00)"},
    };
    // Asking for a caption moves nothing: after the step at 07:10:24, the check at 07:10:22 is
    // still not due and the one at 07:10:23 rings.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(schedule.SnoozeCountdownCaption(s.now), QLatin1String(s.caption));
    }
    EXPECT_EQ(schedule.Check(at(2, 7, 10, 22), allDays()), AlarmSchedule::Tick::NotDue);
    EXPECT_EQ(schedule.Check(at(2, 7, 10, 23), allDays()), AlarmSchedule::Tick::Ring);
    // The snoozed ring goes back to the daily 07:00 and does not carry the snoozed time over.
    EXPECT_EQ(schedule.NextAlarm(), at(3, 7, 0, 0));
}

TEST(AlarmSchedule, LongSnoozesShowThePlainCaptionUntilWithinAnHourBoundary)
{
    AlarmSchedule schedule;
    // 150 minutes from 07:00:00 is 09:30:00. At 07:00:01 both 08:00 and 09:00 lie between, so the
    // caption has no countdown.
    schedule.Snooze(at(2, 7, 0, 0), 150);
    EXPECT_EQ(schedule.SnoozeCountdownCaption(at(2, 7, 0, 1)), QStringLiteral("Snooze"));
    // 08:59:59 to 09:30:00 crosses one hour boundary.
    EXPECT_EQ(schedule.SnoozeCountdownCaption(at(2, 8, 59, 59)), QStringLiteral("Snooze (30:01)"));
}

TEST(AlarmSchedule, ResetWhileRingingOrSnoozingMeansTomorrow)
{
    for (const bool snoozing : {false, true}) {
        SCOPED_TRACE(snoozing ? "reset while snoozing" : "reset while ringing");
        AlarmSchedule schedule;
        schedule.setAlarmTime(QTime(7, 0));
        schedule.SetNextAlarm(at(2, 6, 0, 0));
        ASSERT_EQ(schedule.Check(at(2, 7, 0, 0), allDays()), AlarmSchedule::Tick::Ring);
        if (snoozing)
            schedule.Snooze(at(2, 7, 0, 30), 10);
        // Reset is the same call that arms the schedule. At 07:02:00 the 07:00 minute has passed,
        // so tomorrow replaces the alarm, including a snooze set for 07:10:30.
        schedule.SetNextAlarm(at(2, 7, 2, 0));
        EXPECT_EQ(schedule.NextAlarm(), at(3, 7, 0, 0));
    }
}

// What counts is the clock marks crossed, not the time elapsed: one second from 07:59:59 crosses a
// minute and an hour, 59 seconds within 08:00 cross none, and 23:30 to 00:10 crosses only
// midnight.
TEST(AlarmSchedule, BoundariesAreCountedOnTheCalendar)
{
    EXPECT_EQ(AlarmSchedule::MinuteBoundaries(at(2, 7, 59, 59), at(2, 8, 0, 0)), 1);
    EXPECT_EQ(AlarmSchedule::MinuteBoundaries(at(2, 8, 0, 0), at(2, 8, 0, 59)), 0);
    EXPECT_EQ(AlarmSchedule::HourBoundaries(at(2, 7, 59, 59), at(2, 8, 0, 0)), 1);
    EXPECT_EQ(AlarmSchedule::HourBoundaries(at(2, 23, 30, 0), at(3, 0, 10, 0)), 1);
    // Sunday is 1 and Saturday 7, unlike QDate::dayOfWeek, where Monday is 1 and Sunday 7.
    EXPECT_EQ(AlarmSchedule::Weekday(QDate(2026, 3, 1)), 1);
    EXPECT_EQ(AlarmSchedule::Weekday(QDate(2026, 3, 7)), 7);
}

TEST(AlarmSchedule, TheClockIsTheOneTestsSet)
{
    // The source's 640 milliseconds must be dropped, so that times compare equal on whole seconds.
    SetAlarmClockSource([] { return QDateTime(QDate(2026, 3, 2), QTime(7, 0, 23, 640)); });
    EXPECT_EQ(AlarmNow(), at(2, 7, 0, 23));
    // An empty source brings back the system clock; without this the fixed time would stay in
    // force after the test.
    SetAlarmClockSource({});
    // The two clocks are read one after the other and may straddle a second, hence the tolerance.
    EXPECT_LE(qAbs(AlarmNow().secsTo(QDateTime::currentDateTime())), 2);
}
