// Playback in the real program where it used to fail: MP3s without a Xing or Info frame (the
// common encoders' modes and low rates) play from a playlist with their lengths, go on to the
// next song at their end and on Next; a song goes on from where it was when the sound server is
// killed and started again while it plays, without the player claiming to play in the meantime;
// every seek, by the slider or by Stop then Play, is heard from its new place at once, also on a
// busy core; and a file with a tag and no sound does not stop the list. The server that is
// killed is the test's own, stopped by its PID.

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "BusyCore.h"
#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "MediaFixtures.h"
#include "MidiNotes.h"
#include "PrivateSoundServer.h"
#include "SinkListener.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

QString shownText(const QString& report, const QString& control)
{
    const auto line = e2e::lineOf(report, QStringLiteral("PlayAudio"), control);
    return line ? line->text : QString();
}

// The elapsed and total seconds of the player's time text ("01:02 / 03:04"); -1 when unreadable.
std::pair<int, int> shownTimes(const QString& report)
{
    static const QRegularExpression time(QStringLiteral("^(\\d+):(\\d\\d) / (\\d+):(\\d\\d)$"));
    const auto m = time.match(shownText(report, QStringLiteral("TimeLabel")));
    if (!m.hasMatch())
        return {-1, -1};
    return {m.captured(1).toInt() * 60 + m.captured(2).toInt(), m.captured(3).toInt() * 60 + m.captured(4).toInt()};
}

bool playingSong(const QString& report, const QString& title)
{
    return shownText(report, QStringLiteral("DescriptionLabel")) == title
        && shownText(report, QStringLiteral("Status")) == QLatin1String("Playing");
}

int runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

using e2e::waitUntil;

// Whether a server has a stream of the process that is playing (not corked).
bool playingStreamOf(const testsupport::PrivateSoundServer& server, qint64 pid)
{
    QByteArray out;
    return server.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}, &out) == 0
        && e2e::playingStreamIn(out, pid);
}

// The server's lines about the stream of the process: whether it is corked, its latencies and
// its state, for a failure to tell; "none" when the process has no stream.
QString streamStateOf(const testsupport::PrivateSoundServer& server, qint64 pid)
{
    QByteArray out;
    if (server.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}, &out) != 0)
        return QStringLiteral("pactl failed");
    const QString ownPid = QStringLiteral("application.process.id = \"%1\"").arg(pid);
    QStringList streams;
    for (const QString& block : QString::fromUtf8(out).split(QStringLiteral("Sink Input #"))) {
        if (!block.contains(ownPid))
            continue;
        QStringList lines {QStringLiteral("#") + block.section(QLatin1Char('\n'), 0, 0).trimmed()};
        for (const QString& line : block.split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            if (t.startsWith(QLatin1String("Corked:")) || t.startsWith(QLatin1String("Buffer Latency:"))
                || t.startsWith(QLatin1String("Sink Latency:")) || t.startsWith(QLatin1String("Mute:")))
                lines << t;
        }
        streams << lines.join(QStringLiteral("; "));
    }
    return streams.isEmpty() ? QStringLiteral("none") : streams.join(QStringLiteral(" | "));
}

bool toolsPresent(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools)
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    return true;
}

// Clicks a control of the player in the middle.
bool clickControl(const e2e::X11Session& session, const QString& report, const QString& name)
{
    const auto place = e2e::screenPlace(report, QStringLiteral("PlayAudio"), {}, name);
    return place
        && e2e::runOnDisplay(session, QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(place->center().x()), QString::number(place->center().y()),
                   QStringLiteral("click"), QStringLiteral("1")})
        == 0;
}

