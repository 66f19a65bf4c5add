/*
 * Drives the CD audio device with MCI command strings, as a program would, and compares the text
 * answers, with a disc image standing in for the drive. The image is made once for the suite, and
 * each test lists it as a drive before opening it under an alias, "cd" by default. An empty answer
 * to an open, set, play or seek means success, and a refusal shows as "ERR" with its code.
 * Playback runs in real time, so tests either poll with a time limit or compare the position
 * before and after a short wait. Open devices outlive a single command, so each test ends by
 * closing them.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include "CdImageFixture.h"
#include "MciAnswer.h"
#include "MediaFixtures.h"
#include "platform/cdaudio/CdAudioPlayer.h"
#include "platform/cdrom/CdDrive.h"
#include "platform/mci/MciDevice.h"
#include "platform/media/MediaModule.h"

using namespace platform::mci;

namespace {

using testsupport::mciAnswer;
// Builds the text that mciAnswer is expected to give for a command refused with this code, so that
// successes and refusals compare the same way.
QString err(MciError code)
{
    return QStringLiteral("ERR %1").arg(code);
}

class CdAudioDeviceTest : public ::testing::Test {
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
        // An empty path means that the suite setup could not make the image. Skipping here keeps
        // the test body from running, while TearDown still runs.
        if (audioCue.isEmpty())
            GTEST_SKIP() << "the CD image could not be made (is sox installed?)";
        env = std::make_unique<testsupport::ScopedCdDevices>(QStringList {audioCue});
        // The test command's PulseAudio null sink when there is one; never a real user's speakers.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
            // The CD player and the other MCI devices take their sinks separately, so both are
            // set. With sync=true the sink keeps to the clock instead of swallowing data at once,
            // and the tests on positions and modes need that pace.
            platform::cdaudio::CdAudioPlayer::setAudioSink(QStringLiteral("fakesink sync=true"));
            platform::mci::setAudioSink(QStringLiteral("fakesink sync=true"));
        }
    }
    // Runs even when an ASSERT left the test early. A "cd" left open would make the next test's
    // open fail as a duplicate alias.
    void TearDown() override { sendString(QStringLiteral("close all")); }

    static QString openCommand(const QString& drive, const QString& alias = QStringLiteral("cd"))
    {
        // The quotes keep a path with blanks in one piece. The slash after the path is optional,
        // as the last test shows by opening the same image without it.
        return QStringLiteral("open \"%1/\" type cdaudio alias %2 wait shareable").arg(drive, alias);
    }

    // Waits until the position has passed `text` (tmsf answers compare as text).
    static bool waitForPosition(const QString& text, int timeoutMs)
    {
        // Comparing as text works because the tmsf fields are zero-padded to a fixed width, track
        // first: "02:00:00:20" sorts after "01:00:03:74". The caller must have set tmsf before.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (mciAnswer(QStringLiteral("status cd position")) >= text)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    static inline testsupport::CdImageFixture* images = nullptr;
    static inline QString audioCue;
    // Keeps the image listed as a drive until the fixture object is destroyed, which is after
    // TearDown has closed the devices.
    std::unique_ptr<testsupport::ScopedCdDevices> env;
};

} // namespace

TEST_F(CdAudioDeviceTest, AnswersTheDiscsLayoutInEachTimeFormat)
{
    ASSERT_EQ(mciAnswer(openCommand(audioCue)), "");
    // Fresh device: minutes, seconds and frames.
    EXPECT_EQ(mciAnswer("status cd time format"), "msf");
    // Three seconds and 38 frames, at 75 frames to the second, make 263 frames. The same track is
    // 3506 in milliseconds below: 263 * 1000 / 75 = 3506.67, cut to a whole number.
    EXPECT_EQ(mciAnswer("status cd length track 2"), "00:03:38");
    EXPECT_EQ(mciAnswer("status cd position"), "00:02:00");

    ASSERT_EQ(mciAnswer("set cd time format tmsf wait"), "");
    // The identity can be worked out from the layout. The tracks start at 2, 6 and 9 whole
    // seconds, counting the two seconds before track 1, and these digits add up to 17, hex 11. The
    // disc ends at second 11, which is 9 after the first start (0009), and has 3 tracks (03).
    const struct {
        const char* command;
        const char* answer;
    } tmsf[] = {
        {"status cd number of tracks wait", "3"}, {"status cd length wait", "00:09:38"},
        {"status cd length track 1", "00:04:00"}, {"status cd length track 2", "00:03:38"},
        {"status cd length track 3", "00:02:00"}, {"status cd position", "01:00:00:00"},
        {"status cd position track 3", "03:00:00:00"}, {"status cd current track", "1"}, {"status cd mode", "stopped"},
        {"status cd media present", "true"}, {"status cd time format", "tmsf"},
        {"info cd identity", "11000903"}, // what libcddb (and GStreamer's discid tag) give
    };
    for (const auto& c : tmsf)
        EXPECT_EQ(mciAnswer(QLatin1String(c.command)), QLatin1String(c.answer)) << c.command;
    EXPECT_EQ(mciAnswer("status cd length track 4"), err(kErrOutOfRange));

    ASSERT_EQ(mciAnswer("set cd time format milliseconds"), "");
    EXPECT_EQ(mciAnswer("status cd length track 2"), "3506");
    // Milliseconds count from the start of track 1, whereas the same place reads 00:02:00 in msf.
    EXPECT_EQ(mciAnswer("status cd position"), "0");
    EXPECT_EQ(mciAnswer("seek cd to 4500"), "");
    // 4500 ms is 337.5 frames. The seek lands on frame 337, which is 4493.3 ms, and since track 1
    // has 300 frames this is in track 2.
    EXPECT_EQ(mciAnswer("status cd position wait"), "4493"); // whole sectors
    EXPECT_EQ(mciAnswer("status cd current track"), "2");
    EXPECT_EQ(mciAnswer("set cd time format frames"), err(kErrBadTimeFormat));
    // A refused format leaves the one set before in force.
    EXPECT_EQ(mciAnswer("status cd time format"), "milliseconds");
}

TEST_F(CdAudioDeviceTest, PlaysPausesStopsAndSeeksWithTheModeAtEachStep)
{
    ASSERT_EQ(mciAnswer(openCommand(audioCue)), "");
    ASSERT_EQ(mciAnswer("set cd time format tmsf wait"), "");

    // From 0.4 s before the end of track 1 on into track 2.
    ASSERT_EQ(mciAnswer("play cd from 1:0:3:45"), "");
    EXPECT_EQ(mciAnswer("status cd mode"), "playing");
    EXPECT_TRUE(mciAnswer("status cd position").startsWith("01:00:03"));
    // Frame 20 of track 2 is about 0.7 s of play from the start point, so the limit leaves ample
    // room and the wait proves that play crosses the track border.
    ASSERT_TRUE(waitForPosition("02:00:00:20", 3000));
    EXPECT_EQ(mciAnswer("status cd mode"), "playing");
    EXPECT_EQ(mciAnswer("status cd current track"), "2");

    ASSERT_EQ(mciAnswer("pause cd"), "");
    EXPECT_EQ(mciAnswer("status cd mode"), "paused");
    const QString paused = mciAnswer("status cd position");
    QTest::qWait(250);
    EXPECT_EQ(mciAnswer("status cd position"), paused);
    ASSERT_EQ(mciAnswer("play cd"), ""); // plays on from the pause
    EXPECT_EQ(mciAnswer("status cd mode"), "playing");
    QTest::qWait(250);
    EXPECT_GT(mciAnswer("status cd position"), paused);

    ASSERT_EQ(mciAnswer("stop cd wait"), "");
    EXPECT_EQ(mciAnswer("status cd mode"), "stopped");
    const QString stopped = mciAnswer("status cd position");
    // Stopping keeps the place reached instead of going back to the start. Track 2 lasts 3.5 s, so
    // the short waits above do not run past it.
    EXPECT_TRUE(stopped.startsWith("02:")) << stopped.toStdString();
    QTest::qWait(200);
    EXPECT_EQ(mciAnswer("status cd position"), stopped);

    // Fields left out of a tmsf position count as zero, so "3" is the start of track 3.
    ASSERT_EQ(mciAnswer("seek cd to 3"), "");
    EXPECT_EQ(mciAnswer("status cd mode"), "stopped");
    EXPECT_EQ(mciAnswer("status cd position"), "03:00:00:00");
    // A seek while playing stops the disc where it lands.
    ASSERT_EQ(mciAnswer("play cd from 1"), "");
    ASSERT_EQ(mciAnswer("seek cd to 2"), "");
    EXPECT_EQ(mciAnswer("status cd mode"), "stopped");
    EXPECT_EQ(mciAnswer("status cd position"), "02:00:00:00");
    EXPECT_EQ(mciAnswer("seek cd to start"), "");
    EXPECT_EQ(mciAnswer("status cd position"), "01:00:00:00");

    // Positions off the disc are refused and change nothing.
    for (const char* bad :
        {"seek cd to 4", "seek cd to 0", "play cd from 3:0:5", "play cd from 2 to 1", "play cd from 1:0:60"})
        EXPECT_EQ(mciAnswer(QLatin1String(bad)), err(kErrOutOfRange)) << bad;
    // Each refused command breaks a different bound: the disc has no track 4 or 0, track 3 is only
    // 2 s long, a range may not run backwards, and second 60 lies beyond the 4 s of track 1. The
    // state is still what the seek to the start left.
    EXPECT_EQ(mciAnswer("status cd mode"), "stopped");
    EXPECT_EQ(mciAnswer("status cd position"), "01:00:00:00");
}

TEST_F(CdAudioDeviceTest, PlayingToTheEndStopsOnTheLastTrack)
{
    ASSERT_EQ(mciAnswer(openCommand(audioCue)), "");
    ASSERT_EQ(mciAnswer("set cd time format tmsf wait"), "");
    ASSERT_EQ(mciAnswer("play cd from 3:0:1:45"), ""); // the last 0.4 s
    QElapsedTimer clock;
    clock.start();
    // Play without "wait" returns at once, so the end has to be polled for. If the disc never
    // stops, the limit ends the loop and the mode check below fails.
    while (mciAnswer("status cd mode") == "playing" && clock.elapsed() < 5000)
        QTest::qWait(50);
    EXPECT_EQ(mciAnswer("status cd mode"), "stopped");
    EXPECT_EQ(mciAnswer("status cd position").left(2), "03");
    EXPECT_EQ(mciAnswer("status cd current track"), "3");
}

TEST_F(CdAudioDeviceTest, ADriveWithoutItsDiscIsNotReady)
{
    // This test deletes its disc, so it makes one of its own: the shared image must survive for
    // the other tests.
    testsupport::CdImageFixture own;
    const QString cue = own.makeAudio(QStringLiteral("brief"), {QStringLiteral("3")});
    ASSERT_FALSE(cue.isEmpty());
    testsupport::ScopedCdDevices both({audioCue, cue});

    ASSERT_EQ(mciAnswer(openCommand(cue)), "");
    ASSERT_EQ(mciAnswer("set cd time format tmsf"), "");
    ASSERT_EQ(mciAnswer("play cd"), "");
    // Takes the disc away in the middle of play. Mode and media present must still answer, since
    // they are how a program learns of it, while commands that need the disc are refused.
    QFile::remove(cue);
    QFile::remove(own.folder() + QStringLiteral("/brief.bin"));
    EXPECT_EQ(mciAnswer("status cd mode"), "not ready");
    EXPECT_EQ(mciAnswer("status cd media present"), "false");
    for (const char* command : {"status cd position", "status cd number of tracks wait", "status cd length wait",
             "info cd identity", "play cd", "seek cd to 1", "pause cd"})
        EXPECT_EQ(mciAnswer(QLatin1String(command)), err(kErrDeviceNotReady)) << command;
    EXPECT_EQ(mciAnswer("close cd"), "");
}

TEST_F(CdAudioDeviceTest, TheDoorOfAnImageTakesTheDiscAwayUntilClosed)
{
    ASSERT_EQ(mciAnswer(openCommand(audioCue)), "");
    ASSERT_EQ(mciAnswer("set cd time format tmsf"), "");
    ASSERT_EQ(mciAnswer("play cd from 2"), "");
    ASSERT_EQ(mciAnswer("set cd door open"), "");
    EXPECT_EQ(mciAnswer("status cd mode"), "open");
    EXPECT_EQ(mciAnswer("status cd media present"), "false");
    EXPECT_EQ(mciAnswer("status cd number of tracks"), err(kErrDeviceNotReady));
    EXPECT_FALSE(platform::media::driveReady(audioCue)); // the whole program sees it
    ASSERT_EQ(mciAnswer("set cd door closed"), "");
    EXPECT_EQ(mciAnswer("status cd mode"), "stopped");
    EXPECT_EQ(mciAnswer("status cd media present"), "true");
    // Closing the door starts afresh at track 1, although play had begun on track 2.
    EXPECT_EQ(mciAnswer("status cd position"), "01:00:00:00");
}

TEST_F(CdAudioDeviceTest, OpensOnlyListedDrivesAndCloseAllClosesEveryDevice)
{
    // The test expects /dev/sr0 to be refused as an unlisted drive, which a machine with a real
    // drive might not do.
    if (!platform::cdrom::hardwareDrives().isEmpty())
        GTEST_SKIP() << "this machine has CD drives of its own";
    {
        testsupport::ScopedCdDevices none({});
        EXPECT_EQ(mciAnswer(openCommand(audioCue)), err(kErrFileNotFound));
        EXPECT_EQ(mciAnswer("open /dev/sr0/ type cdaudio alias cd wait shareable"), err(kErrFileNotFound));
        // A refused open must leave no device behind, not even one holding the alias.
        EXPECT_EQ(openDeviceCount(), 0);
        for (const char* command : {"status cd mode", "play cd", "set cd door open", "info cd identity"})
            EXPECT_EQ(mciAnswer(QLatin1String(command)), err(kErrDeviceNotOpen)) << command;
    }
    EXPECT_EQ(mciAnswer(openCommand(images->folder())), err(kErrFileNotFound));
    EXPECT_EQ(mciAnswer(QStringLiteral("open \"%1\" type cdaudio alias plain").arg(audioCue)), ""); // no separator
    ASSERT_EQ(mciAnswer(openCommand(audioCue)), "");
    // Only the alias clashes: the open before this one succeeded although "plain" already had the
    // same image open.
    EXPECT_EQ(mciAnswer(openCommand(audioCue)), err(kErrDuplicateAlias));

    // Adds a playing device of another type, so that "close all" is tested across types. Without
    // the tools "song" is never opened, and the check on it at the end holds just the same.
    if (testsupport::MediaFixtures::toolsPresent()) {
        const QString wav = testsupport::MediaFixtures::instance().wav(3);
        ASSERT_EQ(mciAnswer("open \"" + wav + "\" type waveaudio alias song"), "");
        ASSERT_EQ(mciAnswer("play song"), "");
    }
    ASSERT_EQ(mciAnswer("play cd"), "");
    EXPECT_EQ(mciAnswer("close all"), "");
    EXPECT_EQ(openDeviceCount(), 0);
    EXPECT_EQ(mciAnswer("status song mode"), err(kErrDeviceNotOpen));
    EXPECT_EQ(mciAnswer("status cd mode"), err(kErrDeviceNotOpen));
}
