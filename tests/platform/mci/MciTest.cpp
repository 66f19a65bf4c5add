#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "MciAnswer.h"
#include "TestSupport.h"

#include "MediaFixtures.h"
#include "MidiNotes.h"
#include "platform/mci/MciDevice.h"
#include "platform/media/MediaModule.h"

using namespace platform::mci;

using testsupport::MediaFixtures;

namespace {

using testsupport::mciAnswer;
using testsupport::quoted;

// Records what the parser hands to a device, to check the grammar without any media.
struct Recorder : MciDevice {
    static inline QStringList calls;
    MciError play(const std::optional<QString>& from, const std::optional<QString>& to) override
    {
        calls << QStringLiteral("play %1 %2").arg(from.value_or("-"), to.value_or("-"));
        return kOk;
    }
    MciError stop() override { return calls << "stop", kOk; }
    MciError seek(const QString& to) override { return calls << "seek " + to, kOk; }
    MciError setTimeFormat(TimeFormat f) override { return calls << QStringLiteral("format %1").arg(int(f)), kOk; }
    MciError setDoor(bool open) override { return calls << QStringLiteral("door %1").arg(open), kOk; }
    MciError status(StatusItem item, std::optional<int> track, QString& answer) override
    {
        answer = QStringLiteral("item %1 track %2").arg(int(item)).arg(track.value_or(0));
        return kOk;
    }
    MciError putWindow(const QRect& r) override
    {
        return calls << QStringLiteral("put %1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()), kOk;
    }
    MciError setVolume(int v) override { return calls << QStringLiteral("volume %1").arg(v), kOk; }
    MciError info(const QString& item, QString& answer) override { return answer = "info " + item, kOk; }
};

class MciTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setAudioSink(QStringLiteral("fakesink sync=true"));
        Recorder::calls.clear();
        registerDeviceType(
            QStringLiteral("recorder"), [](const OpenParams& p, MciError& e) -> std::unique_ptr<MciDevice> {
                lastOpen = p;
                e = kOk;
                return std::make_unique<Recorder>();
            });
    }
    void TearDown() override
    {
        sendString(QStringLiteral("close all"));
        resetDeviceTypes();
        setAudioSink(QString());
    }
    // Skips the test without the tools; callers return when IsSkipped().
    static void needMedia()
    {
        if (!MediaFixtures::toolsPresent())
            GTEST_SKIP() << "sox, lame or ffmpeg missing";
    }
    static inline OpenParams lastOpen;
};

TEST_F(MciTest, CommandGrammarReachesTheDeviceAsWritten)
{
    ASSERT_EQ(mciAnswer("open \"/x/a b.mp3\" type Recorder Alias r1 parent 4711 Style 1073741824 wait shareable"), "");
    EXPECT_EQ(lastOpen.element, "/x/a b.mp3");
    EXPECT_EQ(lastOpen.alias, "r1");
    EXPECT_EQ(lastOpen.parent, 4711u);
    EXPECT_EQ(lastOpen.style, 1073741824);
    EXPECT_TRUE(lastOpen.shareable);

    const struct {
        const char* command;
        const char* answer;
        const char* call;
    } cases[] = {
        {"play R1 from 180", "", "play 180 -"},
        {"play r1 to 250 from 0", "", "play 0 250"},
        {"play r1", "", "play - -"},
        {"Stop r1 wait", "", "stop"},
        {"seek r1 to start", "", "seek start"},
        {"seek r1 to 77", "", "seek 77"},
        {"set r1 time format ms", "", "format 0"},
        {"set r1 time format milliseconds", "", "format 0"},
        {"set r1 time format frames", "", "format 1"},
        {"set r1 time format tmsf wait", "", "format 2"},
        {"set r1 door open", "", "door 1"},
        {"set r1 door closed", "", "door 0"},
        {"put r1 window at 1 2 300 200", "", "put 1 2 300 200"},
        {"setaudio r1 volume to 500", "", "volume 500"},
        {"status r1 length", "item 0 track 0", nullptr},
        {"status r1 length track 3", "item 0 track 3", nullptr},
        {"status r1 position", "item 1 track 0", nullptr},
        {"status r1 mode", "item 2 track 0", nullptr},
        {"status r1 number of tracks wait", "item 3 track 0", nullptr},
        {"status r1 media present", "item 4 track 0", nullptr},
        {"status r1 current track", "item 5 track 0", nullptr},
        {"status r1 ready", "item 6 track 0", nullptr},
        {"info r1 identity", "info identity", nullptr},
        // Errors: the device never sees these.
        {"", "ERR 263", nullptr},
        {"   ", "ERR 263", nullptr},
        {"bogus r1", "ERR 261", nullptr},
        {"play", "ERR 267", nullptr},
        {"play nosuch", "ERR 264", nullptr},
        {"play all", "ERR 277", nullptr},
        {"play r1 from", "ERR 267", nullptr},
        {"play r1 from 1 from 2", "ERR 276", nullptr},
        {"play r1 wait", "ERR 271", nullptr},
        {"play r1 sideways", "ERR 262", nullptr},
        {"play r1 \"from\" 3", "ERR 262", nullptr},
        {"stop r1 now", "ERR 262", nullptr},
        {"stop r1 wait wait", "ERR 276", nullptr},
        {"set r1 time format hms", "ERR 270", nullptr},
        {"set r1 door ajar", "ERR 262", nullptr},
        {"set r1", "ERR 267", nullptr},
        {"status r1 colour", "ERR 262", nullptr},
        {"status r1 length track x", "ERR 268", nullptr},
        {"status r1 length track 0", "ERR 269", nullptr},
        {"put r1 window at 1 2 3", "ERR 267", nullptr},
        {"put r1 window at 1 2 a 4", "ERR 268", nullptr},
        {"put r1 window at 1 2 -3 4", "ERR 269", nullptr},
        {"setaudio r1 volume to 1001", "ERR 269", nullptr},
        {"seek r1", "ERR 267", nullptr},
        {"stop r1\"x\"", "ERR 275", nullptr},
        {"stop \"r1", "ERR 274", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.command);
        Recorder::calls.clear();
        EXPECT_EQ(mciAnswer(QLatin1String(c.command)), QLatin1String(c.answer)) << c.command;
        if (c.call) {
            EXPECT_EQ(Recorder::calls, QStringList {QLatin1String(c.call)}) << c.command;
        } else {
            EXPECT_TRUE(Recorder::calls.isEmpty()) << c.command;
        }
    }
    EXPECT_EQ(openDeviceCount(), 1);
}

