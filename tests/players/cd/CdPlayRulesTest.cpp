#include <QSet>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "players/cd/CdPlayRules.h"

using namespace CdPlayRules;

TEST(CdPlayRules, FormatTimeShowsMinutesAndSecondsAndHoursFromAnHourOn)
{
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},
        {59, "00:59"},
        {125, "02:05"},
        {3599, "59:59"},
        {3600, "1:00:00"},
        {3725, "1:02:05"},
        {36000 * 3 + 61, "30:01:01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FormatTime(c.seconds), QLatin1String(c.text));
    }
}

TEST(CdPlayRules, ThePollersDecisionTable)
{
    using E = DiscEvent;
    using S = PollerStep;
    const struct {
        const char* name;
        DiscEvent event;
        bool continuous;
        int order;
        PollerStep step;
    } cases[] = {
        {"moved, continuous play wins over order 0", E::MovedIntoTrack, true, 0, S::RestartCurrent},
        {"moved, continuous play wins over order 3", E::MovedIntoTrack, true, 3, S::RestartCurrent},
        {"moved, order 0 follows the disc", E::MovedIntoTrack, false, 0, S::FollowDisc},
        {"moved, order 1 follows the disc", E::MovedIntoTrack, false, 1, S::FollowDisc},
        {"moved, order 2 jumps to a random track", E::MovedIntoTrack, false, 2, S::NextRandom},
        {"moved, order 3 jumps to a marked track", E::MovedIntoTrack, false, 3, S::NextSelected},
        {"end, continuous play restarts", E::StoppedAtEnd, true, 1, S::RestartCurrent},
        {"end, order 0 waits at track 1", E::StoppedAtEnd, false, 0, S::StopAtTrackOne},
        {"end, order 1 plays track 1", E::StoppedAtEnd, false, 1, S::PlayTrackOne},
        {"end, order 2 random", E::StoppedAtEnd, false, 2, S::NextRandom},
        {"end, order 3 marked", E::StoppedAtEnd, false, 3, S::NextSelected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PollerDecision(c.event, c.continuous, c.order), c.step);
    }
}