TEST(PlaybackRoad, SongsWithoutAXingFramePlayWithTheirLengthsToTheEndAndOnNext)
{
    if (!toolsPresent({"sox", "lame", "ffmpeg", "xdotool", "openbox", "pulseaudio", "pactl"}))
        GTEST_SKIP() << "a tool is missing";
    testsupport::PrivateSoundServer server;
    e2e::X11Session session(e2e::X11Session::Tray::Later);
    if (!server.running() || !session.ok() || !session.startWindowManager() || !session.startTray())
        GTEST_SKIP() << "Xvfb, openbox, trayer or the sound server is not available";

    // Ten seconds each, made the ways that used to be refused.
    const QString tone = session.root() + QStringLiteral("/tone.wav");
    ASSERT_EQ(runTool(QStringLiteral("sox"),
                  {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                      QStringLiteral("2"), tone, QStringLiteral("synth"), QStringLiteral("10"), QStringLiteral("sine"),
                      QStringLiteral("500"), QStringLiteral("gain"), QStringLiteral("-6")}),
        0);
    const struct {
        const char* title;
        QStringList command; // the file's path follows
    } songs[] = {
        {"Alpha", {"lame", "--quiet", "-b", "128", "-t", tone}},
        {"Bravo", {"lame", "--quiet", "-V", "4", "-t", tone}},
        {"Charlie", {"ffmpeg", "-v", "error", "-i", tone, "-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"}},
        {"Delta", {"lame", "--quiet", "--resample", "8", "-m", "m", "-b", "16", tone}},
        {"Echo", {"lame", "--quiet", "--resample", "24", "-m", "m", "-b", "32", tone}},
    };
    QStringList files;
    for (const auto& song : songs) {
        const QString path = session.root() + QLatin1Char('/') + QLatin1String(song.title) + QStringLiteral(".mp3");
        ASSERT_EQ(runTool(song.command.first(), song.command.mid(1) + QStringList {path}), 0) << song.title;
        files << path;
    }
    ASSERT_TRUE(e2e::writeAudioPlaylist(session, files));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
    QProcess* program = session.start({}, {QStringLiteral("env"), QStringLiteral("PULSE_SERVER=") + server.address()});
    const qint64 slow = testsupport::wallBound(1);

    QString report;
    for (size_t i = 0; i < std::size(songs); ++i) {
        const QString title = QLatin1String(songs[i].title);
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(session.waitForReport(
            [&](const QString& r) { return playingSong(r, title); }, int((i == 1 ? 30000 : 15000) * slow), &report))
            << report.toStdString();
        EXPECT_FALSE(e2e::invalidFileBoxShown(report));
        EXPECT_EQ(shownTimes(report).second, 10) << shownText(report, QStringLiteral("TimeLabel")).toStdString();
        EXPECT_TRUE(waitUntil([&] { return playingStreamOf(server, program->processId()); }, 5000 * slow));
        // The first song ends by itself and the second follows; the others go on by Next.
        if (i == 0 || i + 1 == std::size(songs))
            continue;
        ASSERT_TRUE(clickControl(session, report, QStringLiteral("nextButton")));
    }
}

TEST(PlaybackRoad, ASongGoesOnFromWhereItWasWhenTheSoundServerComesBack)
{
    if (!toolsPresent({"sox", "pulseaudio", "pactl"}))
        GTEST_SKIP() << "a tool is missing";
    testsupport::PrivateSoundServer server;
    e2e::X11Session session;
    if (!server.running() || !session.ok())
        GTEST_SKIP() << "Xvfb, trayer or the sound server is not available";
    const QString song = session.root() + QStringLiteral("/Foxtrot.wav");
    ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(30), song));
    ASSERT_TRUE(e2e::writeAudioPlaylist(session, {song}));
    QProcess* program
        = session.start({song}, {QStringLiteral("env"), QStringLiteral("PULSE_SERVER=") + server.address()});
    const qint64 slow = testsupport::wallBound(1);

    QString report;
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) { return playingSong(r, QStringLiteral("Foxtrot")) && shownTimes(r).first >= 3; },
        int(20000 * slow), &report))
        << report.toStdString();
    ASSERT_TRUE(waitUntil([&] { return playingStreamOf(server, program->processId()); }, 5000 * slow));

    server.kill();
    // Nothing is heard, and the player says so; the song holds its place.
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const QString status = shownText(r, QStringLiteral("Status"));
            return !status.isEmpty() && status != QLatin1String("Playing");
        },
        int(5000 * slow), &report))
        << report.toStdString();
    const int held = shownTimes(report).first;
    EXPECT_GE(held, 3);
    QThread::msleep(1500);
    report = session.inspect();
    EXPECT_NE(shownText(report, QStringLiteral("Status")), "Playing");
    EXPECT_EQ(shownTimes(report).first, held);

    ASSERT_TRUE(server.start());
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(waitUntil([&] { return playingStreamOf(server, program->processId()); }, 5000 * slow));
    // Within two seconds of the server's return (and what the look takes on a loaded machine).
    EXPECT_LT(back.elapsed(), 2000 * slow);
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) { return playingSong(r, QStringLiteral("Foxtrot")); }, int(5000 * slow), &report))
        << report.toStdString();
    // From where it was: the clock goes on from the held second, not from the start.
    const int resumed = shownTimes(report).first;
    EXPECT_GE(resumed, held);
    EXPECT_LE(resumed, held + 1 + int(back.elapsed() / 1000));
    EXPECT_EQ(shownTimes(report).second, 30);
}

// The seek songs tell by their tone where they play: 440 Hz for their first half, 880 Hz up to
// 13 s, 1320 Hz in their last 3 s, 16 s in all.
constexpr int kSongSeconds = 16;
constexpr int kStartHz = 440;
constexpr int kMiddleHz = 880;
constexpr int kEndHz = 1320;
const std::vector<int> kPlanTones {kStartHz, kMiddleHz, kEndHz};
// Where the seeks go: the middle, and within the last 2 s.
constexpr int kMiddleSecond = 10;
constexpr int kLastSecond = 15;

