#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include "MediaFixtures.h"
#include "PrivateDisplayServer.h"
#include "TestSupport.h"
#include "engine/AudioVideoPlayer.h"
#include "engine/VideoModule.h"
#include "platform/mci/MciDevice.h"
#include "platform/profile/ProfileFile.h"

namespace mci = platform::mci;

using testsupport::MediaFixtures;

namespace {

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return done();
}

// What the fake device answers: lengths per time format (a frames length of -1 refuses the
// frames format) and whether it has a picture.
struct Script {
    qint64 lengthMs = 10000;
    qint64 lengthFrames = 250;
    bool hasPicture = true;
};

// A device whose answers the test sets.
struct FakeDevice : mci::MciDevice {
    static inline Script script;
    mci::TimeFormat format = mci::TimeFormat::Milliseconds;
    mci::MciError setTimeFormat(mci::TimeFormat f) override
    {
        if (f == mci::TimeFormat::Frames && script.lengthFrames < 0)
            return mci::kErrBadTimeFormat;
        format = f;
        return mci::kOk;
    }
    mci::MciError status(mci::StatusItem item, std::optional<int>, QString& answer) override
    {
        const bool frames = format == mci::TimeFormat::Frames;
        if (item == mci::StatusItem::Length)
            answer = QString::number(frames ? script.lengthFrames : script.lengthMs);
        else if (item == mci::StatusItem::Position)
            answer = QStringLiteral("0");
        else
            return mci::kErrUnsupportedFunction;
        return mci::kOk;
    }
    mci::MciError whereDestination(QString& answer) override
    {
        if (!script.hasPicture)
            return mci::kErrUnsupportedFunction;
        answer = QStringLiteral("0 0 320 240");
        return mci::kOk;
    }
    mci::MciError play(const std::optional<QString>&, const std::optional<QString>&) override { return mci::kOk; }
    mci::MciError stop() override { return mci::kOk; }
    mci::MciError putWindow(const QRect&) override { return mci::kOk; }
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mci::setAudioSink(QStringLiteral("fakesink sync=true"));
        mci::setCommandObserver([this](const QString& command, mci::MciError, const QString&) { commands << command; });
        FakeDevice::script = Script();
        mci::registerDeviceType(QStringLiteral("fake"), [](const mci::OpenParams&, mci::MciError& e) {
            e = mci::kOk;
            return std::make_unique<FakeDevice>();
        });
    }
    void TearDown() override
    {
        player.reset();
        mci::sendString(QStringLiteral("close all"));
        mci::setCommandObserver({});
        mci::resetDeviceTypes();
        mci::setAudioSink(QString());
    }

    // The program's own instance: audio type, ChildNo 0, MinimumWidth 4095.
    AudioVideoPlayer& makePlayer(qint64 type = 0)
    {
        player = std::make_unique<AudioVideoPlayer>();
        player->ReadProperties({{"ChildNo", 0.0}, {"MinimumWidth", 4095}, {"Type", type}});
        connect();
        commands.clear();
        return *player;
    }
    void connect()
    {
        AudioVideoPlayer* p = player.get();
        QObject::connect(p, &AudioVideoPlayer::PlayStateChange, [this](int s) {
            events << QStringLiteral("state %1").arg(s);
            if (onState)
                onState(s);
        });
        QObject::connect(p, &AudioVideoPlayer::OnPlayerError,
            [this](const QString& text, int n) { events << QStringLiteral("error %1 %2").arg(n).arg(text); });
        QObject::connect(p, &AudioVideoPlayer::OnPlayStart, [this] { events << QStringLiteral("start"); });
        QObject::connect(p, &AudioVideoPlayer::OnPlayFinish, [this] { events << QStringLiteral("finish"); });
    }
    // Skips the test without the tools; callers return when IsSkipped().
    static void needMedia()
    {
        if (!MediaFixtures::toolsPresent())
            GTEST_SKIP() << "sox, lame or ffmpeg missing";
    }
    QString openCommand(const QString& path, const char* type, const char* alias) const
    {
        return QStringLiteral("open \"%1\" type %2 Alias %3 parent %4 Style 1073741824")
            .arg(path, QLatin1String(type), QLatin1String(alias))
            .arg(quintptr(player->findChild<QWidget*>("FrameVideo")->winId()));
    }
    QString take()
    {
        QString all = events.join(", ");
        events.clear();
        return all;
    }

    testsupport::ScopedConfigDir config;
    std::unique_ptr<AudioVideoPlayer> player;
    QStringList commands;
    QStringList events;
    std::function<void(int)> onState;
};

TEST(AudioVideoPlayerText, ErrorNumberAndLeadingNumbers)
{
    EXPECT_EQ(VideoModule::leadingNumber(" 42abc"), 42);
    EXPECT_EQ(VideoModule::leadingNumber("3.5:00"), 3.5);
    EXPECT_EQ(VideoModule::leadingNumber("-7"), -7);
    EXPECT_EQ(VideoModule::leadingNumber("ied"), 0);
    EXPECT_EQ(VideoModule::leadingNumber(""), 0);
}

