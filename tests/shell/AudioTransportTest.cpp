// The main form's transport actions on the real audio player, playing three one-minute tones
// through the sound server: restart or previous by the elapsed time, Stop, and Pause as a toggle.

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "../players/audio/AudioPlayerFixture.h"
#include "controls/chrome/TransSlider.h"
#include "controls/lists/DarkGrid.h"
#include "engine/AudioVideoPlayer.h"
#include "shell/AudioPlayerWiring.h"
#include "shell/Menu.h"

namespace {

// The program's streams on the sound server that are running (not corked).
int runningSinkInputs()
{
    QByteArray out;
    if (testsupport::runProgram(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")}, &out)
        != 0)
        return -1;
    // Only this process's streams: other tests play on the same sound server at the same time.
    const QByteArray ownPid
        = "application.process.id = \"" + QByteArray::number(QCoreApplication::applicationPid()) + '"';
    int running = 0;
    for (const QByteArray& input : out.split('#')) {
        if (input.contains(ownPid) && input.contains("Corked: no"))
            ++running;
    }
    return running;
}

class AudioTransportTest : public audiotest::AudioPlayerTest {
protected:
    void SetUp() override
    {
        AudioPlayerTest::SetUp();
        if (!mediaPresent() || qEnvironmentVariableIsEmpty("PULSE_SERVER") || runningSinkInputs() < 0)
            GTEST_SKIP() << "no media tools or no sound server";
        platform::mci::setAudioSink(QStringLiteral("pulsesink"));
        menu = Menu::instance();
        installAudioPlayer();
    }
    void TearDown() override
    {
        AudioPlayerTest::TearDown();
        Menu::actions() = ActionServices();
        Menu::players() = PlayerServices();
        Menu::services() = MenuServices();
        delete menu;
    }
    // Moves to `second` of the playing song and waits until its time text shows it.
    bool at(PlayAudio* player, int second)
    {
        player->Slider1()->setValue(second);
        const QString text = QStringLiteral("00:%1").arg(second, 2, 10, QLatin1Char('0'));
        return audiotest::waitFor(
            [&] { return player->AudioPlayer1()->CurrentTime() == text; }, testsupport::wallBound(3000));
    }
    Menu* menu = nullptr;
};

TEST_F(AudioTransportTest, RestartStopAndPauseOnThePlayingSong)
{
    addPlaylist(1, QStringLiteral("Three"), 0,
        {{song(QStringLiteral("one"), 60)}, {song(QStringLiteral("two"), 60)}, {song(QStringLiteral("three"), 60)}});
    PlayAudio* player = openLarge(1);
    player->show();
    OrvalenModule::AudioPlayerActive = true;
    const auto playing = [&] { return player->AudioPlayer1()->PlayState() == 2; };
    player->PlayList()->setRow(2);
    ASSERT_TRUE(audiotest::waitFor(playing, testsupport::wallBound(5000)));

    ASSERT_TRUE(at(player, 2));
    menu->HotkeyRewind_HotkeyPressed();
    EXPECT_EQ(player->PlayList()->Row(), 1) << "at 00:02 the previous song";

    player->PlayList()->setRow(2);
    ASSERT_TRUE(audiotest::waitFor(playing, testsupport::wallBound(5000)));
    ASSERT_TRUE(at(player, 3));
    menu->HotkeyRewind_HotkeyPressed();
    EXPECT_EQ(player->PlayList()->Row(), 2) << "at 00:03 the same song again";
    EXPECT_LE(player->AudioPlayer1()->CurrentPosition(), 1);

    menu->HotkeyStop_HotkeyPressed();
    EXPECT_EQ(player->AudioPlayer1()->StatusText(), QStringLiteral("Stopped"));
    EXPECT_EQ(player->Slider1()->Value(), 0);
    EXPECT_TRUE(audiotest::waitFor([] { return runningSinkInputs() == 0; }, testsupport::wallBound(500)))
        << "a stream of the program still runs";
    audiotest::waitFor([] { return false; }, 2000);
    EXPECT_EQ(player->PlayList()->Row(), 2) << "a stop does not move on";

    menu->HotkeyPlay_HotkeyPressed();
    ASSERT_TRUE(audiotest::waitFor(playing, testsupport::wallBound(5000)));
    menu->HotkeyPause_HotkeyPressed();
    EXPECT_TRUE(audiotest::waitFor([&] { return player->AudioPlayer1()->PlayState() == 1; }, 3000));
    menu->HotkeyPause_HotkeyPressed();
    EXPECT_TRUE(audiotest::waitFor(playing, testsupport::wallBound(3000)));
}

// The tray's audio entry on a player already showing the current playlist leaves it as it is,
// except a player the alarm clock opened: that one is set playing, once.
TEST_F(AudioTransportTest, TheAudioEntryPlaysAgainOnlyAPlayerTheAlarmOpened)
{
    addPlaylist(1, QStringLiteral("Wake"), 0, {{song(QStringLiteral("one"), 60)}, {song(QStringLiteral("two"), 60)}});
    PlayAudio* player = openLarge(1);
    player->show();
    OrvalenModule::AudioPlayerActive = true;
    OrvalenModule::CurrentPlaylistID = 1;
    const auto playing = [&] { return player->AudioPlayer1()->PlayState() == 2; };
    player->PlayList()->setRow(1);
    ASSERT_TRUE(audiotest::waitFor(playing, testsupport::wallBound(5000)));
    menu->HotkeyStop_HotkeyPressed();
    ASSERT_EQ(player->AudioPlayer1()->StatusText(), QStringLiteral("Stopped"));

    player->CalledFromAlarm = true;
    menu->mnuAudio_Click();
    EXPECT_TRUE(audiotest::waitFor(playing, testsupport::wallBound(5000))) << "the alarm's player plays again";
    EXPECT_FALSE(player->CalledFromAlarm);

    menu->HotkeyStop_HotkeyPressed();
    menu->mnuAudio_Click();
    audiotest::waitFor([] { return false; }, 1000);
    EXPECT_EQ(player->AudioPlayer1()->StatusText(), QStringLiteral("Stopped")) << "the mark was used up";
}

} // namespace