TEST_F(MciTest, OpenAndCloseRulesAndErrorTexts)
{
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"open", "ERR 279"},
        {"open \"\" type recorder alias a", "ERR 279"},
        {"open x alias a", "ERR 278"},
        {"open x type nosuch alias a", "ERR 265"},
        {"open x type recorder alias", "ERR 267"},
        {"open x type recorder alias a alias b", "ERR 276"},
        {"open x type recorder alias a parent p", "ERR 268"},
        {"open x type recorder alias a notify", "ERR 262"},
        {"open x type recorder alias all", "ERR 277"},
        {"open x type recorder alias a", ""},
        {"open y type recorder alias A", "ERR 266"},
        {"open y type recorder", ""}, // the element names the device when no alias is given
        {"close a extra", "ERR 262"},
        {"close nosuch", "ERR 264"},
        {"close A wait", ""},
        {"close a", "ERR 264"},
        {"close y", ""},
        {"close all", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.command);
        EXPECT_EQ(mciAnswer(QLatin1String(c.command)), QLatin1String(c.answer)) << c.command;
    }
    EXPECT_EQ(openDeviceCount(), 0);

    // Every text carries its number at characters 9 to 11, and unknown codes still get a text.
    for (MciError code :
        {MciError(kErrUnrecognizedCommand), MciError(kErrDeviceNotOpen), MciError(kErrInvalidFile), MciError(999)}) {
        const QString text = errorText(code);
        EXPECT_EQ(text.mid(8, 3).toUInt(), code) << text.toStdString();
        EXPECT_GT(text.size(), 13);
    }
}