TEST_F(PlayerTest, CreationChecksTheDriverEntriesOfSystemIni)
{
    const QString ini = platform::profile::systemIniPath();
    {
        AudioVideoPlayer p;
    }
    EXPECT_EQ(platform::profile::readString(ini, "MCI", "MPEGVideo", "None"), "mciqtz.drv");
    EXPECT_EQ(platform::profile::readString(ini, "mci", "Sequencer", "None"), "mciseq.drv");
    EXPECT_EQ(platform::profile::readString(ini, "MCI", "avivideo", "None"), "mciavi.drv");

    // Exact entries are left alone byte for byte; a value in other case is rewritten, and the
    // rest of the file stays.
    const QByteArray exact
        = "[boot]\r\nshell=x\r\n[MCI]\r\nMPEGVideo=mciqtz.drv\r\nsequencer=mciseq.drv\r\navivideo=mciavi.drv\r\n";
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(exact);
    f.close();
    {
        AudioVideoPlayer p;
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), exact);
    f.close();

    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(exact).replace("mciqtz.drv", "MCIQTZ.DRV"));
    f.close();
    {
        AudioVideoPlayer p;
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), exact);
}

TEST_F(PlayerTest, LoadPlayPauseResumeStopSendExactCommandsAndEvents)
{
    needMedia();
    if (IsSkipped())
        return;
    AudioVideoPlayer& p = makePlayer();
    const QString wav = MediaFixtures::instance().wav(3);
    p.setFileName(wav);
    EXPECT_EQ(commands,
        QStringList({openCommand(wav, "MPEGVideo", "0movie"), "Where 0movie destination", "Where 0movie destination",
            "set 0movie time format ms", "status 0movie length", "set 0movie time format frames",
            "status 0movie length", "set 0movie time format frames", "status 0movie length",
            "set 0movie time format ms", "status 0movie length"}));
    EXPECT_EQ(take(), "state 3");
    EXPECT_EQ(p.StatusText(), "Loaded successfully");
    EXPECT_EQ(p.PlayState(), 4);
    EXPECT_EQ(p.FrameRate(), 1000);
    EXPECT_EQ(p.LengthFrames(), 3000);
    EXPECT_EQ(p.Duration(), 3);
    EXPECT_EQ(p.VideoWidth(), -1);
    EXPECT_TRUE(p.PicturePresent()); // the audio type always counts as having its panel
    EXPECT_EQ(p.TotalTimeText(), "/ 00:03");
    EXPECT_EQ(p.Length(), "0:03");
    EXPECT_EQ(p.TimeLabelText(), "00:00 / 00:03");
    EXPECT_EQ(p.LastResult(), "Success");
    EXPECT_EQ(VideoModule::Mp3Flag, "False");

    commands.clear();
    p.Play();
    EXPECT_EQ(
        commands, QStringList({"set 0movie time format frames", "status 0movie length", "play 0movie from 0 to 3000"}));
    EXPECT_EQ(take(), "start, state 2");
    EXPECT_EQ(p.PlayState(), 2);
    EXPECT_TRUE(p.EndWatchActive() && p.ClockActive());
    p.Play(); // already playing: nothing
    EXPECT_EQ(take(), "");

    commands.clear();
    p.Pause();
    EXPECT_EQ(commands, QStringList {"Pause 0movie"});
    EXPECT_EQ(take(), "state 1");
    EXPECT_EQ(p.StatusText(), "Paused");
    EXPECT_FALSE(p.EndWatchActive() || p.ClockActive());

    commands.clear();
    p.Play();
    EXPECT_EQ(commands, QStringList {"Resume 0movie"});
    EXPECT_EQ(take(), "state 2");
    p.Pause();
    p.Pause();
    EXPECT_EQ(take(), "state 1, state 2");
    EXPECT_EQ(p.TransportState(), "Play");

    commands.clear();
    p.StopPlay();
    EXPECT_EQ(commands, QStringList {"Stop 0movie"});
    EXPECT_EQ(take(), "state 0");
    EXPECT_EQ(p.StatusText(), "Stopped");
    EXPECT_TRUE(p.EndWatchActive()); // the end watch keeps running after a stop
    EXPECT_FALSE(p.ClockActive());
    p.StopPlay(); // not started: no event, status still set
    EXPECT_EQ(take(), "");

    p.Play(); // from the start again, without OnPlayStart
    EXPECT_EQ(take(), "state 2");

    commands.clear();
    p.setFileName(QString());
    EXPECT_EQ(commands, QStringList {"Close 0movie"});
    EXPECT_EQ(take(), "");
    EXPECT_EQ(p.StatusText(), "Idle");
    EXPECT_FALSE(p.PicturePresent());
    EXPECT_EQ(mci::openDeviceCount(), 0);
}

TEST_F(PlayerTest, EveryKindOfMediaLoads)
{
    needMedia();
    if (IsSkipped())
        return;
    MediaFixtures& f = MediaFixtures::instance();
    const struct {
        QString path;
        qint64 type;
        qint64 frameRate, minDuration, maxDuration;
        bool picture;
    } cases[] = {
        {f.wav(3), 0, 1000, 3, 3, true}, {f.mp3(3), 0, 1000, 3, 3, true}, {f.wma(3), 0, 1000, 3, 3, true},
        {f.midi(), 0, 1000, 2, 3, true}, {f.avi(), 1, 25, 10, 10, true}, {f.avi(), 0, 25, 10, 10, true},
        {f.wav(3), 1, 1000, 3, 3, false}, // video type, no picture
    };
    for (const auto& c : cases) {
        AudioVideoPlayer& p = makePlayer(c.type);
        p.setFileName(c.path);
        const std::string what = c.path.toStdString() + " type " + std::to_string(c.type);
        SCOPED_TRACE(what);
        EXPECT_EQ(p.StatusText(), "Loaded successfully") << what;
        EXPECT_EQ(take(), "state 3") << what;
        EXPECT_EQ(p.FrameRate(), c.frameRate) << what;
        EXPECT_GE(p.Duration(), c.minDuration) << what;
        EXPECT_LE(p.Duration(), c.maxDuration) << what;
        EXPECT_EQ(p.PicturePresent(), c.picture) << what;
        EXPECT_EQ(p.TotalTimeText(), "/ " + AudioVideoPlayer::FormatTime(p.Duration())) << what;
    }
}