QString makeTonePlan(const QString& path)
{
    const int rc = runTool(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
            QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"), QStringLiteral("8"),
            QStringLiteral("sine"), QString::number(kStartHz), QStringLiteral("gain"), QStringLiteral("-6"),
            QStringLiteral(":"), QStringLiteral("synth"), QStringLiteral("5"), QStringLiteral("sine"),
            QString::number(kMiddleHz), QStringLiteral("gain"), QStringLiteral("-6"), QStringLiteral(":"),
            QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"), QString::number(kEndHz),
            QStringLiteral("gain"), QStringLiteral("-6")});
    return rc == 0 ? path : QString();
}

// Clicks the position slider where it means `second` of the song (its track runs from 90 twips
// in to 90 twips before its end, the song's length spread over it).
bool clickSliderAt(const e2e::X11Session& session, const QString& report, int second, int length)
{
    const auto slider = e2e::screenPlace(report, QStringLiteral("PlayAudio"), {}, QStringLiteral("Slider1"));
    if (!slider)
        return false;
    const double widthTwips = slider->width() * 15.0;
    const double xTwips = 90 + (widthTwips - 180) * second / length;
    const int x = slider->left() + int(xTwips / 15);
    const int y = slider->center().y();
    return e2e::runOnDisplay(session, QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                   QStringLiteral("1")})
        == 0;
}

// A playlist of `files` in continuous order (after the last song the first comes again), which
// the program starts playing at its start.
bool writeStartingPlaylist(const e2e::X11Session& session, const QStringList& files)
{
    if (!e2e::writeAudioPlaylist(session, files)
        || runTool(QStringLiteral("sqlite3"),
               {session.dataDir() + QStringLiteral("/Haldenvault.HVD"),
                   QStringLiteral("UPDATE PlaylistHeader SET PlaylistSequence = 1;")})
            != 0)
        return false;
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
    return true;
}

// The program at the test's sound server, on a busy core when one is given.
QStringList soundServerWrapper(const testsupport::PrivateSoundServer& server, const QStringList& core = {})
{
    return QStringList {QStringLiteral("env"), QStringLiteral("PULSE_SERVER=") + server.address()} + core;
}