// A file name is one token: the words in it are never read as command words. A name that holds
// a double quote cannot be written in a command as it is, so it fails instead of doing something
// else.
TEST_F(MciTest, FileNamesNeverBecomeCommandWords)
{
    for (const char* name : {"a alias b type sequencer.wav", "x parent 1 style 2 wait.wav"}) {
        const QString path = MediaFixtures::instance().path(QLatin1String(name));
        ASSERT_EQ(mciAnswer("open " + quoted(path) + " type recorder Alias n1"), "");
        EXPECT_EQ(lastOpen.element, path);
        EXPECT_EQ(lastOpen.type, "recorder");
        EXPECT_EQ(lastOpen.alias, "n1");
        EXPECT_FALSE(lastOpen.hasParent);
        ASSERT_EQ(mciAnswer("close n1"), "");
    }
    for (const char* name : {"q\"uote.wav", "x\" type recorder alias evil \"y.wav", "x\" wait \".wav",
             "x\" alias \"evil", "x\" \"", "end\""}) {
        const QString path = MediaFixtures::instance().path(QLatin1String(name));
        const QString answer = mciAnswer("open " + quoted(path) + " type recorder Alias n2 parent 0 Style 1073741824");
        EXPECT_TRUE(answer.startsWith("ERR ")) << name << " gave " << answer.toStdString();
        EXPECT_EQ(openDeviceCount(), 0) << name;
    }
    EXPECT_TRUE(mciAnswer("status evil mode").startsWith("ERR "));
    // Written as a name is meant to be (each quote doubled), every one of them opens as itself.
    for (const char* name : {"q\"uote.wav", "x\" type recorder alias evil \"y.wav", "x\" wait \".wav",
             "x\" alias \"evil", "x\" \"", "end\"", R"(""two"")"}) {
        const QString path = MediaFixtures::instance().path(QLatin1String(name));
        ASSERT_EQ(mciAnswer("open " + quotedName(path) + " type recorder Alias n3"), "") << name;
        EXPECT_EQ(lastOpen.element, path);
        EXPECT_EQ(lastOpen.type, "recorder");
        EXPECT_EQ(lastOpen.alias, "n3");
        EXPECT_FALSE(lastOpen.hasParent);
        ASSERT_EQ(mciAnswer("close n3"), "");
    }
    EXPECT_TRUE(mciAnswer("status evil mode").startsWith("ERR "));
}

TEST_F(MciTest, AudioFileAnswersInMillisecondsAndFollowsThePipeline)
{
    needMedia();
    if (IsSkipped())
        return;
    const QString wav = MediaFixtures::instance().wav(3);
    ASSERT_EQ(mciAnswer("open " + quoted(wav) + " type waveaudio alias w"), "");
    EXPECT_EQ(mciAnswer("status w length"), "3000");
    EXPECT_EQ(mciAnswer("status w mode"), "stopped");
    EXPECT_EQ(mciAnswer("status w number of tracks"), "1");
    // No picture: frames are refused, so lengths stay in milliseconds; no destination either.
    EXPECT_EQ(mciAnswer("set w time format frames"), QStringLiteral("ERR %1").arg(kErrBadTimeFormat));
    EXPECT_EQ(mciAnswer("status w length"), "3000");
    EXPECT_EQ(mciAnswer("status w time format"), "milliseconds");
    EXPECT_TRUE(mciAnswer("where w destination").startsWith("ERR"));
    EXPECT_EQ(mciAnswer("status w length track 2"), QStringLiteral("ERR %1").arg(kErrOutOfRange));

    EXPECT_EQ(mciAnswer("seek w to 1000"), "");
    EXPECT_EQ(mciAnswer("status w position"), "1000");
    EXPECT_EQ(mciAnswer("play w from 500 to 3000"), "");
    EXPECT_EQ(mciAnswer("status w mode"), "playing");
    QThread::msleep(300);
    const int playing = mciAnswer("status w position").toInt();
    EXPECT_GE(playing, 600);
    EXPECT_LE(playing, 1500);
    EXPECT_EQ(mciAnswer("pause w"), "");
    EXPECT_EQ(mciAnswer("status w mode"), "paused");
    const QString paused = mciAnswer("status w position");
    QThread::msleep(150);
    EXPECT_EQ(mciAnswer("status w position"), paused);
    EXPECT_EQ(mciAnswer("resume w"), "");
    EXPECT_EQ(mciAnswer("status w mode"), "playing");
    EXPECT_EQ(mciAnswer("stop w"), "");
    EXPECT_EQ(mciAnswer("status w mode"), "stopped");
    EXPECT_EQ(mciAnswer("play w from 3001"), QStringLiteral("ERR %1").arg(kErrOutOfRange));
    EXPECT_EQ(mciAnswer("play w from x"), QStringLiteral("ERR %1").arg(kErrBadInteger));
    EXPECT_EQ(mciAnswer("setaudio w volume to 250"), "");
    EXPECT_EQ(mciAnswer("close w"), "");
    EXPECT_EQ(openDeviceCount(), 0);
}

TEST_F(MciTest, VideoFileCountsFramesAndGivesItsPictureSize)
{
    needMedia();
    if (IsSkipped())
        return;
    ASSERT_EQ(mciAnswer("open " + quoted(MediaFixtures::instance().avi()) + " type MPEGVideo alias v"), "");
    EXPECT_EQ(mciAnswer("where v destination"), "0 0 160 120");
    EXPECT_EQ(mciAnswer("set v time format frames"), "");
    EXPECT_EQ(mciAnswer("status v length"), "250");
    EXPECT_EQ(mciAnswer("set v time format ms"), "");
    const int ms = mciAnswer("status v length").toInt();
    EXPECT_GE(ms, 10000);
    EXPECT_LT(ms, 10100);
    EXPECT_EQ(mciAnswer("put v window at 0 0 160 120"), "");
    EXPECT_EQ(mciAnswer("close v"), "");
}