TEST_F(PlayerTest, PauseBeforeAnyLoadAndOnANeverStartedFile)
{
    needMedia();
    if (IsSkipped())
        return;
    AudioVideoPlayer& p = makePlayer();
    p.Pause();
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_EQ(p.StatusText(), "File not loaded");
    EXPECT_EQ(take(), "error 0 ");

    p.setFileName(MediaFixtures::instance().wav(3));
    take();
    commands.clear();
    p.Pause();
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_EQ(p.PlayState(), 1);
    EXPECT_EQ(take(), "");
    p.Play();
    EXPECT_EQ(commands.last(), "play 0movie from 0 to 3000");
    EXPECT_EQ(take(), "state 2");
}

TEST_F(PlayerTest, Mp3PlaysFrom180WhateverTheCase)
{
    needMedia();
    if (IsSkipped())
        return;
    AudioVideoPlayer& p = makePlayer();
    const QString upper = MediaFixtures::instance().path("song.MP3");
    QFile::copy(MediaFixtures::instance().mp3(3), upper);
    p.setFileName(upper);
    EXPECT_EQ(commands.first(), openCommand(upper, "MPEGVideo", "0movie"));
    EXPECT_EQ(VideoModule::Mp3Flag, "True");
    commands.clear();
    p.Play();
    EXPECT_EQ(commands, QStringList({"set 0movie time format frames", "status 0movie length", "play 0movie from 180"}));
}

TEST_F(PlayerTest, SeeksAndSkipsNeverGoBelow180)
{
    needMedia();
    if (IsSkipped())
        return;
    AudioVideoPlayer& p = makePlayer();
    p.setFileName(MediaFixtures::instance().wav(3));
    p.setCurrentPosition(1); // not started: no command
    p.Play();
    commands.clear();
    p.setCurrentPosition(1);
    p.setCurrentPosition(0);
    p.setCurrentPosition(3);
    EXPECT_EQ(commands, QStringList({"play 0movie from 1000", "play 0movie from 180", "play 0movie from 3000"}));
    EXPECT_EQ(p.PositionFrames(), 3000);
    EXPECT_EQ(p.CurrentPosition(), 3);
    EXPECT_EQ(p.CurrentTime(), "00:03");
    // The end watch ends the file at once after a seek to its length.
    EXPECT_TRUE(waitFor([&] { return p.PlayState() == 0; }, 1000));

    // A skip past the end is refused by the device; the skip then plays from the length.
    p.Play();
    p.setFastForwardBySec(5);
    commands.clear();
    p.SkipForward();
    ASSERT_EQ(commands.size(), 4);
    EXPECT_EQ(commands[0], "status 0movie position");
    EXPECT_TRUE(commands[1].startsWith("play 0movie from 50")) << commands[1].toStdString();
    EXPECT_EQ(commands.mid(2), QStringList({"play 0movie from 3000", "status 0movie position"}));
    p.Play();
    commands.clear();
    p.SkipBackward();
    EXPECT_EQ(commands.mid(1, 1), QStringList({"play 0movie from 180"}));
    take();

    // Paused: resume, move, pause again.
    p.Pause();
    commands.clear();
    p.setCurrentPosition(2);
    EXPECT_EQ(commands, QStringList({"Resume 0movie", "play 0movie from 2000", "Pause 0movie"}));
    EXPECT_EQ(take(), "state 1, state 2, state 1");
}

TEST_F(PlayerTest, FailedLoadsEndInTheFailurePathQuicklyWithNothingOpen)
{
    needMedia();
    if (IsSkipped())
        return;
    MediaFixtures& f = MediaFixtures::instance();
    mci::sendString("open \"" + f.wav() + "\" type waveaudio alias warm"); // load the plug-ins first
    mci::sendString("close warm");
    for (const QString& path :
        {f.path("gone.mp3"), f.empty(), f.truncated(), f.randomBytes(), f.textAsMp3(), f.huge()}) {
        AudioVideoPlayer& p = makePlayer();
        QElapsedTimer t;
        t.start();
        const qint64 cpu = testsupport::processCpuMs();
        p.setFileName(path);
        EXPECT_LT(testsupport::processCpuMs() - cpu, 1000) << path.toStdString();
        EXPECT_LT(t.elapsed(), testsupport::wallBound(1000)) << path.toStdString();
        EXPECT_EQ(take(), "state 3, state 0, finish") << path.toStdString();
        EXPECT_EQ(p.StatusText(), "Stopped");
        EXPECT_EQ(p.ChildNo(), 1.0);
        EXPECT_FALSE(p.Loaded());
        EXPECT_EQ(mci::openDeviceCount(), 0) << path.toStdString();
        // The stop sent by the failure goes to an alias that is not open.
        EXPECT_TRUE(commands.contains("Stop 0movie"));
        EXPECT_TRUE(p.LastResult().startsWith("MCI err 264"));

        // Play loads again, fails again under the next alias and reports the error.
        commands.clear();
        p.Play();
        EXPECT_TRUE(commands.first().contains(" Alias 1movie "));
        EXPECT_EQ(take(), "state 3, state 0, finish, error 264 " + p.LastResult()) << path.toStdString();
        EXPECT_EQ(p.StatusText(), "File not loaded");
        EXPECT_EQ(p.PlayState(), 4);
        EXPECT_EQ(mci::openDeviceCount(), 0);
    }
}