TEST(CdPlayRules, MarkedSteppingWrapsRoundTheDisc)
{
    const struct {
        const char* name;
        QSet<int> marks;
        int current;
        int count;
        std::optional<int> next;
        std::optional<int> previous;
    } cases[] = {
        {"marks 2 and 4, on 4: next wraps to 2", {2, 4}, 4, 5, 2, 2},
        {"marks 2 and 4, on 2: previous wraps to 4", {2, 4}, 2, 5, 4, 4},
        {"marks 1 and 5 from track 1 (the start of a load)", {1, 5}, 1, 5, 5, 5},
        {"only track 1 marked, from track 1", {1}, 1, 5, 1, 1},
        {"on the last track the search starts at 1", {3}, 5, 5, 3, 3},
        {"on track 1 the backward search starts at the last", {3}, 1, 5, 3, 3},
        {"no mark: nothing", {}, 2, 5, std::nullopt, std::nullopt},
        {"no tracks: nothing", {1}, 1, 0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto marked = [&](int t) { return c.marks.contains(t); };
        EXPECT_EQ(NextSelectedTrack(c.current, c.count, marked), c.next);
        EXPECT_EQ(PrevSelectedTrack(c.current, c.count, marked), c.previous);
    }
}

TEST(CdPlayRules, RandomPassesPlayEveryTrackOnceAndPreviousGoesBackWithinAPass)
{
    RandomStepper stepper;
    QList<int> firstPass;
    for (int i = 0; i < 5; ++i)
        firstPass << stepper.Next(5).value();
    EXPECT_EQ(QSet<int>(firstPass.begin(), firstPass.end()), (QSet<int> {1, 2, 3, 4, 5}));
    // The sixth starts a new pass.
    const int sixth = stepper.Next(5).value();
    EXPECT_EQ(stepper.Position(), 3);
    // On the first track of a pass there is nothing before it: the caller restarts the track.
    EXPECT_EQ(stepper.Previous(), std::nullopt);
    EXPECT_EQ(stepper.Position(), 3);
    const int seventh = stepper.Next(5).value();
    EXPECT_NE(seventh, sixth);
    EXPECT_EQ(stepper.Previous(), sixth);
    EXPECT_EQ(stepper.Next(5), seventh);

    // A restart (a load in random order) plays a whole pass before the next one.
    RandomStepper loaded;
    loaded.Restart(3);
    QSet<int> pass;
    for (int i = 0; i < 3; ++i)
        pass << loaded.Next(3).value();
    EXPECT_EQ(pass, (QSet<int> {1, 2, 3}));
    EXPECT_EQ(RandomStepper().Next(0), std::nullopt);
}

TEST(CdPlayRules, DeviceAnswersBecomeTheWindowsTexts)
{
    EXPECT_EQ(LargeChangeFor(205), 20);
    EXPECT_EQ(LargeChangeFor(215), 22);
    EXPECT_EQ(LargeChangeFor(4), 0);
    EXPECT_EQ(SecondsOfLength(QStringLiteral("03:25:40")), 205);
    EXPECT_EQ(SecondsOfLength(QString()), 0);
    EXPECT_EQ(TrackCountText(9), QStringLiteral("9 tracks"));
    EXPECT_EQ(TotalTimeText(QStringLiteral("41:07:12")), QStringLiteral("Total time:  41:07        "));

    const struct {
        const char* name;
        const char* text;
        std::optional<int> track;
        int seconds;
        const char* elapsed;
    } positions[] = {
        {"track 2 at 1:05", "02:01:05", 2, 65, "01:05"},
        {"no answer", "", std::nullopt, 0, ""},
        {"letters", "0a:00:00", std::nullopt, 0, ""},
    };
    for (const auto& c : positions) {
        SCOPED_TRACE(c.name);
        const auto p = ParsePosition(QLatin1String(c.text));
        ASSERT_EQ(p.has_value(), c.track.has_value());
        if (p) {
            EXPECT_EQ(p->track, *c.track);
            EXPECT_EQ(p->seconds, c.seconds);
            EXPECT_EQ(p->elapsed, QLatin1String(c.elapsed));
        }
    }
}

TEST(CdPlayRules, IdentityCommandLinesAndDrives)
{
    const struct {
        const char* answer;
        const char* identity;
    } identities[] = {
        {"2a03b804", "2a03b804"},
        {"2a03b804 and more", "2a03b804"},
        {" leading blank", ""},
        {"abc~", "abc"}, // 126 is above 122
        {"abc/", "abc"}, // 47 is below 48
        {"", ""},
    };
    for (const auto& c : identities) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(ReduceIdentity(QLatin1String(c.answer)), QLatin1String(c.identity));
    }

    const QStringList drives {QStringLiteral("/dev/sr0"), QStringLiteral("/discs/tones.cue"), QString()};
    const struct {
        const char* line;
        int track;
        const char* drive;
    } lines[] = {
        {"/discs/tones.cue/Track05.cda", 5, "/discs/tones.cue"},
        {"/discs/tones.cue/track12.CDA", 12, "/discs/tones.cue"},
        {"/discs/tones.cue", 0, "/discs/tones.cue"},
        {"/discs/tones.cue/", 0, "/discs/tones.cue"},
        {"/dev/sr0/Track01.cda", 1, "/dev/sr0"},
        {"/discs/disc01.cue", 0, ""},
        {"/discs/other.cue/Track02.cda", 2, ""},
        {"", 0, ""},
    };
    for (const auto& c : lines) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(RequestedTrack(QLatin1String(c.line)), c.track);
        EXPECT_EQ(DriveForPath(QLatin1String(c.line), drives), QLatin1String(c.drive));
    }
}

TEST(CdPlayRules, TitlesAndStoredPositions)
{
    EXPECT_EQ(DefaultTrackTitle(7), QStringLiteral("Track07"));
    EXPECT_EQ(SongLabelText(QStringLiteral("Track03"), 3), QStringLiteral("Unknown"));
    EXPECT_EQ(SongLabelText(QStringLiteral("Track03"), 4), QStringLiteral("Track03"));
    EXPECT_EQ(SongLabelText(QStringLiteral("Blue <b>Moon</b>"), 3), QStringLiteral("Blue <b>Moon</b>"));

    const struct {
        const char* stored;
        int minimum;
        int expected;
    } cases[] = {
        {"2400", 0, 2400},
        {"abc", 0, 0},
        {"abc", 300, 300},
        {"-900", 0, 0},
        {"100", 300, 300},
        {"99999", 0, 99999}, // no upper clamp
        {"", 150, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(StoredPosition(QLatin1String(c.stored), c.minimum), c.expected);
    }
}