TEST_F(MciTest, EndOfMediaLeavesThePositionAtTheEnd)
{
    needMedia();
    if (IsSkipped())
        return;
    ASSERT_EQ(mciAnswer("open " + quoted(MediaFixtures::instance().wav(1)) + " type MPEGVideo alias e"), "");
    ASSERT_EQ(mciAnswer("play e from 600"), "");
    QElapsedTimer t;
    t.start();
    while (mciAnswer("status e mode") == "playing" && t.elapsed() < 3000)
        QThread::msleep(20);
    EXPECT_GE(t.elapsed(), 300);
    EXPECT_LT(t.elapsed(), testsupport::wallBound(500));
    EXPECT_EQ(mciAnswer("status e mode"), "stopped");
    EXPECT_EQ(mciAnswer("status e position"), "1000");
    // Playing again from the start works after the end.
    ASSERT_EQ(mciAnswer("play e from 0 to 1000"), "");
    EXPECT_EQ(mciAnswer("status e mode"), "playing");
    ASSERT_EQ(mciAnswer("play e from 1000"), "");
    EXPECT_EQ(mciAnswer("status e mode"), "stopped");
    EXPECT_EQ(mciAnswer("status e position"), "1000");
}

// The end watch: the device tells the application's thread when a play ends by itself, when a
// play or seek starts at the end, and when the device goes; a stop, a pause and a play under way
// say nothing. A device that cannot tell says so, and so does an alias that is not open.
TEST_F(MciTest, TheEndWatchIsToldOfEveryEndAndOfNothingElse)
{
    needMedia();
    // Shared with the notices still queued when the test is over (its devices closed at the
    // end), which a later wait for events hands out.
    const auto noticeCount = std::make_shared<int>(0);
    int& notices = *noticeCount;
    auto settle = [&](int expected, qint64 ms) {
        QElapsedTimer t;
        t.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        } while (notices < expected && t.elapsed() < ms);
    };
    auto count = [noticeCount] { ++*noticeCount; };
    ASSERT_EQ(mciAnswer("open " + quoted(MediaFixtures::instance().wav(1)) + " type MPEGVideo alias e"), "");
    EXPECT_FALSE(watchEnd(QStringLiteral("nothing"), count));

    ASSERT_EQ(mciAnswer("play e"), "");
    ASSERT_TRUE(watchEnd(QStringLiteral("e"), count));
    mciAnswer("pause e");
    mciAnswer("resume e");
    mciAnswer("stop e");
    settle(1, 300);
    EXPECT_EQ(notices, 0) << "playing, paused, resumed and stopped: no end";

    ASSERT_EQ(mciAnswer("play e from 700"), "");
    settle(1, testsupport::wallBound(1000));
    EXPECT_EQ(notices, 1) << "the play reached the end";
    EXPECT_EQ(mciAnswer("status e position"), "1000");
    settle(2, 200);
    EXPECT_EQ(notices, 1) << "told once";

    const struct {
        const char* name;
        const char* command;
    } atOnce[] = {{"a play from the end", "play e from 1000"}, {"a seek to the end", "seek e to end"}};
    for (const auto& c : atOnce) {
        SCOPED_TRACE(c.name);
        const int before = notices;
        ASSERT_EQ(mciAnswer(QLatin1String(c.command)), "");
        settle(before + 1, testsupport::wallBound(300));
        EXPECT_EQ(notices, before + 1);
    }

    // The device going is told too (its player learns that nothing plays any more).
    const int beforeClose = notices;
    ASSERT_EQ(mciAnswer("play e from 0"), "");
    ASSERT_TRUE(watchEnd(QStringLiteral("e"), count));
    ASSERT_EQ(mciAnswer("close e"), "");
    settle(beforeClose + 1, testsupport::wallBound(300));
    EXPECT_EQ(notices, beforeClose + 1);

    // An end that came before the watch was set is told as the watch is set.
    ASSERT_EQ(mciAnswer("open " + quoted(MediaFixtures::instance().wav(1)) + " type MPEGVideo alias e"), "");
    ASSERT_EQ(mciAnswer("play e from 900"), "");
    QThread::msleep(testsupport::wallBound(300));
    const int beforeLate = notices;
    ASSERT_TRUE(watchEnd(QStringLiteral("e"), count));
    settle(beforeLate + 1, testsupport::wallBound(300));
    EXPECT_EQ(notices, beforeLate + 1);

    ASSERT_EQ(mciAnswer("open any type recorder alias r"), "");
    EXPECT_FALSE(watchEnd(QStringLiteral("r"), count)) << "a device that cannot tell is polled";
}