// MP3s of every kind, a wave file, a WMA and a MIDI file in continuous order, the program on a
// core kept busy by three endless loops: four slider clicks (three to the middle, one into the
// last 2 s) and two Stop-then-Play per song, each heard within a second as the tone of the place
// it went to, and each song ending and the next one following. A place not heard in time is told
// with what was heard instead and when, the clock shown and the server's stream. Seeks used to
// be followed by silence while the clock ran on: the sound server's clock reads a wrapped-around
// time right after a seek's flush, and the sink, following the system clock, took it for a huge
// drift and dropped every piece. A seek into the MIDI file was heard only after the synthesizer
// had rendered all the song up to the place, over a second on the busy core for one 15 s in.
TEST(PlaybackRoad, EverySeekOnABusyCoreIsHeardFromItsNewPlaceAndEverySongGoesOn)
{
    if (!toolsPresent(
            {"sox", "lame", "ffmpeg", "parec", "xdotool", "openbox", "pulseaudio", "pactl", "taskset", "sqlite3"}))
        GTEST_SKIP() << "a tool is missing";
    e2e::BusyCore core;
    testsupport::PrivateSoundServer server;
    e2e::X11Session session(e2e::X11Session::Tray::Later);
    if (!core.ok() || !server.running() || !session.ok() || !session.startWindowManager() || !session.startTray())
        GTEST_SKIP() << "Xvfb, openbox, trayer, a busy core or the sound server is not available";
    const QString plan = makeTonePlan(session.root() + QStringLiteral("/plan.wav"));
    ASSERT_FALSE(plan.isEmpty());
    struct Song {
        const char* title;
        const char* suffix;
        QStringList command; // the file's path follows; none copies the wave file or writes the MIDI one
    };
    std::vector<Song> songs {
        {"Cbr320", ".mp3", {"lame", "--quiet", "-b", "320", plan}},
        {"VbrXing", ".mp3", {"lame", "--quiet", "-V", "4", plan}},
        {"VbrPlain", ".mp3", {"lame", "--quiet", "-V", "4", "-t", plan}},
        {"Mpeg25", ".mp3", {"lame", "--quiet", "--resample", "8", "-m", "m", "-b", "16", plan}},
        {"Wave", ".wav", {}},
        // Played by the decoder chooser's chain, with the sound server's own clock.
        {"Wma", ".wma", {"ffmpeg", "-v", "error", "-i", plan, "-c:a", "wmav2", "-b:a", "128k"}},
        {"Midi", ".mid", {}},
    };
    // MIDI files play only where a synthesizer is installed.
    if (runTool(QStringLiteral("gst-inspect-1.0"), {QStringLiteral("--exists"), QStringLiteral("fluiddec")}) != 0)
        songs.pop_back();
    QStringList files;
    for (const auto& song : songs) {
        const QString path = session.root() + QLatin1Char('/') + QLatin1String(song.title) + QLatin1String(song.suffix);
        if (!song.command.isEmpty())
            ASSERT_EQ(runTool(song.command.first(), song.command.mid(1) + QStringList {path}), 0) << song.title;
        else if (path.endsWith(QLatin1String(".wav")))
            ASSERT_TRUE(QFile::copy(plan, path));
        else
            // The tone plan in flute notes, A4, A5 and E6.
            ASSERT_TRUE(testsupport::writeMidiNotes(path, {{69, 8}, {81, 5}, {88, 3}}));
        files << path;
    }
    ASSERT_TRUE(writeStartingPlaylist(session, files));
    const testsupport::SinkListener ears(server);
    ASSERT_TRUE(ears.ok());
    const QProcess* program = session.start({}, soundServerWrapper(server, core.wrapper()));
    const qint64 slow = testsupport::wallBound(1);
    // A second from a click to its place heard, for the program on its busy core.
    const qint64 heardWithin = testsupport::slowed(1000);
    qint64 slowest = 0;
    const auto expectHeard = [&](int hz, qint64 from, const char* what) {
        const qint64 at = ears.waitToHear(hz, kPlanTones, from, heardWithin);
        if (at < 0) {
            // What the player showed and the server held at the silent moment, then whether the
            // place came late or not at all.
            const QString shown = session.inspect();
            const QString stream = streamStateOf(server, program->processId());
            const qint64 late
                = ears.waitToHear(hz, kPlanTones, from + heardWithin - testsupport::SinkListener::kLookMs, 3000);
            ADD_FAILURE() << what << ": " << hz << " Hz was not heard within " << heardWithin << " ms"
                          << (late >= 0 ? QStringLiteral(" (heard %1 ms after the click)").arg(late - from)
                                        : QStringLiteral(" (nor within 4 s)"))
                                 .toStdString()
                          << "\nheard: " << ears.describeHeard(kPlanTones, from, from - 500, ears.now()).toStdString()
                          << "\nshown at 1 s: " << shownText(shown, QStringLiteral("TimeLabel")).toStdString() << " "
                          << shownText(shown, QStringLiteral("Status")).toStdString()
                          << "\nthe stream at 1 s: " << stream.toStdString();
        }
        slowest = std::max(slowest, at - from);
        return at >= 0;
    };

    QString report;
    for (size_t i = 0; i <= songs.size(); ++i) {
        // After the last song the first comes again.
        const QString title = QLatin1String(songs[i % songs.size()].title);
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(session.waitForReport(
            [&](const QString& r) { return playingSong(r, title); }, int((i == 0 ? 30000 : 8000) * slow), &report))
            << report.toStdString();
        EXPECT_TRUE(ears.waitToHear(kStartHz, kPlanTones, ears.now(), 5000 * slow) >= 0) << "the start was not heard";
        if (i == songs.size())
            break;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            ASSERT_TRUE(clickSliderAt(session, report, kMiddleSecond, kSongSeconds));
            qint64 from = ears.now();
            expectHeard(kMiddleHz, from, "a click to the middle");
            if (round == 2)
                break;
            ASSERT_TRUE(clickControl(session, report, QStringLiteral("stopButton")));
            from = ears.now();
            EXPECT_GE(ears.waitToHear(0, kPlanTones, from, heardWithin), 0) << "still heard after Stop";
            ASSERT_TRUE(session.waitForReport(
                [](const QString& r) { return shownText(r, QStringLiteral("Status")) == QLatin1String("Stopped"); },
                int(5000 * slow), &report))
                << report.toStdString();
            ASSERT_TRUE(clickControl(session, report, QStringLiteral("playButton")));
            from = ears.now();
            expectHeard(kStartHz, from, "Play after Stop");
        }
        ASSERT_TRUE(clickSliderAt(session, report, kLastSecond, kSongSeconds));
        const qint64 from = ears.now();
        if (expectHeard(kEndHz, from, "a click into the last 2 s")) {
            // The clock shows the place heard.
            report = session.inspect();
            if (playingSong(report, title)) {
                EXPECT_GE(shownTimes(report).first, kLastSecond - 1)
                    << shownText(report, QStringLiteral("TimeLabel")).toStdString();
            }
        }
    }
    RecordProperty("slowest_ms", int(slowest));
}

