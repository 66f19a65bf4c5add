// The players open on the screen, in the real program under a window manager with a sound
// server of the test's own: stopped, or after the song ended by itself, a window shows nothing
// that changes, so it must not wake up; what it follows still shows at once: the volume and mute
// set by another program, the translucency as the pointer comes and goes, the clock while a song
// plays.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "../engine/MixerTestSupport.h"
#include "CdImageFixture.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "ProcessCounters.h"
#include "X11Session.h"

namespace {

// The wake-ups of every thread over ten seconds: the window's own follow-ups once polled the
// sound server and the pointer over a thousand times in that time.
constexpr int kCountSeconds = 10;
constexpr qint64 kAllowedWakeUps = 100;
// Lets the answer to the last report request and its closing connection pass first.
constexpr int kSettleMs = 2000;

struct WakeUps {
    qint64 count = 0;
    QString threads; // which woke, most first
};

WakeUps wakeUpsOver(qint64 pid, int seconds)
{
    QThread::msleep(kSettleMs);
    const auto before = e2e::voluntaryByThread(pid);
    QThread::sleep(seconds);
    const auto after = e2e::voluntaryByThread(pid);
    return {e2e::wakeUpsBetween(before, after), e2e::threadWakeUps(before, after)};
}

QString textOf(const QString& report, const QString& control, const QString& window = QStringLiteral("PlayAudio"))
{
    const auto line = e2e::lineOf(report, window, control);
    return line ? line->text : QString();
}

class PlayerIdle : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"xdotool", "xprop", "pactl", "openbox", "sox"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        }
        if (!m_server.start())
            GTEST_SKIP() << "no PulseAudio to start";
        m_pulse = std::make_unique<mixertest::ScopedEnv>("PULSE_SERVER", m_server.address().toUtf8());
        m_session = std::make_unique<e2e::X11Session>(e2e::X11Session::Tray::Later);
        if (!m_session->ok() || !m_session->startWindowManager())
            GTEST_SKIP() << "Xvfb or openbox is not available";
        m_slow = testsupport::wallBound(1);
        ASSERT_TRUE(m_session->prepareNormalStart(false, 0));
        // The players are translucent while the pointer is away: the pointer watch is on.
        m_session->setSetting(QStringLiteral("TranslucentPlayers"), QStringLiteral("1"));
        ASSERT_TRUE(mixertest::setSinkVolume(server(), QStringLiteral("50%")));
        ASSERT_TRUE(mixertest::setSinkMute(server(), false));
        ASSERT_TRUE(pointerTo(QPoint(1200, 1000)));
    }
    void TearDown() override
    {
        m_session.reset();
        m_pulse.reset();
        m_server.stop();
    }

    QByteArray server() const { return m_server.address().toUtf8(); }
    bool waitFor(const std::function<bool(const QString&)>& done, QString* report, int ms = 10000) const
    {
        return m_session->waitForReport(done, int(ms * m_slow), report);
    }
    int xdotool(const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(m_session->environment());
        p.start(QStringLiteral("xdotool"), args);
        return p.waitForFinished(10000) ? p.exitCode() : -1;
    }
    bool pointerTo(QPoint pixels) const
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(pixels.x()), QString::number(pixels.y())}) == 0;
    }
    // The window's place on the screen in pixels, from the report.
    QRect windowPixels(const QString& report) const
    {
        const auto line = e2e::lineOf(report, m_window, m_window);
        if (!line)
            return {};
        const QRect t = line->twips;
        return QRect(t.x() / 15, t.y() / 15, t.width() / 15, t.height() / 15);
    }
    // The player's opacity as the X server holds it for the window manager: empty without one.
    QString opacity() const
    {
        const QString id = e2e::outputOf(*m_session, QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), m_caption})
                               .split(QLatin1Char('\n'))
                               .value(0)
                               .trimmed();
        if (id.isEmpty())
            return QStringLiteral("no window");
        const QString out = e2e::outputOf(
            *m_session, QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_OPACITY")});
        return out.contains(QLatin1Char('=')) ? out.section(QLatin1Char('='), 1).trimmed() : QString();
    }
    // Whether the window becomes opaque (no opacity, or the full one) or translucent.
    bool becomes(bool opaque) const
    {
        return e2e::waitUntil(
            [&] {
                const QString o = opacity();
                if (o == QLatin1String("no window"))
                    return false;
                const bool full = o.isEmpty() || o == QLatin1String("4294967295");
                return full == opaque;
            },
            5000 * m_slow);
    }

    // A click on a control of the player, where the report places it.
    void click(const QString& report, const QString& control) const
    {
        const QRect window = windowPixels(report);
        const auto line = e2e::lineOf(report, m_window, control);
        ASSERT_TRUE(line && window.isValid()) << control.toStdString();
        const QPoint at = window.topLeft() + line->twips.center() / 15;
        ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                      QStringLiteral("click"), QStringLiteral("1")}),
            0);
    }
    bool playing() const { return e2e::playingStreamOf(*m_session, m_program->processId()); }

    // The program playing the song in its player, then stopped with the player's stop button;
    // the pointer away from the window.
    void openAndStop(QString* report)
    {
        const QString song = m_session->root() + QStringLiteral("/Tone.wav");
        ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(60), song));
        m_program = m_session->start({song});
        ASSERT_TRUE(waitFor(
            [](const QString& r) { return textOf(r, QStringLiteral("DescriptionLabel")) == "Tone"; }, report, 20000))
            << report->toStdString();
        ASSERT_TRUE(e2e::waitUntil([&] { return playing(); }, 10000 * m_slow));
        click(*report, QStringLiteral("stopButton"));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(e2e::waitUntil([&] { return !playing(); }, 5000 * m_slow));
        ASSERT_TRUE(pointerTo(QPoint(1200, 1000)));
        ASSERT_TRUE(waitFor(
            [](const QString& r) { return textOf(r, QStringLiteral("TimeLabel")).startsWith("00:00"); }, report))
            << report->toStdString();
    }

    // Ten seconds of the window left alone: it wakes up only a few times, over all threads, and
    // its clock stands where it stood.
    void expectIdle(const char* state) const
    {
        const QString clock = textOf(m_session->inspect(), m_clock, m_window);
        const WakeUps wakeUps = wakeUpsOver(m_program->processId(), kCountSeconds);
        std::printf("[ measured ] wake-ups in %d s, %s: %lld (%s)\n", kCountSeconds, state,
            static_cast<long long>(wakeUps.count), qPrintable(wakeUps.threads));
        EXPECT_LE(wakeUps.count, kAllowedWakeUps)
            << "wake-ups in " << kCountSeconds << " s, " << state << ": " << wakeUps.threads.toStdString();
        EXPECT_EQ(textOf(m_session->inspect(), m_clock, m_window), clock) << "a stopped clock moved";
    }

    // What another program does to the sound server shows in the volume row. The mute button is
    // read where it shows a text (the CD player's shows a picture, which follows the same notice).
    void expectTheVolumeRowFollowsTheServer() const
    {
        QString report = m_session->inspect();
        const QString volume = QStringLiteral("Volume");
        const QString mute = QStringLiteral("muteButton");
        const QString unmuted = textOf(report, mute, m_window);
        struct Change {
            const char* name;
            bool muteRow;
            std::function<bool()> make;
            std::function<bool(const QString&)> shown;
        };
        const Change changes[] = {
            {"volume down", false, [&] { return mixertest::setSinkVolume(server(), QStringLiteral("37%")); },
                [&](const QString& r) { return textOf(r, volume, m_window) == QLatin1String("37%"); }},
            {"mute", true, [&] { return mixertest::setSinkMute(server(), true); },
                [&](const QString& r) {
                    return !textOf(r, mute, m_window).isEmpty() && textOf(r, mute, m_window) != unmuted;
                }},
            {"volume up while muted", false, [&] { return mixertest::setSinkVolume(server(), QStringLiteral("81%")); },
                [&](const QString& r) { return textOf(r, volume, m_window) == QLatin1String("81%"); }},
            {"unmute", true, [&] { return mixertest::setSinkMute(server(), false); },
                [&](const QString& r) { return textOf(r, mute, m_window) == unmuted; }},
        };
        for (const Change& c : changes) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(c.make());
            if (c.muteRow && unmuted.isEmpty())
                continue;
            EXPECT_TRUE(waitFor(c.shown, &report, 5000)) << report.toStdString();
        }
        // The volume row holds the server at whole per cents and writes nothing more back.
        EXPECT_EQ(mixertest::sinkPercent(server()), 81);
    }

    // Away from the window, the player is translucent; over it, opaque; away again, translucent.
    // With the pointer gone, nothing is left watching it.
    void expectThePointerTurnsItOpaque() const
    {
        ASSERT_TRUE(becomes(false)) << opacity().toStdString();
        const QRect window = windowPixels(m_session->inspect());
        ASSERT_TRUE(window.isValid());
        const QPoint inside[] = {window.center(), window.topLeft() + QPoint(window.width() / 4, window.height() - 8)};
        for (const QPoint& at : inside) {
            SCOPED_TRACE(at.y());
            ASSERT_TRUE(pointerTo(at));
            EXPECT_TRUE(becomes(true)) << opacity().toStdString();
            ASSERT_TRUE(pointerTo(QPoint(1200, 1000)));
            EXPECT_TRUE(becomes(false)) << opacity().toStdString();
        }
        const WakeUps wakeUps = wakeUpsOver(m_program->processId(), kCountSeconds);
        EXPECT_LE(wakeUps.count, kAllowedWakeUps)
            << "wake-ups in " << kCountSeconds << " s after the pointer left: " << wakeUps.threads.toStdString();
    }

    // The program with its playlist of one short song in the single-play order, opened at the
    // start; the song played to its end by itself and nothing followed.
    void openAfterTheSongEnded(QString* report)
    {
        const QString song = m_session->root() + QStringLiteral("/Once.wav");
        ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(2), song));
        // A data file of its own, with the playlist as the current one.
        ASSERT_TRUE(QFile::remove(m_session->dataDir() + QStringLiteral("/Haldenvault.HVD")));
        ASSERT_TRUE(e2e::writeAudioPlaylist(*m_session, {song}));
        m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
        m_program = m_session->start();
        ASSERT_TRUE(waitFor(
            [](const QString& r) { return textOf(r, QStringLiteral("DescriptionLabel")) == "Once"; }, report, 20000))
            << report->toStdString();
        ASSERT_TRUE(e2e::waitUntil([&] { return playing(); }, 10000 * m_slow));
        ASSERT_TRUE(e2e::waitUntil([&] { return !playing(); }, 10000 * m_slow));
        ASSERT_TRUE(pointerTo(QPoint(1200, 1000)));
        // The end has been taken, and the list did not go on.
        ASSERT_TRUE(waitFor([](const QString& r) { return textOf(r, QStringLiteral("Status")) == "Stopped"; }, report))
            << report->toStdString();
        ASSERT_EQ(textOf(*report, QStringLiteral("DescriptionLabel")), QStringLiteral("Once"));
    }

    // The CD player on a disc image as the only drive, opened by naming the drive on the command
    // line, playing, then stopped with its stop button; the pointer away from the window.
    void openCdAndStop(QString* report)
    {
        m_window = QStringLiteral("PlayCD");
        m_caption = QStringLiteral("CD Player");
        m_clock = QStringLiteral("cTimeLabel");
        const QString cue = m_images.makeAudio(QStringLiteral("tones"));
        if (cue.isEmpty())
            GTEST_SKIP() << "the CD image could not be made";
        m_drives = std::make_unique<testsupport::ScopedCdDevices>(QStringList {cue});
        // No look-up leaves the machine.
        m_session->setSetting(QStringLiteral("CddbAccess"), QStringLiteral("0"));
        m_program = m_session->start({cue});
        const auto status = [](const char* wanted) {
            return [wanted](const QString& r) {
                return textOf(r, QStringLiteral("StatusLabel"), QStringLiteral("PlayCD")) == QLatin1String(wanted);
            };
        };
        ASSERT_TRUE(waitFor(status("Playing"), report, 20000)) << report->toStdString();
        click(*report, QStringLiteral("stopButton"));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitFor(status("Stopped"), report)) << report->toStdString();
        ASSERT_TRUE(pointerTo(QPoint(1200, 1000)));
        ASSERT_TRUE(e2e::waitUntil([&] { return !playing(); }, 5000 * m_slow));
    }

    testsupport::PrivateSoundServer m_server;
    std::unique_ptr<mixertest::ScopedEnv> m_pulse;
    std::unique_ptr<e2e::X11Session> m_session;
    testsupport::CdImageFixture m_images;
    std::unique_ptr<testsupport::ScopedCdDevices> m_drives;
    QProcess* m_program = nullptr;
    qint64 m_slow = 1;
    // The player under test: its window's name in the report and its caption on the screen.
    QString m_window = QStringLiteral("PlayAudio");
    QString m_caption = QStringLiteral("Audio Player");
    QString m_clock = QStringLiteral("TimeLabel");
};

} // namespace