bool mapped(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// MP3s are decoded by the light decoder, so the first open does not map the libav plugin and its
// libraries; a file of broken frames that only the other decoder makes something of still opens
// and plays to its end, as it did before.
TEST_F(MciTest, MpegAudioTakesTheLightDecoderAndBrokenFramesStillOpen)
{
    needMedia();
    const bool libavBefore = mapped("libgstlibav.so");
    ASSERT_EQ(mciAnswer("open " + quoted(MediaFixtures::instance().mp3(4)) + " type MPEGVideo alias m"), "");
    EXPECT_TRUE(mapped("libgstmpg123.so"));
    if (!libavBefore) {
        EXPECT_FALSE(mapped("libgstlibav.so"));
    }
    ASSERT_EQ(mciAnswer("close m"), "");

    const QString corpus = qEnvironmentVariableIsEmpty("ORVALEN_CORPUS_DIR")
        ? QStringLiteral("/work/shared/corpus")
        : qEnvironmentVariable("ORVALEN_CORPUS_DIR");
    const QString broken = corpus + QStringLiteral("/taglib/invalid-frames2.mp3");
    if (!QFile::exists(broken))
        GTEST_SKIP() << "no corpus at " << corpus.toStdString();
    // (Its length is known only now and then: the parser guesses it from junk.)
    ASSERT_EQ(mciAnswer("open " + quoted(broken) + " type MPEGVideo alias b"), "");
    ASSERT_EQ(mciAnswer("play b"), "");
    QElapsedTimer t;
    t.start();
    while (mciAnswer("status b mode") == "playing" && t.elapsed() < testsupport::wallBound(3000))
        QThread::msleep(20);
    EXPECT_EQ(mciAnswer("status b mode"), "stopped");
}

TEST_F(MciTest, MediaOfEveryKindOpens)
{
    needMedia();
    if (IsSkipped())
        return;
    MediaFixtures& f = MediaFixtures::instance();
    const struct {
        QString path;
        const char* type;
        int minMs, maxMs;
    } cases[] = {
        {f.mp3(), "MPEGVideo", 2900, 3200},
        {f.wma(), "MPEGVideo", 2900, 3200},
        {f.midi(), "sequencer", 1500, 3500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.path.toStdString());
        ASSERT_EQ(mciAnswer("open " + quoted(c.path) + " type " + QLatin1String(c.type) + " alias m"), "")
            << c.path.toStdString();
        const int ms = mciAnswer("status m length").toInt();
        EXPECT_GE(ms, c.minMs) << c.path.toStdString();
        EXPECT_LE(ms, c.maxMs) << c.path.toStdString();
        EXPECT_EQ(mciAnswer("close m"), "");
    }
}

TEST_F(MciTest, BadFilesFailTheOpenQuicklyAndLeaveNothingOpen)
{
    needMedia();
    if (IsSkipped())
        return;
    MediaFixtures& f = MediaFixtures::instance();
    // A MIDI file of 740 bytes whose copy, timed on its first tempo of 1 µs a beat, asked for
    // 12-16 GB and ended the program: a tempo of 16.8 s a beat at once, then a hundred notes the
    // longest delta apart (years).
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString hostileMidi = folder.filePath(QStringLiteral("years.mid"));
    {
        using namespace testsupport::midinotes;
        QByteArray events = QByteArray::fromHex("00ff510300000100ff5103ffffff");
        for (int i = 0; i < 100; ++i)
            events += variableLength(0x0FFFFFFF) + QByteArray::fromHex("903c64");
        ASSERT_TRUE(writeMidiTrack(hostileMidi, 96, events + QByteArray::fromHex("00ff2f00")));
        ASSERT_EQ(QFile(hostileMidi).size(), 740);
    }
    const struct {
        QString path;
        MciError code;
    } cases[] = {
        {f.path("missing.mp3"), kErrFileNotFound},
        {f.folder(), kErrFileNotFound},
        {f.empty(), kErrInvalidFile},
        {f.truncated(), kErrInvalidFile},
        {f.randomBytes(), kErrInvalidFile},
        {f.textAsMp3(), kErrInvalidFile},
        {f.huge(), kErrInvalidFile},
        {hostileMidi, kErrInvalidFile},
    };
    sendString("open " + quoted(f.wav()) + " type waveaudio alias warm"); // load the plug-ins first
    sendString("close warm");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.path.toStdString());
        QElapsedTimer t;
        t.start();
        const qint64 cpu = testsupport::processCpuMs();
        EXPECT_EQ(
            mciAnswer("open " + quoted(c.path) + " type MPEGVideo alias bad"), QStringLiteral("ERR %1").arg(c.code))
            << c.path.toStdString();
        EXPECT_LT(testsupport::processCpuMs() - cpu, 1000) << c.path.toStdString();
        EXPECT_LT(t.elapsed(), testsupport::wallBound(1000)) << c.path.toStdString();
        EXPECT_EQ(openDeviceCount(), 0);
    }
}

} // namespace