// An MP3 file of a tag and no sound to play, as a download cut off at its start leaves it: an
// ID3v2.4 tag with a title, the encoder's Xing frame when asked for, which holds no sound but
// counts 52,868 frames (23 minutes), the first two frames of a tone, and the third cut off by
// zeros: 2,048 bytes in all, whose frames give less sound than the 180 ms an MP3 file's play
// skips. Whether the decoder chain has read the Xing frame's length by the end of the open
// depends on timing; without the frame it never has.
QString writeTagWithoutSound(const QString& path, const QString& tone, bool withXing)
{
    const QString frames = path + QStringLiteral(".frames");
    if (runTool(QStringLiteral("lame"),
            {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("64"), QStringLiteral("-t"), tone, frames})
        != 0)
        return QString();
    QFile source(frames);
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    // Frames of 64 kbit/s at 44.1 kHz take 208 or 209 bytes.
    const QByteArray sound = source.read(520);
    const auto syncSafe = [](int n) {
        QByteArray b;
        for (const int shift : {21, 14, 7, 0})
            b += char((n >> shift) & 0x7F);
        return b;
    };
    const auto bigEndian = [](quint32 n) {
        QByteArray b;
        for (const int shift : {24, 16, 8, 0})
            b += char((n >> shift) & 0xFF);
        return b;
    };
    const QByteArray title = QByteArray("\x03", 1) + "No sound here";
    const QByteArray frame = "TIT2" + syncSafe(int(title.size())) + QByteArray(2, '\0') + title;
    const int padding = 512;
    QByteArray bytes
        = QByteArray("ID3\x04\0\0", 6) + syncSafe(int(frame.size()) + padding) + frame + QByteArray(padding, '\0');
    // MPEG-1 layer III, 64 kbit/s, 44.1 kHz, as the frames behind it; the Xing fields follow the
    // 32 bytes of side information.
    QByteArray xing = QByteArray::fromHex("fffb50c4") + QByteArray(32, '\0') + "Xing" + bigEndian(0x0F)
        + bigEndian(52868) + bigEndian(11000000);
    for (int i = 0; i < 100; ++i)
        xing += char(i * 255 / 100);
    xing += bigEndian(0);
    xing += QByteArray(208 - xing.size(), '\0');
    if (withXing)
        bytes += xing;
    bytes += sound;
    bytes += QByteArray(2048 - bytes.size(), '\0');
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

// A two-row list, the file without sound first and a tone second: in every play order the tone
// is heard within 10 s of the player showing the list. The file used to open as "Loaded
// successfully" and stay silent for good, the list never going on.
TEST(PlaybackRoad, AFileWithATagAndNoSoundDoesNotStopTheListInAnyOrder)
{
    if (!toolsPresent({"sox", "lame", "parec", "openbox", "pulseaudio", "pactl", "sqlite3"}))
        GTEST_SKIP() << "a tool is missing";
    for (int run = 0; run < 8; ++run) {
        const int order = run % 4;
        const bool withXing = run < 4;
        SCOPED_TRACE(testing::Message() << "order " << order << (withXing ? ", a Xing frame" : ", no Xing frame"));
        testsupport::PrivateSoundServer server;
        e2e::X11Session session(e2e::X11Session::Tray::Later);
        if (!server.running() || !session.ok() || !session.startWindowManager() || !session.startTray())
            GTEST_SKIP() << "Xvfb, openbox, trayer or the sound server is not available";
        const QString tone = session.root() + QStringLiteral("/Tone.wav");
        ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(30), tone));
        const QString silent = writeTagWithoutSound(session.root() + QStringLiteral("/Silent.mp3"), tone, withXing);
        ASSERT_FALSE(silent.isEmpty());
        ASSERT_TRUE(e2e::writeAudioPlaylist(session, {silent, tone}));
        ASSERT_EQ(runTool(QStringLiteral("sqlite3"),
                      {session.dataDir() + QStringLiteral("/Haldenvault.HVD"),
                          QStringLiteral("UPDATE PlaylistHeader SET PlaylistSequence = %1; "
                                         "UPDATE PlaylistFiles SET PlaylistSelected = 1;")
                              .arg(order)}),
            0);
        session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
        const testsupport::SinkListener ears(server);
        ASSERT_TRUE(ears.ok());
        session.start({}, soundServerWrapper(server));
        const qint64 slow = testsupport::wallBound(1);
        QString report;
        ASSERT_TRUE(session.waitForReport(
            [](const QString& r) { return shownText(r, QStringLiteral("PlaylistName")) == QLatin1String("Road"); },
            int(30000 * slow), &report))
            << report.toStdString();
        const qint64 shown = ears.now();
        EXPECT_GE(ears.waitToHear(kStartHz, kPlanTones, shown, testsupport::slowed(10000)), 0)
            << "the tone was not heard";
        report = session.inspect();
        EXPECT_TRUE(playingSong(report, QStringLiteral("Tone"))) << report.toStdString();
        EXPECT_FALSE(e2e::invalidFileBoxShown(report));
    }
}