TEST_F(PlayerTest, AviNamesGetASecondAttemptWithTheAviDevice)
{
    needMedia();
    if (IsSkipped())
        return;
    MediaFixtures& f = MediaFixtures::instance();
    const struct {
        QString name;
        QStringList types; // device types of the opens, in order
        const char* events;
    } cases[] = {
        {"broken.avi", {"MPEGVideo", "AviVideo"}, "state 3, state 0, finish, state 0, finish"},
        {"BROKEN.AVI", {"MPEGVideo"}, "state 3, state 0, finish"},
        {"tune.rmi", {"sequencer"}, "state 3, state 0, finish"},
        {"TUNE.RMI", {"MPEGVideo"}, "state 3, state 0, finish"},
        {"tune.mid", {"MPEGVideo"}, "state 3, state 0, finish"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = f.path(c.name);
        QFile::copy(f.textAsMp3(), path);
        AudioVideoPlayer& p = makePlayer();
        p.setFileName(path);
        QStringList opens;
        for (const QString& cmd : commands)
            if (cmd.startsWith("open "))
                opens << cmd;
        ASSERT_EQ(opens.size(), c.types.size()) << c.name.toStdString();
        for (int i = 0; i < opens.size(); ++i)
            EXPECT_EQ(opens[i], openCommand(path, c.types[i].toLatin1(), QStringLiteral("%1movie").arg(i).toLatin1()));
        EXPECT_EQ(take(), QLatin1String(c.events)) << c.name.toStdString();
        EXPECT_EQ(p.ChildNo(), double(c.types.size()));
    }

    // A file the general device refuses but the AVI device opens loads on the second attempt.
    mci::registerDeviceType(
        "MPEGVideo", [](const mci::OpenParams&, mci::MciError& e) -> std::unique_ptr<mci::MciDevice> {
            e = mci::kErrInvalidFile;
            return nullptr;
        });
    AudioVideoPlayer& p = makePlayer(1);
    p.setFileName(f.avi());
    EXPECT_EQ(take(), "state 3, state 0, finish");
    EXPECT_TRUE(p.Loaded());
    EXPECT_EQ(p.DeviceType(), "AviVideo");
    EXPECT_EQ(p.StatusText(), "Loaded successfully");
    EXPECT_TRUE(commands.contains(openCommand(f.avi(), "AviVideo", "1movie")));
}

TEST_F(PlayerTest, HostMayLoadAnotherFileInsideTheFailureEvent)
{
    needMedia();
    if (IsSkipped())
        return;
    MediaFixtures& f = MediaFixtures::instance();
    const QString bad = f.path("bad.avi");
    QFile::copy(f.randomBytes(), bad);
    AudioVideoPlayer& p = makePlayer();
    onState = [&](int s) {
        if (s == 0 && p.FileName() == bad)
            p.setFileName(f.wav(3));
    };
    p.setFileName(bad);
    EXPECT_EQ(take(), "state 3, state 0, state 3, finish");
    EXPECT_EQ(p.StatusText(), "Loaded successfully");
    EXPECT_EQ(p.FileName(), f.wav(3));
    for (const QString& cmd : commands)
        EXPECT_FALSE(cmd.contains("AviVideo")) << cmd.toStdString();
}

TEST_F(PlayerTest, FrameRateArithmetic)
{
    needMedia();
    if (IsSkipped())
        return;
    AudioVideoPlayer& p = makePlayer(1);
    p.setFileName(MediaFixtures::instance().avi());
    EXPECT_EQ(p.FrameRate(), 25);
    EXPECT_EQ(p.LengthFrames(), 250);
    EXPECT_EQ(p.Duration(), 10);
    EXPECT_EQ(p.VideoWidth(), 160);
    EXPECT_EQ(p.VideoHeight(), 120);
    EXPECT_TRUE(p.PicturePresent());
    commands.clear();
    p.Play();
    EXPECT_EQ(commands.last(), "play 0movie from 0 to 250");
    p.StopPlay();

    const struct {
        qint64 ms, frames;
        qint64 rate;
    } cases[] = {{10000, 250, 25}, {10000, 4, 0}, {0, 250, 0}, {2000, -1, 1000}, {3000, 3000, 1000}};
    ASSERT_EQ(mci::sendString("open x type fake alias f"), mci::kOk);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.ms);
        FakeDevice::script.lengthMs = c.ms;
        FakeDevice::script.lengthFrames = c.frames;
        EXPECT_EQ(VideoModule::MciGetFrameRate("f"), c.rate) << c.ms << " " << c.frames;
    }
    EXPECT_EQ(VideoModule::MciGetFrameRate("nosuch"), -1);
    qint64 length = 0;
    EXPECT_FALSE(VideoModule::MciIsAtEnd("nosuch", length));
    EXPECT_EQ(length, -1);
    EXPECT_EQ(VideoModule::MciGetVideoSize("f", "cx"), 320);
    EXPECT_EQ(VideoModule::MciGetVideoSize("f", "cy"), 240);
    EXPECT_EQ(VideoModule::MciGetVideoSize("f", "cz"), -1);
    qint64 position = 0;
    EXPECT_EQ(VideoModule::MciPlayFrom("f", position), "Success");
    EXPECT_EQ(position, 180);
}