namespace {

// The command line's file opened ahead on a thread while the program starts: the open of that
// file takes the prerolled pipeline and plays it from its start; the open of another file lets
// the prepared one go and opens anew. Either way the thread is done at once.
TEST_F(MciTest, AFileOpenedAheadIsTakenOnlyByTheOpenOfThatFile)
{
    needMedia();
    if (IsSkipped())
        return;
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server (PULSE_SERVER is not set)";
    const platform::media::Entries* module = platform::media::entries();
    ASSERT_NE(module, nullptr);
    // Opened ahead with the desktop's output, as the program does.
    setAudioSink(QString());
    const QString song = MediaFixtures::instance().mp3(4);
    const QString other = MediaFixtures::instance().wav(3);

    struct Case {
        const char* name;
        QString prepared;
        QString opened;
    };
    const Case cases[] = {{"the same file", song, song}, {"another file", song, other}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> cancelled {false};
        std::atomic<bool> done {false};
        std::thread ahead([&] {
            module->prepareFileOpen(c.prepared, cancelled);
            done = true;
        });
        QThread::msleep(50); // the thread has begun: the open may find it under way or ready
        ASSERT_EQ(mciAnswer("open " + quoted(c.opened) + " type MPEGVideo alias a"), "");
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < testsupport::wallBound(700))
            QThread::msleep(10);
        EXPECT_TRUE(done) << "the first open ends the preparation";
        cancelled = true;
        ahead.join();

        EXPECT_EQ(mciAnswer("status a length").toInt() / 1000, c.opened == song ? 4 : 3);
        ASSERT_EQ(mciAnswer("play a"), "");
        EXPECT_EQ(mciAnswer("status a mode"), "playing");
        QThread::msleep(600);
        const int position = mciAnswer("status a position").toInt();
        EXPECT_GT(position, 100);
        EXPECT_LT(position, 600 + testsupport::wallBound(500)) << "played from its start";
        ASSERT_EQ(mciAnswer("close a"), "");
    }
}

} // namespace

namespace {

// The sound server's description of this process's stream; empty when it has none.
QString ownStreamBlock()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(10000))
        return {};
    const QString own = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    for (const QString& block :
        QString::fromUtf8(pactl.readAllStandardOutput()).split(QStringLiteral("Sink Input #"))) {
        if (block.contains(own))
            return block;
    }
    return {};
}

// Microseconds of sound the stream holds on the server, -1 when not shown.
qint64 bufferedUs(const QString& block)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(R"(Buffer Latency: (\d+) usec)")).match(block);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Plain MP3 and WAV files play through a short chain of their own into the sound server's
// stream, which holds most of a second so that the process wakes seldom; the volume still
// reaches that stream. A wave file of A-law sound, which that chain cannot take, still opens the
// long way with its length.
TEST_F(MciTest, PlainSongsFillTheServersStreamAheadAndTakeItsVolume)
{
    needMedia();
    if (IsSkipped())
        return;
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server (PULSE_SERVER is not set)";
    MediaFixtures& f = MediaFixtures::instance();
    const QString aLaw = f.path(QStringLiteral("a-law.wav"));
    if (!QFile::exists(aLaw))
        QProcess::execute(QStringLiteral("ffmpeg"),
            {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"), f.wav(3),
                QStringLiteral("-c:a"), QStringLiteral("pcm_alaw"), aLaw});
    ASSERT_TRUE(QFile::exists(aLaw));
    setAudioSink(QString());
    const struct {
        QString path;
        bool ownChain;
    } cases[] = {{f.mp3(4), true}, {f.wav(3), true}, {aLaw, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_EQ(mciAnswer("open " + quoted(c.path) + " type MPEGVideo alias s"), "");
        EXPECT_NEAR(mciAnswer("status s length").toInt(), c.path == f.mp3(4) ? 4000 : 3000, 100);
        ASSERT_EQ(mciAnswer("play s"), "");
        QString block;
        QElapsedTimer t;
        t.start();
        while (!(block = ownStreamBlock()).contains(QStringLiteral("Corked: no"))
            && t.elapsed() < testsupport::wallBound(2000))
            QThread::msleep(20);
        ASSERT_TRUE(block.contains(QStringLiteral("Corked: no"))) << block.toStdString();
        if (c.ownChain) {
            // The sink's defaults held a fifth of a second at most.
            EXPECT_GT(bufferedUs(block), 400000) << block.toStdString();
        }
        EXPECT_TRUE(block.contains(QStringLiteral("/ 100% /"))) << block.toStdString();
        ASSERT_EQ(mciAnswer("setaudio s volume to 250"), "");
        t.restart();
        while ((block = ownStreamBlock()).contains(QStringLiteral("/ 100% /")) && t.elapsed() < 2000)
            QThread::msleep(20);
        EXPECT_FALSE(block.contains(QStringLiteral("/ 100% /"))) << block.toStdString();
        ASSERT_EQ(mciAnswer("close s"), "");
    }
}

} // namespace

