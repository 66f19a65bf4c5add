// Playback in the real program where it used to fail: MP3s without a Xing or Info frame (the
// common encoders' modes and low rates) play from a playlist with their lengths, go on to the
// next song at their end and on Next; and a song goes on from where it was when the sound
// server is killed and started again while it plays, without the player claiming to play in
// the meantime. The server that is killed is the test's own, stopped by its PID.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "MediaFixtures.h"
#include "PrivateSoundServer.h"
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

bool toolsPresent(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools)
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    return true;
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
        const auto next = e2e::screenPlace(report, QStringLiteral("PlayAudio"), {}, QStringLiteral("nextButton"));
        ASSERT_TRUE(next.has_value());
        ASSERT_EQ(e2e::runOnDisplay(session, QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(next->center().x()),
                          QString::number(next->center().y()), QStringLiteral("click"), QStringLiteral("1")}),
            0);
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

} // namespace
