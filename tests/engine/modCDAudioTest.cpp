/*
 * Drives the modCDAudio routines against a disc image and checks both the command strings they
 * send and what the device answers. The fixture makes one audio image for the whole suite, offers
 * it as the CD drive for each test and closes the devices afterwards. Most tests load the disc
 * through the drive list and CDReopen, then call the routines and compare positions, modes and
 * lengths. Where the exact commands matter, a CommandLog records them through the process-wide
 * observer. The routines share the alias "cd" and CommonRoutines::DriveItem, so DriveItem has to
 * be set before the disc is opened.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include "CdImageFixture.h"
#include "MediaFixtures.h"
#include "engine/AudioVideoPlayer.h"
#include "engine/modCDAudio.h"
#include "platform/cdaudio/CdAudioPlayer.h"
#include "platform/cdrom/CdDrive.h"
#include "platform/mci/MciDevice.h"
#include "services/CdDrives.h"

using namespace modCDAudio;

namespace {

// Every command string sent while it lives, with its result code.
class CommandLog {
public:
    CommandLog()
    {
        // The observer holds a pointer to this object, so the destructor has to remove it before
        // the lists go.
        platform::mci::setCommandObserver([this](const QString& command, platform::mci::MciError code, const QString&) {
            m_commands << command;
            m_codes << code;
        });
    }
    ~CommandLog() { platform::mci::setCommandObserver({}); }
    // Empties the log, so each call returns only what was sent since the last one. The codes are
    // cleared too: read codes() first when both are needed.
    QStringList take()
    {
        const QStringList c = m_commands;
        m_commands.clear();
        m_codes.clear();
        return c;
    }
    QList<platform::mci::MciError> codes() const { return m_codes; }

private:
    QStringList m_commands;
    QList<platform::mci::MciError> m_codes;
};

// Asks the device directly and returns its raw answer, such as "stopped", where CDGetMode gives
// "Stopped". An empty string means that no answer was written.
QString status(const QString& what)
{
    QString answer;
    platform::mci::sendString(QStringLiteral("status cd ") + what, &answer);
    return answer;
}

class CdAudioCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Made once and shared by the tests, so a test that moves the image must put it back. When
        // it could not be made, audioCue stays empty and SetUp skips each test.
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
        if (audioCue.isEmpty())
            GTEST_SKIP() << "the CD image could not be made (is sox installed?)";
        // The tests expect the drive list to hold exactly the image, or nothing at all; a real
        // drive could add to it.
        if (!platform::cdrom::hardwareDrives().isEmpty())
            GTEST_SKIP() << "this machine has CD drives of its own";
        env = std::make_unique<testsupport::ScopedCdDevices>(QStringList {audioCue});
        // The test command's PulseAudio null sink when there is one; never a real user's speakers.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
            // With sync=true the sink consumes sound at clock speed instead of at once, so
            // positions advance in real time as the tests expect.
            platform::cdaudio::CdAudioPlayer::setAudioSink(QStringLiteral("fakesink sync=true"));
            platform::mci::setAudioSink(QStringLiteral("fakesink sync=true"));
        }
    }
    // Runs after a skipped SetUp as well. The devices are closed while env still offers the image,
    // since env goes only with the fixture object.
    void TearDown() override
    {
        MciCloseAll();
        CommonRoutines::DriveItem = {};
    }

    // Finds the audio CD as the CD player does and opens it.
    static void loadTheAudioCd()
    {
        // The ASSERTs here leave only this helper; the calling test goes on after a failure.
        CommonRoutines::GetAudioCdDrives();
        ASSERT_EQ(CommonRoutines::CdDriveCount, 1);
        CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(CommonRoutines::CdDriveList[0]);
        CDReopen();
        ASSERT_EQ(status(QStringLiteral("mode")), QStringLiteral("stopped"));
    }

    // Looks at the condition before the clock, so a condition that already holds succeeds even
    // with no time left. The wait between looks keeps the event loop running.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    static inline testsupport::CdImageFixture* images = nullptr;
    static inline QString audioCue;
    std::unique_ptr<testsupport::ScopedCdDevices> env;
};

} // namespace

TEST_F(CdAudioCommands, SendExactlyTheirCommandStrings)
{
    // The blank in the path shows why the open command needs its quotes; the expected string also
    // has a slash added after the file name.
    CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(QStringLiteral("/media/my discs/disc.cue"));
    CommandLog log;
    const struct {
        std::function<void()> routine;
        QStringList commands;
    } cases[] = {
        {CDPlay, {"play cd"}},
        {CDStop, {"stop cd wait"}},
        {CDPause, {"pause cd"}},
        {CDOpenDoor, {"set cd door open"}},
        {CDCloseDoor, {"set cd door closed"}},
        {MciCloseAll, {"close all"}},
        {CDOpenDevice, {"open \"/media/my discs/disc.cue/\" type cdaudio alias cd wait shareable"}},
        {CDSetTimeFormatTmsf, {"set cd time format tmsf wait"}},
        {CDSetTimeFormatMs, {"set cd time format milliseconds"}},
        {[] { CDGetTrackCount(); }, {"status cd number of tracks wait"}},
        {[] { CDGetLength(); }, {"status cd length wait"}},
        {[] { CDGetTrackLength(7); }, {"status cd length track 7"}},
        {[] { CDGetPosition(); }, {"status cd position"}},
        {[] { CDIsPlaying(); }, {"status cd mode"}},
        {[] { CDGetMode(); }, {"status cd mode"}},
        {[] { CDSeekTo(3); }, {"status cd mode", "seek cd to 3"}},
        {[] { CDPlayFrom(2); }, {"status cd mode", "seek cd to 2", "play cd"}},
        {CDReopen,
            {"close all", "open \"/media/my discs/disc.cue/\" type cdaudio alias cd wait shareable",
                "set cd time format tmsf wait"}},
    };
    // Only the strings are compared, not the result codes. The cases have no names, so the trace
    // gives their index, found by pointer difference.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << testing::PrintToString(c.commands));
        c.routine();
        EXPECT_EQ(log.take(), c.commands) << c.commands.join(" | ").toStdString();
    }
}

TEST_F(CdAudioCommands, ReadTheDiscAndFollowItsPlay)
{
    loadTheAudioCd();
    EXPECT_EQ(CDGetTrackCount(), 3);
    EXPECT_EQ(CDGetTrackLength(1), QStringLiteral("00:04:00"));
    // Lengths read minutes, seconds and frames, with 75 frames to the second: 00:03:38 is 3
    // seconds and 38 frames. The three tracks add up to the 00:09:38 below.
    EXPECT_EQ(CDGetTrackLength(2), QStringLiteral("00:03:38"));
    EXPECT_EQ(CDGetTrackLength(3), QStringLiteral("00:02:00"));
    EXPECT_EQ(CDGetLength(), QStringLiteral("00:09:38"));
    // Positions read track, minutes and seconds, so this is the very start of track 1.
    EXPECT_EQ(CDGetPosition(), QStringLiteral("01:00:00"));
    EXPECT_EQ(CDGetMode(), QStringLiteral("Stopped"));
    EXPECT_FALSE(CDIsPlaying());

    CommandLog log;
    CDSeekTo(3); // stopped: only moves
    EXPECT_EQ(log.take(), (QStringList {"status cd mode", "seek cd to 3"}));
    EXPECT_EQ(CDGetPosition(), QStringLiteral("03:00:00"));
    EXPECT_EQ(CDGetMode(), QStringLiteral("Stopped"));

    CDPlayFrom(1);
    EXPECT_EQ(CDGetMode(), QStringLiteral("Playing"));
    EXPECT_TRUE(CDIsPlaying());
    // Drops the commands of CDPlayFrom and the queries after it, so that the next take holds those
    // of CDSeekTo alone.
    log.take();
    CDSeekTo(2); // playing: plays on from there
    EXPECT_EQ(log.take(), (QStringList {"status cd mode", "play cd from 2"}));
    EXPECT_TRUE(CDIsPlaying());
    // The seconds are cut off because the disc is running.
    EXPECT_EQ(CDGetPosition().left(5), QStringLiteral("02:00"));

    CDPause();
    EXPECT_EQ(CDGetMode(), QString()); // paused reads as neither
    EXPECT_FALSE(CDIsPlaying());
    const QString paused = CDGetPosition();
    CDPlay();
    EXPECT_TRUE(CDIsPlaying());
    CDStop();
    EXPECT_EQ(CDGetMode(), QStringLiteral("Stopped"));
    // Stopping does not go back to the start. The fields have a fixed width, so comparing the
    // strings compares the times.
    EXPECT_GE(CDGetPosition(), paused);

    // Across the end of track 1 into track 2, in real time.
    CDPlayFrom(1);
    // Track 1 lasts 4 seconds, so a skip to 3.6 leaves about 0.4 seconds to play before track 2,
    // well within the 2 seconds allowed below.
    ASSERT_TRUE(CDSkipForward(3600));
    EXPECT_EQ(CDGetPosition(), QStringLiteral("01:00:03"));
    EXPECT_TRUE(waitUntil([] { return CDGetPosition().startsWith(QStringLiteral("02:")); }, 2000));
    EXPECT_EQ(CDGetMode(), QStringLiteral("Playing"));
    EXPECT_EQ(status(QStringLiteral("time format")), QStringLiteral("tmsf"));
}

TEST_F(CdAudioCommands, SkipsStayWithinTheDiscAndAlwaysReturnToTmsf)
{
    loadTheAudioCd();
    CDSeekTo(2);
    ASSERT_TRUE(CDSkipForward(2000));
    EXPECT_EQ(CDGetPosition(), QStringLiteral("02:00:02"));
    EXPECT_EQ(CDGetMode(), QStringLiteral("Stopped")); // a paused or stopped disc only moves
    ASSERT_TRUE(CDSkipBackward(2000));
    EXPECT_EQ(CDGetPosition(), QStringLiteral("02:00:00"));

    CommandLog log;
    // Two seconds in, five seconds back: the device refuses the negative target.
    CDSeekTo(1);
    ASSERT_TRUE(CDSkipForward(2000));
    log.take();
    // The target is 2000 - 5000 = -3000 ms. The result is true although the device refuses the
    // seek: it tells that a position could be read, not that the disc moved.
    EXPECT_TRUE(CDSkipBackward(5000));
    // Taken before take(), which clears the codes. The seek is the fourth of five commands, so its
    // code has index 3 as well.
    const QList<platform::mci::MciError> codes = log.codes();
    const QStringList sent = log.take();
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent[3], QStringLiteral("seek cd to -3000"));
    EXPECT_EQ(codes.value(3), platform::mci::kErrOutOfRange);
    EXPECT_EQ(CDGetPosition(), QStringLiteral("01:00:02"));
    EXPECT_EQ(status(QStringLiteral("time format")), QStringLiteral("tmsf"));
    // Past the end while playing: refused, the disc plays on.
    CDPlay();
    // A minute ahead lies far beyond a disc of less than 10 seconds.
    EXPECT_TRUE(CDSkipForward(60000));
    EXPECT_TRUE(CDIsPlaying());
    EXPECT_EQ(status(QStringLiteral("time format")), QStringLiteral("tmsf"));

    // No position to read (the image has gone): no move, and still back to tmsf.
    CDStop();
    QFile::rename(audioCue, audioCue + QStringLiteral(".away"));
    log.take();
    // From here to the renaming back there are only EXPECTs, so a failed check cannot leave the
    // shared image under its other name.
    EXPECT_FALSE(CDSkipForward(1000));
    EXPECT_FALSE(CDSkipBackward(1000));
    const QStringList failed = log.take();
    EXPECT_EQ(failed.filter(QStringLiteral("seek")).size() + failed.filter(QStringLiteral("play")).size(), 0);
    EXPECT_EQ(failed.last(), QStringLiteral("set cd time format tmsf wait"));
    EXPECT_EQ(status(QStringLiteral("time format")), QStringLiteral("tmsf"));
    EXPECT_EQ(status(QStringLiteral("mode")), QStringLiteral("not ready"));
    EXPECT_EQ(CDGetMode(), QString());
    EXPECT_EQ(CDGetPosition(), QString());
    QFile::rename(audioCue + QStringLiteral(".away"), audioCue);
}

TEST_F(CdAudioCommands, WithoutADriveEveryQueryIsEmptyAndNothingBreaks)
{
    // Replaces the fixture's list with an empty one for this test. The image file is still there,
    // but no drive offers it, so CDReopen opens nothing.
    testsupport::ScopedCdDevices none({});
    CommonRoutines::GetCdDrives();
    EXPECT_EQ(CommonRoutines::CdDriveCount, 0);
    CommonRoutines::GetAudioCdDrives();
    EXPECT_EQ(CommonRoutines::CdDriveCount, 0);
    CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(audioCue);
    CDReopen();
    EXPECT_EQ(platform::mci::openDeviceCount(), 0);
    EXPECT_EQ(CDGetTrackCount(), std::nullopt);
    EXPECT_EQ(CDGetLength(), QString());
    EXPECT_EQ(CDGetTrackLength(1), QString());
    EXPECT_EQ(CDGetPosition(), QString());
    EXPECT_EQ(CDGetMode(), QString());
    EXPECT_FALSE(CDIsPlaying());
    EXPECT_FALSE(CDSkipForward(1000));
    // These have no result to check; the test only requires that they return.
    CDPlayFrom(1);
    CDPause();
    CDStop();
    CDOpenDoor();
    CDCloseDoor();
}

TEST_F(CdAudioCommands, DoorCommandsOnAnImage)
{
    loadTheAudioCd();
    CDPlay();
    CDOpenDoor();
    EXPECT_EQ(status(QStringLiteral("mode")), QStringLiteral("open"));
    EXPECT_EQ(status(QStringLiteral("media present")), QStringLiteral("false"));
    EXPECT_FALSE(CommonRoutines::DriveItem.IsReady());
    EXPECT_EQ(CDGetTrackCount(), std::nullopt);
    CommonRoutines::GetAudioCdDrives();
    EXPECT_EQ(CommonRoutines::CdDriveCount, 0);
    // The device stays open through both door commands, so the tracks can be read again without
    // CDReopen. The disc comes back stopped, though it was playing when the door opened.
    CDCloseDoor();
    EXPECT_EQ(status(QStringLiteral("media present")), QStringLiteral("true"));
    EXPECT_EQ(CDGetMode(), QStringLiteral("Stopped"));
    EXPECT_EQ(CDGetTrackCount(), 3);
}

TEST_F(CdAudioCommands, ReopeningClosesAMediaFileOfThePlayer)
{
    if (!testsupport::MediaFixtures::toolsPresent())
        GTEST_SKIP() << "sox, lame or ffmpeg missing";
    AudioVideoPlayer player;
    player.ReadProperties({{"ChildNo", 0.0}, {"MinimumWidth", 4095}, {"Type", 0}});
    player.setFileName(testsupport::MediaFixtures::instance().wav(3));
    player.Play();
    ASSERT_EQ(platform::mci::openDeviceCount(), 1);

    // The "close all" that CDReopen sends first also closes the player's file, which is why the
    // count stays at 1 instead of reaching 2.
    loadTheAudioCd();
    EXPECT_EQ(platform::mci::openDeviceCount(), 1); // the disc only
    EXPECT_TRUE(player.Loaded()); // the player still counts its file as loaded
    EXPECT_EQ(CDGetTrackCount(), 3);
}

TEST_F(CdAudioCommands, TrackCountReadsOneOrTwoDigits)
{
    for (int tracks : {1, 9, 12}) {
        SCOPED_TRACE(tracks);
        testsupport::CdImageFixture own;
        // One length for each track, 0.2 seconds: 0.2 * 75 = 15 frames, the 00:00:15 expected of
        // the last track.
        const QString cue = own.makeAudio(QStringLiteral("many"), QStringList(tracks, QStringLiteral("0.2")));
        ASSERT_FALSE(cue.isEmpty());
        testsupport::ScopedCdDevices only({cue});
        CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(cue);
        CDReopen();
        EXPECT_EQ(CDGetTrackCount(), tracks);
        EXPECT_EQ(CDGetTrackLength(tracks), QStringLiteral("00:00:15"));
        // Closes the disc before its image and drive list go at the end of the pass.
        MciCloseAll();
    }
}