// What the MIDI rows of a playlist need and this machine lacks: a tool, or the synthesizer;
// nullptr when nothing is missing.
const char* midiRoadMissing()
{
    if (!toolsPresent({"sox", "parec", "xdotool", "openbox", "pulseaudio", "pactl", "sqlite3"}))
        return "a tool is missing";
    if (runTool(QStringLiteral("gst-inspect-1.0"), {QStringLiteral("--exists"), QStringLiteral("fluiddec")}) != 0)
        return "no MIDI synthesizer";
    return nullptr;
}

// What a MIDI row test lacks here (midiRoadMissing, or a display, its window manager and tray, or
// the sound server that did not start); nullptr when nothing is missing.
const char* midiSessionMissing(const testsupport::PrivateSoundServer& server, e2e::X11Session& session)
{
    if (const char* missing = midiRoadMissing())
        return missing;
    if (!server.running() || !session.ok() || !session.startWindowManager() || !session.startTray())
        return "Xvfb, openbox, trayer or the sound server is not available";
    return nullptr;
}

} // namespace

// Two MIDI songs that used to hold the playlist for good, each followed by a tone, ten rounds in
// one session: a song whose running status a SysEx interrupts, played from its start (the MIDI
// parser gave up at the SysEx and the song showed two seconds; it plays its four now that the
// parser gets every event with its own status), and a 20-s song clicked into its last 2 s. After
// each, the tone is heard within 5 s of the song's end by the length the player shows. The first
// stood at "Playing 00:01 / 00:02" in silence every time, the second at "Playing 00:20 / 00:20"
// in most rounds.
TEST(PlaybackRoad, EveryMidiSongEndsByItsShownLengthAndTheToneAfterItFollowsInTenRounds)
{
    testsupport::PrivateSoundServer server;
    e2e::X11Session session(e2e::X11Session::Tray::Later);
    if (const char* missing = midiSessionMissing(server, session))
        GTEST_SKIP() << missing;
    // The songs in flute notes of A5, the tones at A4.
    constexpr int kSongKey = 81;
    constexpr int kSongHz = 880;
    constexpr int kToneHz = 440;
    const std::vector<int> tones {kSongHz, kToneHz};
    const struct {
        const char* title;
        int length; // seconds, as the player shows it
        int clickTo; // the second the slider is clicked to; -1 for none
        const char* tone;
    } songs[] = {{"Sysex", 4, -1, "ToneOne"}, {"Twenty", 20, 18, "ToneTwo"}};
    const QString root = session.root() + QLatin1Char('/');
    ASSERT_TRUE(testsupport::writeMidiRunningStatusAcrossSysEx(root + QStringLiteral("Sysex.mid"), kSongKey));
    ASSERT_TRUE(testsupport::writeMidiNotes(root + QStringLiteral("Twenty.mid"), {{kSongKey, 20}}));
    QStringList files;
    for (const auto& song : songs) {
        const QString tone = root + QLatin1String(song.tone) + QStringLiteral(".wav");
        ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(1), tone));
        files << root + QLatin1String(song.title) + QStringLiteral(".mid") << tone;
    }
    ASSERT_TRUE(writeStartingPlaylist(session, files));
    const testsupport::SinkListener ears(server);
    ASSERT_TRUE(ears.ok());
    session.start({}, soundServerWrapper(server));
    const qint64 slow = testsupport::wallBound(1);
    const qint64 within = testsupport::slowed(5000);

    QString report;
    qint64 latest = 0; // the latest tone after its song's end, ms
    qint64 since = ears.now(); // what comes after this moment is the next song's
    for (int round = 0; round < 10; ++round) {
        for (const auto& song : songs) {
            const QString title = QLatin1String(song.title);
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << song.title);
            ASSERT_TRUE(session.waitForReport([&](const QString& r) { return playingSong(r, title); },
                int((round == 0 && song.clickTo < 0 ? 30000 : 15000) * slow), &report))
                << report.toStdString();
            EXPECT_EQ(shownTimes(report).second, song.length)
                << shownText(report, QStringLiteral("TimeLabel")).toStdString();
            // The song's end by its shown length: from its first note heard, or from the click
            // into its last seconds.
            qint64 from = ears.waitToHear(kSongHz, tones, since, 10000 * slow);
            ASSERT_GE(from, 0) << "the song was not heard: "
                               << ears.describeHeard(tones, since, since, ears.now()).toStdString();
            qint64 end = from - testsupport::SinkListener::kLookMs + song.length * 1000;
            if (song.clickTo >= 0) {
                ASSERT_TRUE(clickSliderAt(session, report, song.clickTo, song.length));
                from = ears.now();
                end = from + (song.length - song.clickTo) * 1000;
            }
            const qint64 heard = ears.waitToHear(kToneHz, tones, from, end + within - from);
            if (heard < 0) {
                report = session.inspect();
                FAIL() << "the tone was not heard within " << within << " ms of the song's end; the player shows "
                       << shownText(report, QStringLiteral("DescriptionLabel")).toStdString() << " "
                       << shownText(report, QStringLiteral("Status")).toStdString() << " "
                       << shownText(report, QStringLiteral("TimeLabel")).toStdString()
                       << "\nheard: " << ears.describeHeard(tones, end, from, ears.now()).toStdString();
            }
            latest = std::max(latest, heard - end);
            since = heard;
        }
    }
    RecordProperty("latest_tone_after_end_ms", int(latest));
}

