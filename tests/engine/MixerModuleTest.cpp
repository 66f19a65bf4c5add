/*
 * Checks the mixer layer from its percentage arithmetic up to calls against a real sound server.
 * The arithmetic, closed-mixer, command-sender and program-start tests call the module's static
 * functions directly, while two fixtures start a sound server for each test and point PULSE_SERVER
 * at it before the mixer opens. On that server a value is written through one side, the module or
 * pactl, and read back through the other, so both directions are compared with an independent
 * view. The open mixer, its control table, the command sender and the prompt responder are shared
 * static state, so tests close or reset what they touched. The last tests run the event loop to
 * receive change notices.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <limits>
#include <optional>
#include <stdexcept>

#include "MixerTestSupport.h"
#include "Slowdown.h"
#include "engine/MixerModule.h"
#include "platform/mixer/MidiSynth.h"
#include "platform/mixer/SoundMixer.h"
#include "uiservices/MsgBoxEnhanced.h"

using namespace mixertest;

namespace {

constexpr qint32 kInt32Max = std::numeric_limits<qint32>::max();

// One write: percentage goes in and raw is the expected result. On 0..65535 a step is 65535 / 100
// = 655 in whole numbers, so 37 gives 37 x 655 = 24235 and 100 gives 65500, which is 35 short of
// the maximum.
struct ArithmeticCase {
    qint32 minimum;
    qint32 maximum;
    qint32 percentage;
    qint32 raw;
};

// Writes as a fader sees them: whole steps of max/100, clamped to the range.
const ArithmeticCase kWrites[] = {
    {0, 65535, 0, 0}, {0, 65535, 37, 24235}, {0, 65535, 50, 32750}, {0, 65535, 100, 65500},
    {0, 65535, 101, 65535}, // above the maximum: the maximum
    {0, 65535, -5, 0}, // below the minimum: the minimum
    {1000, 65535, 1, 1000}, // the minimum wins over a small step
    {0, 100, 37, 37}, // a range of 100 or less takes the percentage itself
    {0, 1, 50, 1}, // a switch receives 1 ...
    {0, 1, 0, 0}, // ... or 0
    {0, 0, 50, 0}, // an empty entry
    {0, kInt32Max, 100, 2147483600}, // a huge range: 21474836 per per cent
    {0, kInt32Max, 150, kInt32Max}, // would overflow 32 bits
};

// One read, the opposite direction: raw goes in and percentage is the expected result.
struct ReadCase {
    qint32 minimum;
    qint32 maximum;
    qint32 raw;
    qint32 percentage;
};

// Reads take the share of the whole range and round it, unlike the whole steps of a write: 24235
// of 65535 is 36.98 and reads as 37, 65500 is 99.95 and reads as 100. Exact halves go to the even
// neighbour.
const ReadCase kReads[] = {
    {0, 65535, 0, 0}, {0, 65535, 24235, 37}, {0, 65535, 65500, 100}, {0, 65535, 65535, 100},
    {0, 1, 7, 7}, // a range of 100 or less: the raw value unchanged
    {0, 0, 0, 0}, // an empty entry
    {0, 200, 1, 0}, // 0.5 goes to the even 0
    {0, 200, 3, 2}, // 1.5 goes to 2
    {0, 200, 5, 2}, // 2.5 goes to 2
    {0, kInt32Max, kInt32Max, 100}, // raw x 100 would overflow 32 bits
};

} // namespace

TEST(MixerArithmetic, PercentagesBecomeRawValuesAsFadersSeeThem)
{
    for (const ArithmeticCase& c : kWrites) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.percentage << "%");
        EXPECT_EQ(MixerModule::RawFromPercentage(c.minimum, c.maximum, c.percentage), c.raw);
    }
}

TEST(MixerArithmetic, RawValuesBecomePercentagesRoundedHalfToEven)
{
    for (const ReadCase& c : kReads) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " raw " << c.raw);
        EXPECT_EQ(MixerModule::PercentageFromRaw(c.minimum, c.maximum, c.raw), c.percentage);
    }
}

// Writing rounds the step down, so the stored value lies slightly below the exact share. The gap
// is largest at 100, where 65500 of 65535 is 99.95 per cent; as it stays under half a per cent,
// rounding on the read restores the number written.
TEST(MixerArithmetic, EveryPercentageReadsBackOnTheVolumeScale)
{
    for (qint32 percentage = 0; percentage <= 100; ++percentage) {
        const qint32 raw = MixerModule::RawFromPercentage(0, 65535, percentage);
        EXPECT_EQ(MixerModule::PercentageFromRaw(0, 65535, raw), percentage) << percentage;
    }
}

TEST(MixerModuleClosed, CallsOnAClosedMixerFailQuietly)
{
    // The first close removes whatever mixer may be open, and the second shows that closing a
    // closed mixer is harmless.
    MixerModule::CloseMixer();
    MixerModule::CloseMixer();
    EXPECT_EQ(MixerModule::CurrentMixer(), nullptr);
    EXPECT_FALSE(MixerModule::SetMixerValue(MixerModule::MasterVolume, 50));
    EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::MasterVolume), 0);
    EXPECT_FALSE(MixerModule::SetMixerSwitch(MixerModule::MasterMute, true));
    EXPECT_FALSE(MixerModule::GetMixerSwitch(MixerModule::MasterMute));
    // A filled record carries kControlRecordSize in Size, so a Size still at 0 after the failed
    // lookup shows that the record was not filled.
    MixerModule::MixerControl record;
    EXPECT_FALSE(MixerModule::GetMixerControl(
        nullptr, platform::MixerLineType::Speakers, platform::MixerControlType::Volume, record));
    EXPECT_EQ(record.Size, 0u);
}

// The table has the slots 0 to 20. A bad index is a caller's error and throws, whereas a closed
// mixer or an empty slot is an ordinary state that yields 0 or false. The values -1 and 21 sit
// directly beside the valid range.
TEST(MixerModuleClosed, IndicesOutsideTheTableThrowAndInsideDoNot)
{
    for (const qint32 index : {-1, 21, 1000, std::numeric_limits<qint32>::min()}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(MixerModule::SetMixerValue(index, 50), std::out_of_range);
        EXPECT_THROW(MixerModule::GetMixerValue(index), std::out_of_range);
        EXPECT_THROW(MixerModule::SetMixerSwitch(index, true), std::out_of_range);
        EXPECT_THROW(MixerModule::GetMixerSwitch(index), std::out_of_range);
    }
    for (qint32 index = 0; index <= 20; ++index)
        EXPECT_NO_THROW(MixerModule::GetMixerValue(index)) << index;
}

TEST(MixerModuleMci, CommandsGoToTheInstalledSender)
{
    // With no sender installed a command has nowhere to go and counts as failed.
    MixerModule::SetMciCommandSender(nullptr);
    EXPECT_FALSE(MixerModule::SendMciCommand(QStringLiteral("set cd door open")));

    QStringList sent;
    quint32 answer = 0;
    // The sender captures answer by reference, so changing the variable later changes what the
    // next command returns. An answer of 0 means success; 263 stands for a nonzero answer, which
    // must come back as false.
    MixerModule::SetMciCommandSender([&](const QString& command) {
        sent.append(command);
        return answer;
    });
    EXPECT_TRUE(MixerModule::SendMciCommand(QStringLiteral("set cd door open")));
    answer = 263;
    EXPECT_FALSE(MixerModule::SendMciCommand(QStringLiteral("play cd")));
    EXPECT_EQ(sent, (QStringList {QStringLiteral("set cd door open"), QStringLiteral("play cd")}));
    // The sender refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    MixerModule::SetMciCommandSender(nullptr);
}

TEST(MixerModuleVolumeControl, StartsTheProgramOrSaysItIsMissing)
{
    // A small script named pavucontrol stands in for the real program and leaves a marker file
    // when it runs. The test can then see the start without opening a window.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString marker = bin.path() + QStringLiteral("/started");
    QFile script(bin.path() + QStringLiteral("/pavucontrol"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho started > '" + marker.toUtf8() + "'\n");
    // Closing flushes the script to disk and ends the write access; Linux refuses to execute a
    // file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QStringList prompts;
    // Records each prompt as text, flags and title joined by bars, and answers it with 1 so that
    // no message box waits for a user.
    MsgDefs::SetTestResponder([&](const QString& prompt, int flags, const QString& title) {
        prompts.append(QStringLiteral("%1|%2|%3").arg(prompt).arg(flags).arg(title));
        return 1;
    });
    {
        // PATH holds just the script's folder, so an installed pavucontrol cannot be started
        // instead. The script still runs, because its interpreter is named by a full path and echo
        // is built into the shell.
        ScopedEnv path("PATH", bin.path().toUtf8());
        MixerModule::OpenVolumeControl();
        QElapsedTimer timer;
        timer.start();
        // The marker is polled for up to five seconds, since the started program runs in a process
        // of its own and may write the file after OpenVolumeControl has returned.
        while (!QFile::exists(marker) && timer.elapsed() < 5000)
            QThread::msleep(10);
        EXPECT_TRUE(QFile::exists(marker));
        EXPECT_TRUE(prompts.isEmpty());
    }
    {
        // An empty folder as PATH makes the lookup fail. The folder is declared before the
        // environment guard, so PATH is restored before the folder is deleted.
        QTemporaryDir empty;
        ScopedEnv path("PATH", empty.path().toUtf8());
        MixerModule::OpenVolumeControl();
        EXPECT_EQ(prompts, QStringList {QStringLiteral("The master sound file 'pavucontrol' is missing.|0|Orvalen")});
    }
    // The responder writes into the local prompts list and must not outlive it.
    MsgDefs::SetTestResponder(nullptr);
}

// Tests that write and read the volume and mute, on a sound server of their own: the test
// command's shared server carries the programs of the end-to-end tests at the same time, and one
// of them setting its volume between a test's write and its read made the read see that one.
class OwnServerMixer : public ::testing::Test {
protected:
    // The environment is set before the mixer opens, because the connection has to go to the new
    // server. Closing first drops any mixer left open on another one. When the server does not
    // start, the test body is skipped but TearDown still runs, with m_env empty.
    void SetUp() override
    {
        if (!m_server.start())
            GTEST_SKIP() << "could not start a sound server of the test's own";
        m_env.emplace("PULSE_SERVER", server());
        MixerModule::CloseMixer();
        ASSERT_TRUE(MixerModule::OpenMixer(0));
    }

    // Takes things down in the reverse order: the mixer lets go of the server before it stops, and
    // PULSE_SERVER gets its former value last. Resetting an empty m_env does nothing, so this also
    // works after a skipped SetUp.
    void TearDown() override
    {
        MixerModule::CloseMixer();
        m_server.stop();
        m_env.reset();
    }

    QByteArray server() const { return m_server.address().toUtf8(); }

    testsupport::PrivateSoundServer m_server;
    // Optional because the address is known only after the server has started; emplace sets the
    // variable then and reset restores it.
    std::optional<ScopedEnv> m_env;
};

TEST_F(OwnServerMixer, OpeningFillsTheSinkEntriesAndLeavesTheOthersEmpty)
{
    EXPECT_NE(MixerModule::CurrentMixer(), nullptr);
    const auto& table = MixerModule::MixerControlTable;
    // Volume entries 0, 4 and 5 have their mute partners seven slots further on, at 7, 11 and 12.
    // A nonzero ControlID marks an entry that belongs to a control.
    for (const int index : {0, 4, 5}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(table[index].Size, MixerModule::kControlRecordSize);
        EXPECT_NE(table[index].ControlID, 0u);
        EXPECT_EQ(table[index].ControlType, platform::MixerControlType::Volume);
        EXPECT_EQ(table[index].Minimum, 0);
        EXPECT_EQ(table[index].Maximum, 65535);
    }
    for (const int index : {7, 11, 12}) {
        SCOPED_TRACE(index);
        EXPECT_NE(table[index].ControlID, 0u);
        EXPECT_EQ(table[index].ControlType, platform::MixerControlType::Mute);
        EXPECT_EQ(table[index].Maximum, 1);
    }
    // Lines the server does not have, and the unused slots.
    for (const int index : {1, 2, 3, 6, 8, 9, 10, 13, 14, 20}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(table[index].ControlID, 0u);
        EXPECT_EQ(table[index].Maximum, 0);
        EXPECT_EQ(MixerModule::GetMixerValue(index), 0);
        EXPECT_FALSE(MixerModule::SetMixerValue(index, 50));
    }
}

// OpenMixerOnFirstUse just notes the device. The cases show which calls then carry out the open,
// and that a close cancels an open still pending.
TEST_F(OwnServerMixer, AMixerSetUpForFirstUseOpensAtTheFirstCallThatNeedsIt)
{
    struct Case {
        const char* name;
        std::function<void()> firstUse;
        bool opens;
    };
    const Case cases[] = {
        {"a volume read", [] { MixerModule::GetMixerValue(MixerModule::MasterVolume); }, true},
        {"a mute write",
            [] {
                // Writes the present mute state back, so the server's setting stays as it was. The
                // inner read is evaluated before the write.
                MixerModule::SetMixerSwitch(
                    MixerModule::MasterMute, MixerModule::GetMixerSwitch(MixerModule::MasterMute));
            },
            true},
        {"the handle itself", [] { MixerModule::CurrentMixer(); }, true},
        {"nothing, after a close", [] { MixerModule::CloseMixer(); }, false},
    };
    // Read through the mixer SetUp opened, as the value that the mixers opened later must also
    // report.
    const qint32 opened = MixerModule::GetMixerValue(MixerModule::MasterVolume);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixerModule::CloseMixer();
        // Clearing the table by hand keeps entries of the previous open from passing for ones
        // filled by this open.
        MixerModule::MixerControlTable = {};
        MixerModule::OpenMixerOnFirstUse(0);
        c.firstUse();
        // The table is looked at before CurrentMixer is called, because asking for the handle
        // would itself carry out a pending open and hide whether firstUse had done so.
        const auto& master = MixerModule::MixerControlTable[MixerModule::MasterVolume];
        EXPECT_EQ(master.ControlID != 0, c.opens) << "the table is filled by the open";
        if (c.opens) {
            EXPECT_NE(MixerModule::CurrentMixer(), nullptr);
            EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::MasterVolume), opened);
        } else {
            EXPECT_EQ(MixerModule::CurrentMixer(), nullptr);
        }
    }
}

TEST_F(OwnServerMixer, DeviceNumbersOutsideTheDevicesFail)
{
    // The mixer from SetUp is closed first, so a null handle at the end shows that neither failed
    // open left a mixer behind. Device numbers run from 0 to the count less one, which makes -1
    // and the count the nearest invalid ones.
    MixerModule::CloseMixer();
    EXPECT_FALSE(MixerModule::OpenMixer(-1));
    EXPECT_FALSE(MixerModule::OpenMixer(platform::SoundMixer::deviceCount()));
    EXPECT_EQ(MixerModule::CurrentMixer(), nullptr);
}

TEST_F(OwnServerMixer, VolumeWritesTheRawValueAndReadsThePercentageBack)
{
    for (const auto& [percentage, raw] : {std::pair {37, 24235}, {0, 0}, {50, 32750}, {100, 65500}}) {
        SCOPED_TRACE(percentage);
        EXPECT_TRUE(MixerModule::SetMixerValue(MixerModule::MasterVolume, percentage));
        const QList<int> volumes = sinkVolumes(server());
        // An empty list means pactl failed, and the loop over the channels would then pass without
        // checking anything.
        ASSERT_FALSE(volumes.isEmpty());
        for (const int channel : volumes)
            EXPECT_EQ(channel, raw);
        EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::MasterVolume), percentage);
        // The CD and wave entries act on the same sink as the master entry, so a write to the
        // master shows up in them too.
        EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::CdVolume), percentage);
        EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::WaveVolume), percentage);
    }
}

// A write sets the louder channel and scales the other with it. Of 30000 and 15000 the louder is
// 45.78 per cent of the range and reads as 46; writing 50 makes it 32750 and the other half of
// that, 16375, with one unit allowed for the server's rounding.
TEST_F(OwnServerMixer, AVolumeWriteKeepsTheBalance)
{
    ASSERT_EQ(pactl(server(),
                  {QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("30000"),
                      QStringLiteral("15000")}),
        0);
    EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::MasterVolume), 46); // the louder channel
    EXPECT_TRUE(MixerModule::SetMixerValue(MixerModule::MasterVolume, 50));
    const QList<int> volumes = sinkVolumes(server());
    ASSERT_EQ(volumes.size(), 2);
    EXPECT_EQ(volumes[0], 32750);
    EXPECT_NEAR(volumes[1], 16375, 1);
}

TEST_F(OwnServerMixer, MuteIsSetReadAndSeenByTheServer)
{
    for (const bool mute : {true, false, true, false}) {
        SCOPED_TRACE(mute);
        EXPECT_TRUE(MixerModule::SetMixerSwitch(MixerModule::MasterMute, mute));
        // sinkMute gives an empty optional when the server cannot be asked, and that equals
        // neither true nor false, so a failed query fails the test.
        EXPECT_EQ(sinkMute(server()), mute);
        EXPECT_EQ(MixerModule::GetMixerSwitch(MixerModule::MasterMute), mute);
    }
}

// Reads fetch the present state from the server rather than a value remembered from the last
// write. 24248 is 37.0 per cent of 65535, while 150 % is a raw 98304 and is reported as 100.
TEST_F(OwnServerMixer, ChangesMadeOutsideTheProgramAreWhatTheNextReadSees)
{
    // 24248 is what the server's own tools make of 37 %; 150 % lies above the control's range.
    for (const auto& [raw, percentage] :
        {std::pair {QStringLiteral("24248"), 37}, {QStringLiteral("0"), 0}, {QStringLiteral("150%"), 100}}) {
        SCOPED_TRACE(raw.toStdString());
        ASSERT_TRUE(setSinkVolume(server(), raw));
        EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::MasterVolume), percentage);
    }
    ASSERT_TRUE(setSinkMute(server(), true));
    EXPECT_TRUE(MixerModule::GetMixerSwitch(MixerModule::MasterMute));
    ASSERT_TRUE(setSinkMute(server(), false));
    EXPECT_FALSE(MixerModule::GetMixerSwitch(MixerModule::MasterMute));
}

TEST_F(OwnServerMixer, AnIndexOutsideTheTableSendsNothing)
{
    const std::optional<bool> muted = sinkMute(server());
    // Without this check two failed queries would compare equal at the end, and the mute test
    // would prove nothing.
    ASSERT_TRUE(muted.has_value());
    ASSERT_TRUE(MixerModule::SetMixerValue(MixerModule::MasterVolume, 20));
    EXPECT_THROW(MixerModule::SetMixerValue(21, 80), std::out_of_range);
    EXPECT_THROW(MixerModule::SetMixerSwitch(-1, true), std::out_of_range);
    // 20 per cent is 20 x 655 = 13100, so an unchanged value shows that the rejected write of 80
    // did not reach the server.
    EXPECT_EQ(sinkVolumes(server()).value(0), 13100);
    EXPECT_EQ(sinkMute(server()), muted);
}

TEST_F(OwnServerMixer, AControlWithASmallRangeReceivesThePercentageItself)
{
    // A copy of the master entry still names the same control, so the write reaches the real sink
    // while the shared table keeps its range. With a maximum of 100 the sink receives a raw 37,
    // not 24235.
    MixerModule::MixerControl narrow = MixerModule::MixerControlTable[MixerModule::MasterVolume];
    narrow.Maximum = 100;
    EXPECT_TRUE(MixerModule::SetControlValue(MixerModule::CurrentMixer(), narrow, 37));
    EXPECT_EQ(sinkVolumes(server()).value(0), 37);
    EXPECT_EQ(MixerModule::GetControlValue(MixerModule::CurrentMixer(), narrow), 37);
}

TEST_F(OwnServerMixer, SoundDevicesSeeTheSinkAndTheMidiSynthesizer)
{
    // The result is 1 for the sink alone and 3 when a MIDI synthesizer is present as well, so the
    // expectation depends on the machine.
    const qint16 expected = platform::midiSynthesizerAvailable() ? 3 : 1;
    EXPECT_EQ(MixerModule::GetSoundDevices(), expected);
}

// Tests on a server of their own, which they stop, hang and restart.
class PrivateServerMixer : public ::testing::Test {
protected:
    // Unlike the fixture above, this one leaves the mixer closed, so that each test decides how
    // and when it opens.
    void SetUp() override
    {
        if (!m_server.start())
            GTEST_SKIP() << "could not start a sound server of the test's own";
        m_env.emplace("PULSE_SERVER", address());
        MixerModule::CloseMixer();
    }

    void TearDown() override
    {
        MixerModule::CloseMixer();
        m_server.stop();
        m_env.reset();
    }

    QByteArray address() const { return m_server.address().toUtf8(); }

    // Runs the call and returns the milliseconds it took. Checks made inside the call are part of
    // the measured time.
    template <typename Call>
    static qint64 elapsedMs(Call call)
    {
        QElapsedTimer timer;
        timer.start();
        call();
        return timer.elapsed();
    }

    testsupport::PrivateSoundServer m_server;
    std::optional<ScopedEnv> m_env;
};

TEST_F(PrivateServerMixer, AStoppedServerFailsQuicklyAndARestartedOneIsFoundAgain)
{
    ASSERT_TRUE(MixerModule::OpenMixer(0));
    ASSERT_TRUE(MixerModule::SetMixerValue(MixerModule::MasterVolume, 40));
    // The server goes while the mixer is open, so the next two calls work on a lost connection.
    // After the close, the same limits apply to a new enumeration and a new open.
    m_server.stop();

    // The open mixer: reads count as 0 and writes fail.
    EXPECT_LT(elapsedMs([] { EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::MasterVolume), 0); }),
        testsupport::slowed(2000));
    EXPECT_LT(elapsedMs([] { EXPECT_FALSE(MixerModule::SetMixerSwitch(MixerModule::MasterMute, true)); }),
        testsupport::slowed(2000));
    MixerModule::CloseMixer();
    EXPECT_LT(elapsedMs([] { EXPECT_EQ(MixerModule::GetSoundDevices(), 0); }), testsupport::slowed(2000));
    EXPECT_LT(elapsedMs([] { EXPECT_FALSE(MixerModule::OpenMixer(0)); }), testsupport::slowed(2000));
    EXPECT_EQ(MixerModule::CurrentMixer(), nullptr);

    // PULSE_SERVER is not set again, so the restarted server has to be reachable at its earlier
    // address.
    ASSERT_TRUE(m_server.start());
    EXPECT_NE(MixerModule::GetSoundDevices(), 0);
    ASSERT_TRUE(MixerModule::OpenMixer(0));
    EXPECT_TRUE(MixerModule::SetMixerValue(MixerModule::MasterVolume, 37));
    EXPECT_EQ(sinkVolumes(address()).value(0), 24235);
}

TEST_F(PrivateServerMixer, AnOpenMixerReconnectsToARestartedServer)
{
    ASSERT_TRUE(MixerModule::OpenMixer(0));
    // The mixer stays open across the restart; the write after it must therefore make a new
    // connection on its own.
    m_server.stop();
    ASSERT_TRUE(m_server.start());
    EXPECT_TRUE(MixerModule::SetMixerValue(MixerModule::MasterVolume, 50));
    EXPECT_EQ(sinkVolumes(address()).value(0), 32750);
    EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::MasterVolume), 50);
}

TEST_F(PrivateServerMixer, ANewDefaultSinkIsFollowed)
{
    ASSERT_TRUE(MixerModule::OpenMixer(0));
    ASSERT_TRUE(MixerModule::SetMixerValue(MixerModule::MasterVolume, 60));
    ASSERT_EQ(
        pactl(address(),
            {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=second")}),
        0);
    ASSERT_EQ(pactl(address(), {QStringLiteral("set-default-sink"), QStringLiteral("second")}), 0);
    // pactl addresses the default sink here, so this must come after the switch to reach the
    // second sink. 13100 is 20 x 655 and reads as 20.
    ASSERT_TRUE(setSinkVolume(address(), QStringLiteral("13100")));

    EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::MasterVolume), 20);
    EXPECT_TRUE(MixerModule::SetMixerValue(MixerModule::MasterVolume, 37));
    EXPECT_EQ(sinkVolumes(address(), QStringLiteral("second")).value(0), 24235);
    // The first sink keeps 60 x 655 = 39300, which shows that the write of 37 went to the new
    // default sink alone.
    EXPECT_EQ(sinkVolumes(address(), QLatin1String(testsupport::PrivateSoundServer::kSink)).value(0), 39300);
}

TEST_F(PrivateServerMixer, AServerThatStopsAnsweringCannotHangACall)
{
    ASSERT_TRUE(MixerModule::OpenMixer(0));
    // A paused server does not answer, so unlike with a stopped one a call may have to run into
    // its own time limit.
    m_server.pause();
    EXPECT_LT(elapsedMs([] { EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::MasterVolume), 0); }),
        testsupport::slowed(2000));
    // Right after a timeout, calls fail at once instead of waiting again.
    EXPECT_LT(elapsedMs([] { EXPECT_FALSE(MixerModule::SetMixerValue(MixerModule::MasterVolume, 10)); }),
        testsupport::slowed(200));
    EXPECT_LT(elapsedMs([] { EXPECT_EQ(MixerModule::GetSoundDevices(), 0); }), testsupport::slowed(2000));
    m_server.resume();
    // Once the server answers again, the earlier timeouts must not keep new calls failing.
    EXPECT_NE(MixerModule::GetSoundDevices(), 0);
}

namespace {

// Runs the event loop until `done` holds or `ms` pass.
bool eventsUntil(const std::function<bool()>& done, qint64 ms)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds without
    // waiting.
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        // processEvents returns early when nothing is pending; the short sleep keeps the loop from
        // using a whole core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// A watch that counts what it is told, ended with the test however the test ends.
class CountingWatch {
public:
    // The object's address is the key under which the watch is registered, and the callback
    // captures it as well. That is why copying is ruled out and the destructor must unregister.
    CountingWatch()
    {
        MixerModule::WatchMixer(this, [this] {
            ++told;
            // Once a notice has arrived on another thread the flag stays false, however many
            // correct ones follow.
            onThisThread = onThisThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    }
    ~CountingWatch() { MixerModule::UnwatchMixer(this); }
    CountingWatch(const CountingWatch&) = delete;
    CountingWatch& operator=(const CountingWatch&) = delete;

    // Waits for at least one notice and then sets the count back to 0. Several notices for one
    // change count as one, and one that has already arrived satisfies the wait at once.
    bool toldWithin(qint64 ms)
    {
        const bool was = eventsUntil([this] { return told > 0; }, ms);
        told = 0;
        return was;
    }

    int told = 0;
    bool onThisThread = true;
};

} // namespace

TEST_F(PrivateServerMixer, AWatchTellsOfEveryChangeOfTheServerOnTheCallersThread)
{
    ASSERT_TRUE(MixerModule::OpenMixer(0));
    CountingWatch watch;
    ASSERT_TRUE(MixerModule::MixerWatched(&watch));
    // Once when the watch is in place: what changed before it is read then.
    ASSERT_TRUE(watch.toldWithin(5000));

    struct Change {
        const char* name;
        std::function<bool()> make;
    };
    // The order matters: unmute follows mute, so both really change the server's state.
    const Change changes[] = {
        {"volume", [&] { return setSinkVolume(address(), QStringLiteral("20%")); }},
        {"mute", [&] { return setSinkMute(address(), true); }},
        {"unmute", [&] { return setSinkMute(address(), false); }},
        {"another default sink",
            [&] {
                return pactl(address(),
                           {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                               QStringLiteral("sink_name=second")})
                    == 0
                    && pactl(address(), {QStringLiteral("set-default-sink"), QStringLiteral("second")}) == 0;
            }},
        {"the program's own write", [] { return MixerModule::SetMixerValue(MixerModule::MasterVolume, 61); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // Drops notices already counted for the previous change, so that they do not satisfy the
        // wait for this one.
        watch.told = 0;
        ASSERT_TRUE(c.make());
        EXPECT_TRUE(watch.toldWithin(5000));
    }
    EXPECT_TRUE(watch.onThisThread);

    // A server that goes is told (what is read then fails), and one that comes back is watched
    // again.
    m_server.stop();
    EXPECT_TRUE(watch.toldWithin(5000));
    ASSERT_TRUE(m_server.start());
    // The limit is longer here because the watch has to find the server again before it can tell
    // of it.
    EXPECT_TRUE(watch.toldWithin(10000)) << "the watch did not find the server again";
    // A further change shows that the watch is working again, beyond the notice of the server's
    // return.
    ASSERT_TRUE(setSinkVolume(address(), QStringLiteral("30%")));
    EXPECT_TRUE(watch.toldWithin(5000));
}

TEST_F(PrivateServerMixer, AWatchOfAMixerNotYetOpenStartsWithItsFirstUseAndEndsWithTheLastOwner)
{
    MixerModule::OpenMixerOnFirstUse(0);
    CountingWatch first;
    // Asking for the handle is the first use that opens the mixer, and the watch registered before
    // it starts with that.
    ASSERT_NE(MixerModule::CurrentMixer(), nullptr);
    ASSERT_TRUE(first.toldWithin(5000));
    {
        CountingWatch second;
        ASSERT_TRUE(setSinkVolume(address(), QStringLiteral("44%")));
        EXPECT_TRUE(first.toldWithin(5000));
        EXPECT_TRUE(second.toldWithin(5000));
    }
    // The end of the second watch must leave the first in place. The volume moves from 44 to 45
    // per cent so that the server has a real change to report.
    EXPECT_TRUE(MixerModule::MixerWatched(&first));
    ASSERT_TRUE(setSinkVolume(address(), QStringLiteral("45%")));
    EXPECT_TRUE(first.toldWithin(5000));
}

TEST_F(PrivateServerMixer, AWatchPlacedBeforeTheDeferredOpenIsToldWhenTheOpenIsSetUp)
{
    // A window that follows the mixer before the start sets the mixer up finds nothing to watch
    // yet; setting the open up is then its first use, and nothing else will ask again.
    CountingWatch watch;
    // SetUp closed the mixer and no deferred open is set up yet, so asking for the handle opens
    // nothing.
    ASSERT_EQ(MixerModule::CurrentMixer(), nullptr);
    MixerModule::OpenMixerOnFirstUse(0);
    ASSERT_TRUE(watch.toldWithin(5000)) << "the watch waited for a use that never came";
    ASSERT_TRUE(setSinkVolume(address(), QStringLiteral("60%")));
    EXPECT_TRUE(watch.toldWithin(5000));
    // 60 % on the server is a raw value of about 39322, which is 60.0 per cent of 65535.
    EXPECT_EQ(MixerModule::GetMixerValue(MixerModule::MasterVolume), 60);
}