namespace {

// A device type whose open waits until the test lets it go, or until the open is given up when
// it looks at that (`looks`); it counts the devices it makes and those gone since.
struct GatedOpens {
    static inline std::atomic<bool> release {false};
    static inline std::atomic<bool> looks {true};
    static inline std::atomic<bool> throws {false};
    static inline std::atomic<int> begun {0};
    static inline std::atomic<int> made {0};
    static inline std::atomic<int> gone {0};
    static inline std::atomic<bool> onCallersThread {false};

    struct Device : Recorder {
        ~Device() override { ++gone; }
    };

    static void reset()
    {
        release = false;
        looks = true;
        throws = false;
        begun = made = gone = 0;
        onCallersThread = false;
    }

    static std::unique_ptr<MciDevice> open(const OpenParams& p, MciError& e)
    {
        onCallersThread = onCallersThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        ++begun;
        while (!release && !(looks && p.cancelled && p.cancelled->load()))
            QThread::msleep(1);
        if (throws)
            throw std::bad_alloc();
        if (p.cancelled && p.cancelled->load()) {
            e = kErrInvalidFile;
            return nullptr;
        }
        ++made;
        e = kOk;
        return std::make_unique<Device>();
    }
};

// Waits (with the events running) until `done` holds; false when it did not within the bound.
bool runEventsUntil(const std::function<bool()>& done, qint64 boundMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < testsupport::wallBound(boundMs))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

// An open sent away from the caller runs on a thread of its own: the call returns while the
// device still opens, and the answer comes from the event loop with the device under its alias,
// never from inside the call. An error of the command comes the same way.
TEST_F(MciTest, AnOpenAwayFromTheCallerIsAnsweredFromTheEventLoop)
{
    GatedOpens::reset();
    registerDeviceType(QStringLiteral("gated"), &GatedOpens::open);
    const struct {
        const char* command;
        bool gated; // the device's open waits for the test
        MciError code;
    } cases[] = {
        {"open song type gated alias a", true, kOk},
        {"open song type nosuch alias b", false, kErrUnknownDeviceType},
        {"open song type gated alias dup", false, kErrDuplicateAlias},
        {"play song", false, kErrUnrecognizedCommand},
        {"open \"song type gated", false, kErrNoClosingQuote},
    };
    ASSERT_EQ(sendString(QStringLiteral("open x type recorder alias dup")), kOk);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        GatedOpens::release = false;
        std::optional<MciError> answer;
        int answers = 0;
        sendOpen(QString::fromLatin1(c.command), [&](MciError code) {
            answer = code;
            ++answers;
        });
        EXPECT_FALSE(answer.has_value()) << "answered from inside the call";
        if (c.gated) {
            ASSERT_TRUE(runEventsUntil([] { return GatedOpens::begun.load() > 0; }));
            QCoreApplication::processEvents();
            EXPECT_FALSE(answer.has_value()) << "answered before the device had opened";
            GatedOpens::release = true;
        }
        ASSERT_TRUE(runEventsUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.code);
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, 1);
    }
    EXPECT_FALSE(GatedOpens::onCallersThread);
    EXPECT_EQ(mciAnswer(QStringLiteral("status a mode")), QStringLiteral("item 2 track 0"));
    EXPECT_EQ(openDeviceCount(), 2);
}