TEST_F(PlayerTest, ZeroFrameRateShowsNoTimeAndDisablesSeeking)
{
    mci::registerDeviceType("MPEGVideo", [](const mci::OpenParams&, mci::MciError& e) {
        e = mci::kOk;
        return std::make_unique<FakeDevice>();
    });
    FakeDevice::script = Script {10000, 4, false};
    AudioVideoPlayer& p = makePlayer();
    p.setFileName(MediaFixtures::instance().path("any.mp3"));
    ASSERT_TRUE(p.Loaded());
    EXPECT_EQ(p.FrameRate(), 0);
    p.Play();
    commands.clear();
    p.setCurrentPosition(5);
    p.SkipForward();
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_EQ(p.CurrentPosition(), 0);
    // One clock tick: the elapsed time must not divide by the zero rate.
    EXPECT_TRUE(waitFor(
        [&] { return commands.contains("status 0movie position") && p.TimeLabelText().startsWith("00:00"); }, 1500));
    EXPECT_EQ(p.CurrentTime(), "00:00");
}

// A device that tells of its changes through the end watch, with the mode, position and length
// (milliseconds; it has no picture) the test sets.
struct TellingDevice : mci::MciDevice {
    static inline std::function<void()> notify;
    static inline QString mode;
    static inline qint64 positionMs = 0;
    static inline qint64 lengthMs = 0;
    static void reset(qint64 length)
    {
        notify = nullptr;
        mode = QStringLiteral("stopped");
        positionMs = 0;
        lengthMs = length;
    }
    mci::MciError status(mci::StatusItem item, std::optional<int>, QString& answer) override
    {
        if (item == mci::StatusItem::Length)
            answer = QString::number(lengthMs);
        else if (item == mci::StatusItem::Position)
            answer = QString::number(positionMs);
        else if (item == mci::StatusItem::Mode)
            answer = mode;
        else
            return mci::kErrUnsupportedFunction;
        return mci::kOk;
    }
    mci::MciError setTimeFormat(mci::TimeFormat f) override
    {
        return f == mci::TimeFormat::Milliseconds ? mci::kOk : mci::kErrBadTimeFormat;
    }
    mci::MciError play(const std::optional<QString>&, const std::optional<QString>&) override
    {
        mode = QStringLiteral("playing");
        return mci::kOk;
    }
    mci::MciError pause() override { return mci::kOk; }
    mci::MciError resume() override { return mci::kOk; }
    mci::MciError stop() override { return mci::kOk; }
    bool watchEnd(const std::function<void()>& n) override
    {
        notify = n;
        return true;
    }
};

// The sound output goes while a song plays: the player no longer says "Playing" (it shows the
// play held, paused) but neither ends the song nor moves on; when the output is back the song
// plays on. A pause meanwhile is the user's, and the return does not undo it.
TEST_F(PlayerTest, ASongWaitingForTheSoundOutputIsHeldNotEnded)
{
    mci::registerDeviceType("MPEGVideo", [](const mci::OpenParams&, mci::MciError& e) {
        e = mci::kOk;
        return std::make_unique<TellingDevice>();
    });
    TellingDevice::reset(10000);
    AudioVideoPlayer& p = makePlayer();
    p.setFileName(MediaFixtures::instance().path("held.mp3"));
    ASSERT_TRUE(p.Loaded());
    p.Play();
    EXPECT_EQ(take(), "state 3, start, state 2");
    ASSERT_TRUE(TellingDevice::notify);

    TellingDevice::mode = QStringLiteral("not ready");
    TellingDevice::positionMs = 4000;
    TellingDevice::notify();
    ASSERT_TRUE(waitFor([&] { return !events.isEmpty(); }, 2000));
    EXPECT_EQ(take(), "state 1");
    EXPECT_EQ(p.StatusText(), "Paused");
    EXPECT_EQ(p.TransportState(), "Play");
    EXPECT_FALSE(p.ClockActive());
    EXPECT_TRUE(p.EndWatchActive());
    // A second notice while still held says nothing new.
    TellingDevice::notify();
    waitFor([] { return false; }, 200);
    EXPECT_EQ(take(), "");

    TellingDevice::mode = QStringLiteral("playing");
    TellingDevice::notify();
    ASSERT_TRUE(waitFor([&] { return !events.isEmpty(); }, 2000));
    EXPECT_EQ(take(), "state 2");
    EXPECT_EQ(p.StatusText(), "Playing");
    EXPECT_TRUE(p.ClockActive());

    // Held again, then paused by the user: the device's return leaves it paused.
    TellingDevice::mode = QStringLiteral("not ready");
    TellingDevice::notify();
    ASSERT_TRUE(waitFor([&] { return !events.isEmpty(); }, 2000));
    EXPECT_EQ(take(), "state 1");
    p.Pause();
    EXPECT_EQ(take(), "state 1");
    EXPECT_EQ(p.TransportState(), "Pause");
    TellingDevice::mode = QStringLiteral("paused");
    if (TellingDevice::notify)
        TellingDevice::notify();
    waitFor([] { return false; }, 200);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(p.StatusText(), "Paused");
}