// MIDI songs whose tempo changes last as their tempo maps say, to the end of their last track,
// which GStreamer's parser read longer (it times a song by its last tempo): the player shows that
// length, the song ends there and the next row starts within 2 s. Our song of 6 s (read as 18 s)
// from its first note; the shared corpus's `ROQ.MID` (8:22.6, read as 11:54) and `chron.mid`
// (5:23, read as 5:47) where the corpus is, clicked to their last seconds. The rows after them
// are tones a quarter tone above A4, which no note of the songs has: the tone is told from the
// music by its energy against every note from A2 to A7.
TEST(PlaybackRoad, AMidiSongWhoseTempoChangesLastsAsItsTempoMapSaysAndTheNextRowFollowsAtItsEnd)
{
    testsupport::PrivateSoundServer server;
    e2e::X11Session session(e2e::X11Session::Tray::Later);
    if (const char* missing = midiSessionMissing(server, session))
        GTEST_SKIP() << missing;
    constexpr int kSongKey = 81; // flute notes of A5
    constexpr int kSongHz = 880;
    constexpr int kToneHz = 453;
    const std::vector<int> songTones {kSongHz, kToneHz};
    std::vector<int> notes {kToneHz};
    for (int semitone = 0; semitone <= 60; ++semitone)
        notes.push_back(int(std::lround(110.0 * std::pow(2.0, semitone / 12.0))));
    struct Song {
        QString file;
        QString title;
        double seconds; // by the tempo map
        bool ours;
    };
    const QString root = session.root() + QLatin1Char('/');
    std::vector<Song> songs {{root + QStringLiteral("Tempos.mid"), QStringLiteral("Tempos"), 6.0, true}};
    ASSERT_TRUE(testsupport::writeMidiTempoChanges(songs.front().file, kSongKey));
    const QString corpus = QStringLiteral("/work/shared/corpus/atldotnet/");
    for (const auto& [name, seconds] : {std::pair {"ROQ.MID", 502.6}, std::pair {"chron.mid", 322.95}}) {
        const QString file = root + QLatin1String(name);
        if (QFile::copy(corpus + QLatin1String(name), file))
            songs.push_back({file, QFileInfo(file).completeBaseName(), seconds, false});
    }
    const QString tone = root + QStringLiteral("tone.wav");
    ASSERT_EQ(runTool(QStringLiteral("sox"),
                  {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                      QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), tone, QStringLiteral("synth"),
                      QStringLiteral("2"), QStringLiteral("sine"), QString::number(kToneHz), QStringLiteral("gain"),
                      QStringLiteral("-6")}),
        0);
    QStringList files;
    for (const Song& song : songs) {
        const QString after = root + song.title + QStringLiteral(" Tone.wav");
        ASSERT_TRUE(QFile::copy(tone, after));
        files << song.file << after;
    }
    ASSERT_TRUE(writeStartingPlaylist(session, files));
    const testsupport::SinkListener ears(server);
    ASSERT_TRUE(ears.ok());
    session.start({}, soundServerWrapper(server));
    const qint64 slow = testsupport::wallBound(1);

    QString report;
    for (const Song& song : songs) {
        SCOPED_TRACE(song.title.toStdString());
        const qint64 since = ears.now();
        ASSERT_TRUE(session.waitForReport(
            [&](const QString& r) { return playingSong(r, song.title); }, int(30000 * slow), &report))
            << report.toStdString();
        // The shown length: the map's in whole seconds.
        const int shown = shownTimes(report).second;
        EXPECT_NEAR(shown, song.seconds, 1.0) << shownText(report, QStringLiteral("TimeLabel")).toStdString();
        qint64 from = 0; // from here on the song plays to its end
        qint64 end = 0;
        if (song.ours) {
            from = ears.waitToHear(kSongHz, songTones, since, 10000 * slow);
            ASSERT_GE(from, 0) << "the song was not heard: "
                               << ears.describeHeard(songTones, since, since, ears.now()).toStdString();
            end = from - testsupport::SinkListener::kLookMs + qint64(song.seconds * 1000);
        } else {
            // Clicked to 6 s before its shown end: the play goes on from that whole second, which
            // the clock shows at its next tick.
            const int clickTo = shown - 6;
            from = ears.now();
            ASSERT_TRUE(clickSliderAt(session, report, clickTo, shown));
            ASSERT_TRUE(
                session.waitForReport([&](const QString& r) { return std::abs(shownTimes(r).first - clickTo) <= 2; },
                    int(5000 * slow), &report))
                << shownText(report, QStringLiteral("TimeLabel")).toStdString();
            end = from + qint64((song.seconds - shownTimes(report).first) * 1000);
        }
        // Not before its end, and within 2 s after it; after a click, the end is known only to
        // within the second the clock tells the place by.
        constexpr qint64 kSlackMs = 1500;
        const qint64 within = 2000 + (song.ours ? 0 : 1000) + testsupport::SinkListener::kLookMs;
        EXPECT_LT(ears.waitToHear(kToneHz, notes, from, end - kSlackMs - from), 0)
            << "the song was cut short: " << ears.describeHeard(notes, end, from, ears.now()).toStdString();
        const qint64 heard = ears.waitToHear(kToneHz, notes, end - kSlackMs, kSlackMs + within);
        if (heard < 0) {
            report = session.inspect();
            FAIL() << "the next row was not heard within 2 s of the song's end; the player shows "
                   << shownText(report, QStringLiteral("DescriptionLabel")).toStdString() << " "
                   << shownText(report, QStringLiteral("Status")).toStdString() << " "
                   << shownText(report, QStringLiteral("TimeLabel")).toStdString()
                   << "\nheard: " << ears.describeHeard(notes, end, end - 3000, ears.now()).toStdString();
        }
        std::printf("[ %s ] shown %d s, the next row heard %lld ms after the end by the tempo map\n",
            qPrintable(song.title), shown, static_cast<long long>(heard - end));
    }
}