TEST_F(PlayerIdle, TheStoppedPlayerWakesOnlyForWhatChanges)
{
    QString report;
    openAndStop(&report);
    if (HasFatalFailure())
        return;
    expectIdle("the player open and stopped");
    expectTheVolumeRowFollowsTheServer();
}

TEST_F(PlayerIdle, ThePlayerWhoseSongEndedByItselfWakesOnlyForWhatChanges)
{
    QString report;
    openAfterTheSongEnded(&report);
    if (HasFatalFailure())
        return;
    expectIdle("the player open after its song ended by itself");
    expectTheVolumeRowFollowsTheServer();
    // The next play follows the song again: the clock runs from the start.
    click(m_session->inspect(), QStringLiteral("playButton"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(e2e::waitUntil([&] { return playing(); }, 5000 * m_slow));
    EXPECT_TRUE(waitFor(
        [](const QString& r) { return textOf(r, QStringLiteral("TimeLabel")).startsWith(QLatin1String("00:01")); },
        &report, 6000))
        << report.toStdString();
}

TEST_F(PlayerIdle, TheStoppedCdPlayerWakesOnlyForWhatChanges)
{
    QString report;
    openCdAndStop(&report);
    if (HasFatalFailure() || IsSkipped())
        return;
    expectIdle("the CD player open and stopped");
    expectTheVolumeRowFollowsTheServer();
}

TEST_F(PlayerIdle, ThePointerStillTurnsTheStoppedPlayerOpaque)
{
    QString report;
    openAndStop(&report);
    if (HasFatalFailure())
        return;
    expectThePointerTurnsItOpaque();
}

TEST_F(PlayerIdle, ThePointerStillTurnsTheStoppedCdPlayerOpaque)
{
    QString report;
    openCdAndStop(&report);
    if (HasFatalFailure() || IsSkipped())
        return;
    expectThePointerTurnsItOpaque();
}

TEST_F(PlayerIdle, TheClockMovesOnlyWhileASongPlays)
{
    QString report;
    openAndStop(&report);
    if (HasFatalFailure())
        return;
    // Play again with the player's play button: the clock runs from the start and counts on.
    click(report, QStringLiteral("playButton"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(pointerTo(QPoint(1200, 1000)));
    ASSERT_TRUE(e2e::waitUntil([&] { return playing(); }, 5000 * m_slow));
    for (const char* second : {"00:02", "00:03"}) {
        SCOPED_TRACE(second);
        EXPECT_TRUE(waitFor(
            [&](const QString& r) { return textOf(r, QStringLiteral("TimeLabel")).startsWith(QLatin1String(second)); },
            &report, 6000))
            << report.toStdString();
    }
}