// An MP3 file plays from 180 ms on: one that ends before (a download cut off after its first
// frame) fails its load, so that the host hears of the end and goes on, instead of a control
// reading "Loaded successfully" whose play is refused for good. Other files play from 0.
TEST_F(PlayerTest, AnMp3EndingBeforeItsStartFailsItsLoad)
{
    mci::registerDeviceType("MPEGVideo", [](const mci::OpenParams&, mci::MciError& e) {
        e = mci::kOk;
        return std::make_unique<FakeDevice>();
    });
    const struct {
        const char* name;
        qint64 lengthMs;
        bool loads;
    } cases[] = {
        {"cut.mp3", 52, false},
        {"cut.MP3", 179, false},
        {"short.mp3", 180, true},
        {"short.wav", 52, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice::script = Script {c.lengthMs, -1, false};
        AudioVideoPlayer& p = makePlayer();
        p.setFileName(MediaFixtures::instance().path(QLatin1String(c.name)));
        EXPECT_EQ(p.Loaded(), c.loads);
        EXPECT_EQ(take(), QLatin1String(c.loads ? "state 3" : "state 3, state 0, finish"));
        EXPECT_EQ(p.StatusText(), QLatin1String(c.loads ? "Loaded successfully" : "Stopped"));
        EXPECT_EQ(mci::openDeviceCount(), c.loads ? 1 : 0);
    }
}

// The decoder finds another length than the one given at the open: a longer file shows its
// length as the play passes the old one, and a shorter one ends at its real end, where the
// next song follows, instead of waiting for a position it never reaches.
TEST_F(PlayerTest, ALengthTheDeviceCorrectsIsTakenOverAndTheEndStillComes)
{
    mci::registerDeviceType("MPEGVideo", [](const mci::OpenParams&, mci::MciError& e) {
        e = mci::kOk;
        return std::make_unique<TellingDevice>();
    });
    TellingDevice::reset(10000);
    AudioVideoPlayer& p = makePlayer();
    p.setFileName(MediaFixtures::instance().path("longer.mp3"));
    p.Play();
    EXPECT_EQ(p.TotalTimeText(), "/ 00:10");
    TellingDevice::lengthMs = 12000;
    TellingDevice::positionMs = 11000;
    EXPECT_TRUE(waitFor([&] { return p.TotalTimeText() == QLatin1String("/ 00:12"); }, 3000))
        << p.TotalTimeText().toStdString();
    EXPECT_EQ(p.Duration(), 12);

    TellingDevice::reset(10000);
    p.setFileName(MediaFixtures::instance().path("shorter.mp3"));
    p.Play();
    take();
    TellingDevice::lengthMs = 6000;
    TellingDevice::positionMs = 6000;
    TellingDevice::mode = QStringLiteral("stopped");
    TellingDevice::notify();
    ASSERT_TRUE(waitFor([&] { return events.contains("finish"); }, 2000));
    EXPECT_EQ(take(), "state 0, finish");
    EXPECT_EQ(p.TotalTimeText(), "/ 00:06");
    EXPECT_EQ(p.StatusText(), "Stopped");
}

// An open that succeeds but gives no length is a failed load; the device it opened is closed
// again, so failed files never pile up open devices.
TEST_F(PlayerTest, OpenWithoutLengthFailsAndClosesItsDevice)
{
    mci::registerDeviceType("MPEGVideo", [](const mci::OpenParams&, mci::MciError& e) {
        e = mci::kOk;
        return std::make_unique<FakeDevice>();
    });
    FakeDevice::script = Script {0, 0, false};
    AudioVideoPlayer& p = makePlayer();
    p.setFileName(MediaFixtures::instance().path("silent.mp3"));
    EXPECT_EQ(take(), "state 3, state 0, finish");
    EXPECT_EQ(mci::openDeviceCount(), 0);
    EXPECT_TRUE(commands.contains("Close 0movie"));
    EXPECT_EQ(p.LastResult(), "Success"); // the stop's result, as reported to the host
    EXPECT_EQ(p.StatusText(), "Stopped");
}

// The host may even destroy the control from inside an event.
TEST_F(PlayerTest, HostMayDestroyThePlayerInsideAnEvent)
{
    needMedia();
    if (IsSkipped())
        return;
    makePlayer();
    onState = [&](int s) {
        if (s == 0)
            player.reset();
    };
    player->setFileName(MediaFixtures::instance().textAsMp3());
    EXPECT_EQ(player, nullptr);
    EXPECT_EQ(take(), "state 3, state 0");
    EXPECT_EQ(mci::openDeviceCount(), 0);
}

TEST_F(PlayerTest, EndOfFileStopsAndTellsTheHost)
{
    needMedia();
    if (IsSkipped())
        return;
    AudioVideoPlayer& p = makePlayer();
    p.HostLargeSize = [] { return 2; };
    p.setFileName(MediaFixtures::instance().wav(1));
    take();
    p.Play();
    commands.clear();
    ASSERT_TRUE(waitFor([&] { return events.contains("finish"); }, 3000));
    EXPECT_EQ(take(), "start, state 2, state 0, finish");
    // The file device tells of its end: over the second of play the position was asked for by
    // the one-second clock and the end's own look only, not ten times a second.
    EXPECT_LE(commands.filter("position").size(), 3) << commands.join(", ").toStdString();
    EXPECT_EQ(p.StatusText(), "Stopped");
    EXPECT_EQ(p.CurrentTime(), "00:01");
    EXPECT_EQ(p.TimeLabelText(), "00:01 / 00:01");
    EXPECT_FALSE(p.EndWatchActive() || p.ClockActive());
    EXPECT_FALSE(p.Started());

    // With Repeat the file plays again: the host sees only state 2.
    p.setRepeat(true);
    p.Play();
    ASSERT_TRUE(waitFor([&] { return events.size() >= 2; }, 3000));
    EXPECT_EQ(take(), "state 2, state 2");
    EXPECT_EQ(p.StatusText(), "Playing");
    p.StopPlay();
}

// Out of sight (hidden, or its window minimised) the control asks the device for nothing unless
// its time is read: the clock waits and the end still comes; seen again, the clock shows the
// time at once. With timed
// lyrics the clock keeps going, as a line it missed would stay missed.
TEST_F(PlayerTest, OutOfSightTheClockWaitsAndTheEndStillComes)
{
    needMedia();
    AudioVideoPlayer& p = makePlayer();
    p.show();
    p.setFileName(MediaFixtures::instance().wav(3));
    p.Play();
    ASSERT_TRUE(p.ClockActive());
    p.hide();
    EXPECT_FALSE(p.ClockActive());
    EXPECT_TRUE(p.EndWatchActive());
    commands.clear();
    QThread::msleep(1200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(commands.filter("position").isEmpty()) << commands.join(", ").toStdString();
    // Read meanwhile (the song notice of a minimised player), the time is that of now, from one
    // question to the device.
    EXPECT_NE(p.CurrentTime(), "00:00");
    EXPECT_EQ(commands.filter("position").size(), 1) << commands.join(", ").toStdString();
    EXPECT_FALSE(p.ClockActive());
    p.show();
    EXPECT_TRUE(p.ClockActive());
    EXPECT_NE(p.CurrentTime(), "00:00") << "the clock caught up as the control came back";

    // A file that begins while out of sight waits for the clock too, and still ends.
    p.hide();
    take();
    p.setFileName(MediaFixtures::instance().wav(1));
    p.Play();
    EXPECT_FALSE(p.ClockActive());
    ASSERT_TRUE(waitFor([&] { return events.contains("finish"); }, 3000));
    EXPECT_EQ(take(), "state 3, start, state 2, state 0, finish");
    p.show();
    EXPECT_FALSE(p.ClockActive()) << "nothing plays";
}

TEST_F(PlayerTest, DeviceClosedUnderThePlayerEndsPlayingAndFailsResume)
{
    needMedia();
    if (IsSkipped())
        return;
    AudioVideoPlayer& p = makePlayer();
    p.setFileName(MediaFixtures::instance().wav(3));
    p.Play();
    take();
    ASSERT_EQ(mci::sendString("close all"), mci::kOk);
    ASSERT_TRUE(waitFor([&] { return !events.isEmpty(); }, 1000));
    QCoreApplication::processEvents();
    QThread::msleep(250);
    QCoreApplication::processEvents();
    EXPECT_EQ(take(), "state 0");
    EXPECT_EQ(p.StatusText(), "Stopped");
    EXPECT_FALSE(p.EndWatchActive());

    p.setFileName(MediaFixtures::instance().wav(3));
    p.Play();
    p.Pause();
    take();
    mci::sendString("close all");
    p.Play();
    EXPECT_EQ(p.StatusText(), "Paused");
    EXPECT_EQ(take(), "error 264 " + p.LastResult());
    p.Pause();
    EXPECT_EQ(p.StatusText(), "Paused");
    EXPECT_TRUE(take().startsWith("error 264"));
}

TEST_F(PlayerTest, ClosePlayerKeepsTheFileCountedAsLoaded)
{
    needMedia();
    if (IsSkipped())
        return;
    AudioVideoPlayer& p = makePlayer();
    p.setFileName(MediaFixtures::instance().wav(3));
    p.Play();
    take();
    commands.clear();
    p.ClosePlayer();
    EXPECT_EQ(commands, QStringList {"Close 0movie"});
    EXPECT_EQ(p.StatusText(), "Idle");
    EXPECT_TRUE(p.Loaded());
    commands.clear();
    p.Play(); // still counted as playing: nothing
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_EQ(take(), "");
}

TEST_F(PlayerTest, PropertyBagNamesAndDefaults)
{
    AudioVideoPlayer p;
    EXPECT_EQ(p.PlayerType(), 1);
    EXPECT_GE(p.ChildNo(), 0.0);
    EXPECT_LT(p.ChildNo(), 1000.0);
    QVariantMap bag;
    p.WriteProperties(bag);
    EXPECT_EQ(QStringList(bag.keys()), QStringList({"ChildNo", "CurrentPosition"}));

    p.ReadProperties(
        {{"ChildNo", 0.0}, {"MinimumWidth", 2000}, {"Type", 0}, {"Repeat", true}, {"FastForwardBySec", 5}});
    EXPECT_EQ(p.MinimumWidth(), 2000); // read directly, without the lower bound
    p.setMinimumWidth(2000);
    EXPECT_EQ(p.MinimumWidth(), 3000);
    bag.clear();
    p.WriteProperties(bag);
    EXPECT_EQ(bag.value("Type").toLongLong(), 0);
    EXPECT_EQ(bag.value("Repeat").toBool(), true);
    EXPECT_EQ(bag.value("FastForwardBySec").toInt(), 5);
    EXPECT_FALSE(bag.contains("FastRewindBySec"));
    EXPECT_FALSE(bag.contains("MinimumWidth"));
    EXPECT_TRUE(p.ChangedProperties().contains("Child"));

    // The movie sizer belongs to the video type only.
    p.setMovieSizer(1);
    EXPECT_EQ(p.MovieSizer(), 0);
}

TEST_F(PlayerTest, ThreeSecondsThroughTheSoundServerTakeThreeSeconds)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server";
    needMedia();
    if (IsSkipped())
        return;
    mci::setAudioSink(QString()); // the desktop's output
    AudioVideoPlayer& p = makePlayer();
    p.setFileName(MediaFixtures::instance().wav(3));
    take();
    QElapsedTimer t;
    t.start();
    p.Play();
    ASSERT_TRUE(waitFor([&] { return events.contains("state 0"); }, 6000));
    const qint64 ms = t.elapsed();
    EXPECT_GE(ms, 2900);
    EXPECT_LE(ms, 2900 + testsupport::slowed(500));
}

} // namespace