// A MIDI song that holds its first tempo (16.8 s a beat) for one tick before it goes on at 120
// beats a minute (MidiNotes.h, at 24 ticks a beat): its sixteen notes, two keys in turn, are heard
// 0.375 s apart as its tempo map puts them. Each note after the first is heard within 300 ms of its
// time counted from the first, and all of them at the same lag to within 150 ms (a note after
// silence is told sooner than one after another, and a loaded machine hears every note later).
// Timed on the song's first tempo, the notes came at that tempo's ticks of 0.7 s, two at once.
TEST(PlaybackRoad, AMidiSongWhoseFirstTempoHoldsOneTickIsHeardInTime)
{
    testsupport::PrivateSoundServer server;
    e2e::X11Session session(e2e::X11Session::Tray::Later);
    if (const char* missing = midiSessionMissing(server, session))
        GTEST_SKIP() << missing;
    constexpr int kKeys[] = {81, 88}; // A5 and E6
    const std::vector<int> tones {880, 1319};
    const QString file = session.root() + QStringLiteral("/OneTick.mid");
    {
        const QByteArray song = testsupport::midiOneTickTempoSong(24, kKeys[0], kKeys[1]);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(song) == song.size());
    }
    ASSERT_TRUE(writeStartingPlaylist(session, {file}));
    const testsupport::SinkListener ears(server);
    ASSERT_TRUE(ears.ok());
    const qint64 since = ears.now();
    session.start({}, soundServerWrapper(server));
    const qint64 slow = testsupport::wallBound(1);

    const qint64 first = ears.waitToHear(tones[0], tones, since, 30000 * slow);
    ASSERT_GE(first, 0) << "the song was not heard: "
                        << ears.describeHeard(tones, since, since, ears.now()).toStdString();
    constexpr qint64 kApartMs = 375;
    constexpr qint64 kLateMs = 300;
    constexpr qint64 kSpreadMs = 150;
    qint64 last = first;
    std::vector<qint64> lags;
    QStringList told;
    for (int i = 1; i < 16; ++i) {
        const qint64 due = first + i * kApartMs;
        const qint64 heard = ears.waitToHear(tones[size_t(i % 2)], tones, last, due + kLateMs - last);
        told << (heard < 0 ? QStringLiteral("-") : QString::number(heard - due));
        if (heard < 0) {
            ADD_FAILURE() << "note " << i << " was not heard within " << kLateMs << " ms of its time; heard: "
                          << ears.describeHeard(tones, first, first, ears.now()).toStdString();
            break;
        }
        lags.push_back(heard - due);
        last = heard;
    }
    if (!lags.empty()) {
        const auto [fewest, most] = std::minmax_element(lags.begin(), lags.end());
        EXPECT_LE(*most - *fewest, kSpreadMs) << "the notes came unevenly: " << told.join(u' ').toStdString();
    }
    std::printf("[ one-tick tempo ] each note against its time from the first, ms: %s\n",
        qPrintable(told.join(QLatin1Char(' '))));
}