// An open given up is never answered, and the device it made anyway goes unseen, whether it was
// given up while it opened, after it had opened but before its answer came, or by the program's
// end (endOpens), which waits only for opens that look at that and leaves the others behind.
// An open that fails with an exception is an invalid file, not the program's end.
TEST_F(MciTest, AnOpenGivenUpLeavesNothingOpenAndTheEndWaitsOnlyWithinItsBound)
{
    registerDeviceType(QStringLiteral("gated"), &GatedOpens::open);
    enum class GiveUp { WhileOpening, AfterOpened, ByTheEnd, ByTheEndNotLooking };
    const struct {
        const char* name;
        GiveUp how;
    } cases[] = {
        {"while it opens", GiveUp::WhileOpening},
        {"once it opened, before its answer", GiveUp::AfterOpened},
        {"by the end", GiveUp::ByTheEnd},
        {"by the end, an open that does not look", GiveUp::ByTheEndNotLooking},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GatedOpens::reset();
        GatedOpens::looks = c.how != GiveUp::ByTheEndNotLooking;
        bool answered = false;
        const OpenTicket ticket
            = sendOpen(QStringLiteral("open song type gated alias a"), [&](MciError) { answered = true; });
        ASSERT_TRUE(runEventsUntil([] { return GatedOpens::begun.load() > 0; }));
        switch (c.how) {
        case GiveUp::WhileOpening:
            cancelOpen(ticket);
            break;
        case GiveUp::AfterOpened: {
            GatedOpens::release = true;
            QElapsedTimer t;
            t.start();
            while (GatedOpens::made == 0 && t.elapsed() < testsupport::wallBound(5000))
                QThread::msleep(1);
            cancelOpen(ticket);
            break;
        }
        case GiveUp::ByTheEnd: {
            QElapsedTimer t;
            t.start();
            EXPECT_TRUE(endOpens(std::chrono::milliseconds(testsupport::wallBound(500))));
            EXPECT_LT(t.elapsed(), testsupport::wallBound(500));
            break;
        }
        case GiveUp::ByTheEndNotLooking: {
            QElapsedTimer t;
            t.start();
            EXPECT_FALSE(endOpens(std::chrono::milliseconds(100)));
            EXPECT_LT(t.elapsed(), testsupport::wallBound(500)) << "the end waited past its bound";
            GatedOpens::release = true; // the open left behind ends by itself
            break;
        }
        }
        ASSERT_TRUE(endOpens(std::chrono::milliseconds(testsupport::wallBound(5000))));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(answered);
        EXPECT_EQ(openDeviceCount(), 0);
        EXPECT_EQ(GatedOpens::gone.load(), GatedOpens::made.load());
    }

    GatedOpens::reset();
    GatedOpens::throws = true;
    GatedOpens::release = true;
    std::optional<MciError> answer;
    sendOpen(QStringLiteral("open song type gated alias a"), [&](MciError code) { answer = code; });
    ASSERT_TRUE(runEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, kErrInvalidFile);
    EXPECT_EQ(openDeviceCount(), 0);
}

// The open of a large MIDI file (its check reads every event, then its parser reads them all
// again before the song prerolls) is given up at once: the end's wait for it ends well within
// its bound at any moment of the open, and nothing stays open.
TEST_F(MciTest, TheOpenOfALargeMidiFileIsGivenUpAtOnce)
{
    needMedia();
    if (IsSkipped())
        return;
    const QTemporaryDir folder;
    const QString song = folder.filePath(QStringLiteral("Large.mid"));
    ASSERT_TRUE(testsupport::writeLargeMidiSong(song, 60 * 1024 * 1024, 81));
    // The plug-ins and the synthesizer's sound font load first: their start is not the song's.
    ASSERT_EQ(mciAnswer("open " + quoted(MediaFixtures::instance().midi()) + " type sequencer alias warm"), "");
    sendString(QStringLiteral("close warm"));
    for (const int afterMs : {0, 100, 400, 1500}) {
        SCOPED_TRACE(testing::Message() << "given up " << afterMs << " ms into the open");
        bool answered = false;
        sendOpen("open " + quoted(song) + " type sequencer alias big", [&](MciError) { answered = true; });
        QElapsedTimer since;
        since.start();
        runEventsUntil([&] { return answered || since.elapsed() >= afterMs; }, afterMs + 100);
        if (answered)
            break; // a fast machine opened it whole: nothing is left to give up
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(endOpens(std::chrono::milliseconds(testsupport::wallBound(1000))));
        EXPECT_LT(t.elapsed(), testsupport::wallBound(300));
        QCoreApplication::processEvents();
        EXPECT_FALSE(answered);
        EXPECT_EQ(openDeviceCount(), 0);
    }
}
