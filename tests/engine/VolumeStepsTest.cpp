#include <gtest/gtest.h>

#include <optional>

#include "MixerTestSupport.h"
#include "PrivateSoundServer.h"
#include "engine/MixerModule.h"
#include "engine/VolumeSteps.h"

using namespace mixertest;

namespace {

// On a sound server of the test's own: the suite's shared server carries the programs of the
// end-to-end tests at the same time, and one of them setting its volume between a step's read
// and its write made a step land at the wrong end.
class VolumeSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_server.start())
            GTEST_SKIP() << "could not start a sound server of the test's own";
        m_env.emplace("PULSE_SERVER", server());
        MixerModule::CloseMixer();
        ASSERT_TRUE(MixerModule::OpenMixer(0));
    }

    void TearDown() override
    {
        MixerModule::CloseMixer();
        m_server.stop();
        m_env.reset();
    }

    QByteArray server() const { return m_server.address().toUtf8(); }

    testsupport::PrivateSoundServer m_server;
    std::optional<ScopedEnv> m_env;
};

struct StepCase {
    const char* startRaw; // set with the server's own tool
    qint16 direction;
    int endRaw; // what the server holds afterwards
};

// At the ends nothing is written: a write would change the raw value (100 % is 65536 on the
// server, 65500 from the mixer; 0 % here is raw 100, which a write of 0 % would make 0).
const StepCase kSteps[] = {
    {"32750", 1, 33405}, // 50 -> 51
    {"32750", 5, 33405}, // any direction above 0 steps up
    {"32750", 0, 32095}, // 50 -> 49
    {"32750", -1, 32095}, // any direction of 0 or less steps down
    {"65536", 1, 65536}, // 100 going up: nothing
    {"65536", 0, 64845}, // 100 -> 99
    {"100", 0, 100}, // 0 going down: nothing
    {"100", 1, 655}, // 0 -> 1
};

} // namespace

TEST_F(VolumeSteps, StepOnePerCentAndWriteNothingAtTheEnds)
{
    for (const StepCase& c : kSteps) {
        SCOPED_TRACE(testing::Message() << c.startRaw << " direction " << c.direction);
        ASSERT_TRUE(setSinkVolume(server(), QString::fromLatin1(c.startRaw)));
        CommonRoutines::StepVolume(c.direction);
        const QList<int> volumes = sinkVolumes(server());
        ASSERT_FALSE(volumes.isEmpty());
        for (const int channel : volumes)
            EXPECT_EQ(channel, c.endRaw);
    }
}

TEST_F(VolumeSteps, MasterCdAndWaveVolumesMoveTogether)
{
    ASSERT_TRUE(MixerModule::SetMixerValue(MixerModule::MasterVolume, 50));
    CommonRoutines::StepVolume(1);
    EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::MasterVolume), 51);
    EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::CdVolume), 51);
    EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::WaveVolume), 51);
}

TEST_F(VolumeSteps, ToggleMuteFlipsTheMasterMute)
{
    ASSERT_TRUE(setSinkMute(server(), false));
    CommonRoutines::ToggleMute();
    EXPECT_EQ(sinkMute(server()), true);
    EXPECT_TRUE(MixerModule::GetMixerSwitch(MixerModule::MasterMute));
    CommonRoutines::ToggleMute();
    EXPECT_EQ(sinkMute(server()), false);
    EXPECT_FALSE(MixerModule::GetMixerSwitch(MixerModule::MasterMute));
}
