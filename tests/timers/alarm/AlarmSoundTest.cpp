// The ring on a real sound server (a private PulseAudio with a null sink): the speakers are
// unmuted and set to the alarm volume, the built-in sound plays as a stream of the program, and
// Snooze silences it at once.

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "../../engine/MixerTestSupport.h"
#include "AlarmTestSupport.h"
#include "MediaFixtures.h"
#include "engine/MixerModule.h"
#include "platform/media/MediaModule.h"

using alarmtest::AlarmWindowTest;

namespace {

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return true;
}

class AlarmOnSoundServer : public AlarmWindowTest {
protected:
    void SetUp() override
    {
        AlarmWindowTest::SetUp();
        if (!m_server.start())
            GTEST_SKIP() << "no PulseAudio to start";
        m_env = std::make_unique<mixertest::ScopedEnv>("PULSE_SERVER", m_server.address().toUtf8());
        // The desktop's output: here the private server's null sink.
        platform::gstreamer::setAudioSinkDescription(QString());
        ASSERT_TRUE(MixerModule::OpenMixer(0));
    }
    void TearDown() override
    {
        unload();
        MixerModule::CloseMixer();
        m_env.reset();
        m_server.stop();
        AlarmWindowTest::TearDown();
    }

    testsupport::PrivateSoundServer m_server;
    std::unique_ptr<mixertest::ScopedEnv> m_env;
};

} // namespace

TEST_F(AlarmOnSoundServer, TheRingUnmutesSetsTheVolumeAndSnoozeSilences)
{
    struct Case {
        const char* name;
        const char* volume;
        int percent;
    };
    const Case cases[] = {
        {"the set alarm volume", "60", 60},
        {"an unreadable volume means full volume", "abc", 100},
    };
    const QByteArray server = m_server.address().toUtf8();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(mixertest::setSinkMute(server, true));
        ASSERT_TRUE(mixertest::setSinkVolume(server, QStringLiteral("30%")));
        set(Settings::AlarmVolume, QLatin1String(c.volume));
        set(Settings::AlarmSnoozeMinutes, QStringLiteral("1"));
        AlarmClock* w = load();
        ASSERT_EQ(mixertest::sinkInputCount(server), 0);

        tickAt(QDateTime(QDate(2026, 3, 2), QTime(7, 0, 0)));
        EXPECT_EQ(mixertest::sinkMute(server), std::optional<bool>(false));
        EXPECT_EQ(mixertest::sinkPercent(server), c.percent);
        EXPECT_TRUE(waitFor([&] { return mixertest::sinkInputCount(server) == 1; }, 3000));
        expectRingingWindow();

        now = QDateTime(QDate(2026, 3, 2), QTime(7, 0, 20));
        w->snoozeButton_Click();
        EXPECT_TRUE(waitFor([&] { return mixertest::sinkInputCount(server) == 0; }, 1000));
        EXPECT_EQ(button("snoozeButton")->Caption(), QStringLiteral("Snooze (1:00)"));

        // A minute later it rings again.
        tickAt(QDateTime(QDate(2026, 3, 2), QTime(7, 1, 20)));
        EXPECT_TRUE(waitFor([&] { return mixertest::sinkInputCount(server) == 1; }, 3000));
        w->resetButton_Click();
        EXPECT_TRUE(waitFor([&] { return mixertest::sinkInputCount(server) == 0; }, 1000));
        expectArmedWindow();
        unload();
        now = QDateTime(QDate(2026, 3, 2), QTime(6, 59, 0));
    }
}

// A new account: GStreamer has no plug-in registry yet, and its first start builds one, seconds
// here and minutes on a loaded machine. The ring shows its window without waiting for that start;
// its sound comes once the start is done, and a Snooze before then leaves nothing to come.
TEST_F(AlarmOnSoundServer, OnANewAccountTheRingGoesOnWhileGStreamerStartsAndItsSoundFollows)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray registry = QFile::encodeName(folder.filePath(QStringLiteral("registry.bin")));
    mixertest::ScopedEnv fresh("GST_REGISTRY", registry);
    mixertest::ScopedEnv freshToo("GST_REGISTRY_1_0", registry);
    // GStreamer as the program has it: in the media module.
    const platform::media::Entries* module = platform::media::entries();
    ASSERT_NE(module, nullptr);
    if (!module->beginGStreamer())
        GTEST_SKIP() << "GStreamer was started before this test";
    const QByteArray server = m_server.address().toUtf8();
    set(Settings::AlarmSnoozeMinutes, QStringLiteral("1"));
    AlarmClock* w = load();

    tickAt(QDateTime(QDate(2026, 3, 2), QTime(7, 0, 0)));
    expectRingingWindow();
    ASSERT_TRUE(module->gstreamerStarting()) << "the ring waited for GStreamer's start";
    now = QDateTime(QDate(2026, 3, 2), QTime(7, 0, 20));
    w->snoozeButton_Click();
    ASSERT_TRUE(waitFor([&] { return !module->gstreamerStarting(); }, int(testsupport::wallBound(120000))));
    EXPECT_TRUE(QFile::exists(QFile::decodeName(registry)));
    EXPECT_FALSE(waitFor([&] { return mixertest::sinkInputCount(server) > 0; }, 500)) << "sound after Snooze";

    // The snoozed ring, GStreamer started meanwhile: it sounds.
    tickAt(QDateTime(QDate(2026, 3, 2), QTime(7, 1, 20)));
    expectRingingWindow();
    EXPECT_TRUE(waitFor([&] { return mixertest::sinkInputCount(server) == 1; }, 3000));
    w->resetButton_Click();
    EXPECT_TRUE(waitFor([&] { return mixertest::sinkInputCount(server) == 0; }, 1000));
}
