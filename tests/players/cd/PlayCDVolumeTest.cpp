// The player's volume row and help balloons, on a sound server of the test's own.

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

#include "MixerTestSupport.h"
#include "controls/chrome/TransSlider.h"
#include "engine/MixerModule.h"
#include "players/cd/PlayCD.h"
#include "services/CommonRoutines.h"
#include "widgets/BalloonHelp.h"

namespace {

class PlayCDVolume : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_server.start())
            GTEST_SKIP() << "could not start a sound server of the test's own";
        m_env.emplace("PULSE_SERVER", m_server.address().toUtf8());
        MixerModule::CloseMixer();
        if (!MixerModule::OpenMixer(0))
            GTEST_SKIP() << "the mixer did not open on the test's server";
    }

    void TearDown() override
    {
        if (PlayCD* player = PlayCD::existing())
            player->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MixerModule::CloseMixer();
        m_server.stop();
        m_env.reset();
        CommonRoutines::ShowPopupHelp = false;
    }

    testsupport::PrivateSoundServer m_server;
    std::optional<mixertest::ScopedEnv> m_env;
};

} // namespace

TEST_F(PlayCDVolume, TheSliderSetsTheThreeLinesAndFollowsChangesMadeElsewhereWithoutEcho)
{
    using namespace MixerModule;
    ASSERT_TRUE(SetMixerValue(MasterVolume, 70));
    PlayCD* player = PlayCD::instance();
    player->show();
    // The first tick ran at load: slider and label show the master volume before the window does.
    EXPECT_EQ(player->Slider2()->Value(), 70);
    EXPECT_EQ(player->Volume()->text(), QStringLiteral("70%"));

    // Nothing ticks: the row follows the sound server's notices.
    EXPECT_TRUE(MixerWatched(player));
    EXPECT_FALSE(player->Timer2()->isActive());

    // The user's slider: master, CD and wave lines at once; the row is brought up to date once
    // a full period later.
    Q_EMIT player->Slider2()->Scroll(40);
    EXPECT_EQ(player->Volume()->text(), QStringLiteral("40%"));
    for (int line : {MasterVolume, CdVolume, WaveVolume}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(GetMixerValue(line), 40);
    }
    EXPECT_TRUE(player->Timer2()->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player->Timer2()->isActive(); }, 3000));

    // Another program turns the master volume and mutes: within half a second the slider, the
    // label and the mute picture follow, and the follower's own write raises no Click or Scroll.
    QSignalSpy clicks(player->Slider2(), &TransSlider::Click);
    QSignalSpy scrolls(player->Slider2(), &TransSlider::Scroll);
    ASSERT_EQ(mixertest::pactl(m_server.address().toUtf8(),
                  {QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("55%")}),
        0);
    ASSERT_TRUE(mixertest::setSinkMute(m_server.address().toUtf8(), true));
    const int expected = GetMixerValue(MasterVolume);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->Slider2()->Value() == expected; }, 3000));
    EXPECT_EQ(player->Volume()->text(), QString::number(expected) + QLatin1Char('%'));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return player->button("muteButton")->Picture() == CdPictureButton::Glyph::Muted; }, 3000));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(scrolls.count(), 0);
    EXPECT_EQ(GetMixerValue(MasterVolume), expected);

    // The mute button unmutes and shows the speaker.
    player->button("muteButton")->click();
    EXPECT_FALSE(GetMixerSwitch(MasterMute));
    EXPECT_EQ(player->button("muteButton")->Picture(), CdPictureButton::Glyph::Speaker);

    // Hidden in the tray the row follows nothing; shown again, it shows what changed meanwhile
    // and follows the notices again.
    player->hide();
    EXPECT_FALSE(MixerWatched(player));
    ASSERT_TRUE(SetMixerValue(MasterVolume, 30));
    player->show();
    EXPECT_TRUE(MixerWatched(player));
    EXPECT_FALSE(player->Timer2()->isActive());
    EXPECT_EQ(player->Slider2()->Value(), 30);
    EXPECT_EQ(player->Volume()->text(), QStringLiteral("30%"));
}

TEST_F(PlayCDVolume, HelpBalloonsFollowTheSettingAtActivationOncePerChange)
{
    PlayCD* player = PlayCD::instance();
    const struct {
        const char* name;
        bool help;
        int balloons;
    } steps[] = {
        {"off at load: none", false, 0},
        {"turned on: the nineteen", true, 19},
        {"still on: the same nineteen", true, 19},
        {"turned off: gone", false, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        CommonRoutines::ShowPopupHelp = s.help;
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(player, &activate);
        EXPECT_EQ(player->Balloons()->BalloonCount(), s.balloons);
        EXPECT_TRUE(CommonRoutines::CdPlayerActive);
    }
}
