/*
 * Checks the arithmetic behind the sleep timer without opening a window: the arrow steps, the end
 * time and the minutes left, the last minute's counter and the marquee's position. The functions
 * get their times and positions as arguments, so the rows of a table do not depend on each other
 * or on the system clock. Only EndCounter keeps state from one call to the next.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "timers/sleep/SleepCountdown.h"

using namespace SleepCountdown;

TEST(SleepCountdown, ArrowStepsGoToMultiplesOfFifteenWithinTheRange)
{
    // Halves round to even before the step: 14.5 becomes 14 and goes up to 15, while 15 would have
    // gone to 30. Each direction is held only at its own limit, so 5000 goes up to 900 but down to
    // 333 * 15 = 4995.
    const struct {
        const char* name;
        bool up;
        double value;
        int expected;
    } cases[] = {
        {"up from the minimum", true, 5, 15},
        {"up from just below a step", true, 14, 15},
        {"up from a step", true, 15, 30},
        {"up from 29", true, 29, 30},
        {"up near the maximum", true, 890, 900},
        {"up at the maximum", true, 900, 900},
        {"up from an out-of-range value", true, 5000, 900},
        {"up from an empty box", true, 0, 15},
        {"up rounds a fraction first", true, 14.5, 15},
        {"down from the maximum", false, 900, 885},
        {"down from 20", false, 20, 15},
        {"down from 30", false, 30, 15},
        {"down from 15 is held at the minimum", false, 15, 5},
        {"down from 10", false, 10, 5},
        {"down at the minimum", false, 5, 5},
        {"down from an empty box", false, 0, 5},
        {"down from an out-of-range value", false, 5000, 4995},
        {"down rounds halves to even", false, 30.5, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.up ? StepUp(c.value, kMaxMinutes) : StepDown(c.value, kMinMinutes), c.expected);
    }
}

TEST(SleepCountdown, MinutesLeftCountMinuteBoundaries)
{
    // The end is 22:30:10. Minute boundaries count, not elapsed seconds: after 49 s it is 22:00:59
    // with 30 left, and a second later 22:01:00 with 29.
    const QDateTime start(QDate(2026, 3, 1), QTime(22, 0, 10));
    const QDateTime end = SleepEnd(start, 30);
    const struct {
        const char* name;
        int secondsAfterStart;
        qint64 expected;
    } cases[] = {
        {"right after setting the end", 0, 30},
        {"within the same minute", 49, 30},
        {"a boundary crossed after 50 s", 50, 29},
        {"one whole minute", 60, 29},
        {"the hand-over tick", 29 * 60, 1},
        {"a boundary before the end's own minute", 29 * 60 - 10, 1},
        {"at the end", 30 * 60, 0},
        {"long after the end", 45 * 60, -15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MinutesLeft(end, start.addSecs(c.secondsAfterStart)), c.expected);
    }
    EXPECT_EQ(SleepEnd(start, 1), start.addSecs(60));
    EXPECT_EQ(SleepEnd(start, 7.5), start.addSecs(8 * 60)) << "whole minutes, halves to even";
}

TEST(SleepCountdown, TheLastMinuteShowsSixtyThenZeroTwice)
{
    // Expiry takes 62 calls: one for 60, sixty for 59 down to 0, and one that repeats the 0.
    EndCounter counter;
    EXPECT_EQ(counter.Step(), QStringLiteral("60"));
    for (int expected = 59; expected >= 0; --expected) {
        EXPECT_EQ(counter.Step(), QString::number(expected));
        EXPECT_FALSE(counter.Expired());
    }
    EXPECT_EQ(counter.Step(), QStringLiteral("0"));
    EXPECT_TRUE(counter.Expired());
}

TEST(SleepCountdown, TheMarqueeRunsLeftAndComesBackAtTheRightEdge)
{
    // With a text 600 wide in a box 4200 wide, -600 still moves on to -605; at -601 the text
    // re-enters at 4194.
    const struct {
        const char* name;
        double left;
        double expected;
    } cases[] = {
        {"inside the box", 100, 95},
        {"just past the left edge", 0, -5},
        {"the text's end exactly at the edge", -600, -605},
        {"the text wholly gone", -601, 4200 - 1 - 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarqueeNext(c.left, 600, 4200), c.expected);
    }
}
