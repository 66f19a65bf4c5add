/*
 * Checks the CD audio player against a generated image of three tone tracks, which start at
 * sectors 0, 300 and 563 and end at lead-out 713. The image is made once for the suite and shared
 * through static members, while each test has its own device setting and opens its own player. The
 * tests play, pause, stop, seek and work the door, then compare mode and position with known
 * sectors. Playback is held against the wall clock at 75 sectors a second.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include "CdImageFixture.h"
#include "platform/cdaudio/CdAudioPlayer.h"
#include "platform/cdaudio/CdTime.h"

using namespace platform::cdaudio;

namespace {

class CdAudioPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        images = new testsupport::CdImageFixture;
        audioCue = images->makeAudio(QStringLiteral("tones"));
    }
    static void TearDownTestSuite()
    {
        delete images;
        images = nullptr;
    }
    void SetUp() override
    {
        // An empty path means the image was not made. GTEST_SKIP returns from SetUp and gtest then
        // leaves out the test body, so env stays null.
        if (audioCue.isEmpty())
            GTEST_SKIP() << "the CD image could not be made (is sox installed?)";
        env = std::make_unique<testsupport::ScopedCdDevices>(QStringList {audioCue});
        // The test command's PulseAudio null sink when there is one; never a real user's speakers.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            platform::cdaudio::CdAudioPlayer::setAudioSink(QStringLiteral("fakesink sync=true"));
    }

    // Dereferences toc() unchecked, so call it only while the disc is readable: toc() is null when
    // the door is open.
    QString tmsf(CdAudioPlayer& player) { return formatTmsf(*player.toc(), player.position()); }

    static inline testsupport::CdImageFixture* images = nullptr;
    static inline QString audioCue;
    std::unique_ptr<testsupport::ScopedCdDevices> env;
};

} // namespace

TEST_F(CdAudioPlayerTest, OpensOnlyCdDrives)
{
    CdAudioPlayer player;
    EXPECT_FALSE(player.open(images->folder()));
    EXPECT_FALSE(player.isOpen());
    EXPECT_EQ(player.mode(), CdMode::NotReady);
    EXPECT_FALSE(player.play());
    ASSERT_TRUE(player.open(audioCue));
    EXPECT_EQ(player.mode(), CdMode::Stopped);
    ASSERT_NE(player.toc(), nullptr);
    EXPECT_EQ(player.toc()->trackCount(), 3);
    EXPECT_EQ(tmsf(player), QStringLiteral("01:00:00:00"));
}

TEST_F(CdAudioPlayerTest, PlaysAcrossATrackBoundaryInRealTime)
{
    CdAudioPlayer player;
    ASSERT_TRUE(player.open(audioCue));
    // Half a second before the end of track 1.
    ASSERT_TRUE(player.play(262, player.toc()->leadOutSector));
    EXPECT_EQ(player.mode(), CdMode::Playing);
    QTest::qWait(1000);
    EXPECT_EQ(player.mode(), CdMode::Playing);
    // One second from sector 262 should end near 337, or 02:00:00:37. Reading the position once
    // lets both bounds judge the same moment. Sector 300 is due after 0.51 s and 360 after 1.31 s,
    // which leaves room for a slow start or a late wake-up.
    const qint32 at = player.position();
    EXPECT_GE(at, 300) << "still in track 1 after a second";
    EXPECT_LT(at, 300 + 60) << "ran faster than real time";
    EXPECT_TRUE(tmsf(player).startsWith(QStringLiteral("02:00:0")));

    ASSERT_TRUE(player.pause());
    EXPECT_EQ(player.mode(), CdMode::Paused);
    const qint32 paused = player.position();
    QTest::qWait(300);
    EXPECT_EQ(player.position(), paused);
    ASSERT_TRUE(player.play()); // resumes
    EXPECT_EQ(player.mode(), CdMode::Playing);
    QTest::qWait(300);
    // A restart from sector 0 would have reached only about 22 by now, so this also shows that
    // play() went on from the pause.
    EXPECT_GT(player.position(), paused);

    ASSERT_TRUE(player.stop());
    EXPECT_EQ(player.mode(), CdMode::Stopped);
    const qint32 stopped = player.position();
    QTest::qWait(200);
    EXPECT_EQ(player.position(), stopped);

    ASSERT_TRUE(player.seek(563));
    EXPECT_EQ(tmsf(player), QStringLiteral("03:00:00:00"));
    EXPECT_FALSE(player.seek(714));
    EXPECT_FALSE(player.seek(-1));
}

TEST_F(CdAudioPlayerTest, StopsAtTheEndOfTheDiscOnTheLastTrack)
{
    CdAudioPlayer player;
    ASSERT_TRUE(player.open(audioCue));
    const qint32 end = player.toc()->leadOutSector;
    ASSERT_TRUE(player.play(end - 30, end)); // the last 0.4 s
    QElapsedTimer clock;
    clock.start();
    // The limit of 5 s keeps a player that never stops from hanging the run.
    while (player.mode() == CdMode::Playing && clock.elapsed() < 5000)
        QTest::qWait(50);
    EXPECT_EQ(player.mode(), CdMode::Stopped);
    EXPECT_GE(clock.elapsed(), 300);
    // The position rests on the lead-out, which counts as part of the last track: 713 - 563 = 150
    // sectors, or 2 s.
    EXPECT_EQ(tmsf(player), QStringLiteral("03:00:02:00"));
    // Playing on from the end plays nothing and stays stopped.
    EXPECT_TRUE(player.play());
    EXPECT_EQ(player.mode(), CdMode::Stopped);
}

TEST_F(CdAudioPlayerTest, DoorAndVanishingImageMakeTheDiscUnavailable)
{
    testsupport::CdImageFixture own;
    const QString cue = own.makeAudio(QStringLiteral("short"), {QStringLiteral("2")});
    ASSERT_FALSE(cue.isEmpty());
    testsupport::ScopedCdDevices both({audioCue, cue});

    CdAudioPlayer player;
    ASSERT_TRUE(player.open(audioCue));
    ASSERT_TRUE(player.play(0, 300));
    ASSERT_TRUE(player.openDoor());
    EXPECT_EQ(player.mode(), CdMode::Open);
    EXPECT_EQ(player.toc(), nullptr);
    EXPECT_FALSE(player.play());
    EXPECT_FALSE(player.seek(0));
    ASSERT_TRUE(player.closeDoor());
    // Closing the door does not resume the interrupted play; the player is stopped at the start of
    // track 1.
    EXPECT_EQ(player.mode(), CdMode::Stopped);
    EXPECT_EQ(tmsf(player), QStringLiteral("01:00:00:00"));

    CdAudioPlayer other;
    ASSERT_TRUE(other.open(cue));
    ASSERT_TRUE(other.play());
    QFile::remove(cue);
    // Only the cue sheet was removed, in the middle of playing, and asking for the mode is enough
    // to notice it.
    EXPECT_EQ(other.mode(), CdMode::NotReady);
    EXPECT_FALSE(other.play());
    EXPECT_FALSE(other.pause());
    EXPECT_EQ(other.position(), 0);
}