namespace {

// The picture of a video file is drawn by the X11 video sink straight into the control's panel;
// a grab of the widget cannot see it, so the window is read back from the X server. This part
// runs in a child process on the test display (the suite itself runs offscreen) and skips
// anywhere else.
TEST_F(PlayerTest, VideoDrawsIntoThePanelChild)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs as the child of VideoDrawsIntoThePanel, on the test display";
    mci::setVideoSink(QString());
    AudioVideoPlayer& p = makePlayer(1);
    p.show();
    p.setFileName(MediaFixtures::instance().avi());
    ASSERT_TRUE(p.Loaded());
    ASSERT_TRUE(p.PicturePresent());
    p.Play();
    waitFor([] { return false; }, 600);
    p.Pause();
    waitFor([] { return false; }, 200);
    QWidget* frame = p.findChild<QWidget*>("FrameVideo");
    EXPECT_EQ(frame->size(), QSize(160, 120));
    const QString shot = qEnvironmentVariable("ORVALEN_VIDEO_SHOT");
    ASSERT_EQ(testsupport::runProgram("import", {"-window", QString::number(frame->winId()), shot}), 0);
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // The test picture has colour bars: many distinct colours, not a black panel.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
}

TEST_F(PlayerTest, VideoDrawsIntoThePanel)
{
    if (qEnvironmentVariable("ORVALEN_TEST_DISPLAY").isEmpty())
        GTEST_SKIP() << "no test display";
    needMedia();
    if (IsSkipped())
        return;
    MediaFixtures::instance().avi();
    // A display of its own: windows of tests running in parallel would cover the panel.
    testsupport::expectChildPassesOnPrivateDisplay(QStringLiteral("PlayerTest.VideoDrawsIntoThePanelChild"),
        testsupport::wallBound(60000), QStringLiteral("1280x1024x24"),
        {{QStringLiteral("ORVALEN_VIDEO_SHOT"), MediaFixtures::instance().path("shot.png")}});
    if (!qEnvironmentVariableIsEmpty("ORVALEN_KEEP_SHOT"))
        QFile::copy(MediaFixtures::instance().path("shot.png"), qEnvironmentVariable("ORVALEN_KEEP_SHOT"));
}

} // namespace

// A load whose open runs away from the window's thread: the control shows "Loading" until the
// answer comes from the event loop, then what setFileName would have left. A newer load takes the
// place of one under way (only the newer one is answered, and only its device stays open); a stop
// gives the load up at once and a Play afterwards loads it again, away from the thread too, and
// plays it.
TEST_F(PlayerTest, ALoadAwayFromTheThreadIsAnsweredLaterOrGivenUp)
{
    needMedia();
    if (IsSkipped())
        return;
    AudioVideoPlayer& p = makePlayer();
    p.setOpensAway(true);
    QStringList finished;
    QObject::connect(&p, &AudioVideoPlayer::LoadFinished,
        [&](bool givenUp) { finished << (givenUp ? QStringLiteral("given up") : p.FileName().right(9)); });
    const QString three = MediaFixtures::instance().wav(3);
    const QString four = MediaFixtures::instance().wav(4);
    ASSERT_NE(three.right(9), four.right(9));

    p.beginFileName(three);
    EXPECT_EQ(p.StatusText(), "Loading");
    EXPECT_EQ(take(), "state 3");
    EXPECT_TRUE(p.LoadPending());
    EXPECT_FALSE(p.Loaded());
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }, int(testsupport::wallBound(10000))));
    EXPECT_EQ(finished, QStringList {three.right(9)});
    EXPECT_EQ(p.StatusText(), "Loaded successfully");
    EXPECT_EQ(p.Duration(), 3);
    EXPECT_EQ(commands.first(), openCommand(three, "MPEGVideo", "0movie"));
    EXPECT_EQ(mci::openDeviceCount(), 1);

    finished.clear();
    p.beginFileName(three);
    p.beginFileName(four);
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }, int(testsupport::wallBound(10000))));
    waitFor([] { return false; }, 200); // an answer to the first would come by now
    EXPECT_EQ(finished, QStringList {four.right(9)});
    EXPECT_EQ(p.Duration(), 4);
    EXPECT_EQ(mci::openDeviceCount(), 1);

    finished.clear();
    take();
    p.beginFileName(three);
    p.StopPlay();
    EXPECT_EQ(finished, QStringList {"given up"});
    EXPECT_FALSE(p.LoadPending());
    EXPECT_EQ(p.StatusText(), "Stopped");
    waitFor([] { return false; }, 300);
    EXPECT_EQ(finished, QStringList {"given up"});
    EXPECT_EQ(mci::openDeviceCount(), 0);

    finished.clear();
    p.Play();
    EXPECT_EQ(p.StatusText(), "Loading");
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }, int(testsupport::wallBound(10000))));
    EXPECT_EQ(p.StatusText(), "Playing");
    EXPECT_EQ(p.PlayState(), 2);
}
