// The alarm clock in the real program: it rings at its minute on a private sound server (speakers
// unmuted, alarm volume, a stream of the program), Snooze silences it and it rings again a
// minute later, Reset ends it, and the file dialog stores a chosen file and nothing on Cancel.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "../engine/MixerTestSupport.h"
#include "BusyCore.h"
#include "CdImageFixture.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "OptionsSteps.h"
#include "Slowdown.h"
#include "X11Session.h"
#include "library/DatabaseOperations.h"
#include "library/DbAccess.h"

namespace {

// Milliseconds until `condition` held, or -1 when it did not within `timeoutMs`.
qint64 msUntil(const std::function<bool()>& condition, qint64 timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return -1;
        QThread::msleep(50);
    }
    return timer.elapsed();
}

using e2e::lineOf;

int run(const e2e::X11Session& session, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(10000))
        return -1;
    return p.exitCode();
}

// The X window of the shown alarm window; empty when none is shown.
QString alarmWindowId(const e2e::X11Session& session)
{
    return e2e::outputOf(session, QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^ *Alarm Clock$")})
        .split(QLatin1Char('\n'))
        .first();
}

// Whether the report's place of the alarm window is the one on the screen: a window just shown or
// resized stands in the report where it was asked to be until the program hears where the window
// manager put it, which on a busy core comes after the report.
bool alarmPlaceAgrees(const e2e::X11Session& session, const QString& report)
{
    const auto window = lineOf(report, QStringLiteral("AlarmClock"), QStringLiteral("AlarmClock"));
    if (!window)
        return false;
    const QString id = alarmWindowId(session);
    return !id.isEmpty() && e2e::placeMatches(e2e::windowGeometry(session, id), *window);
}

// The alarm window's place and size as the X server has them, for a failure's message.
QString alarmOnScreen(const e2e::X11Session& session)
{
    const QString id = alarmWindowId(session);
    const QRect shown = id.isEmpty() ? QRect() : e2e::windowGeometry(session, id);
    return QStringLiteral("%1,%2 %3x%4 pixels").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height());
}

// Clicks the middle of a control of the alarm window, from the places in the report, once the
// report's place of the window is the one on the screen: a click computed from a place the window
// does not yet stand at misses.
bool clickControl(const e2e::X11Session& session, const QString& name)
{
    std::optional<e2e::Line> window;
    std::optional<e2e::Line> control;
    bool agreed = false;
    e2e::waitUntil(
        [&] {
            const QString report = session.inspect();
            window = lineOf(report, QStringLiteral("AlarmClock"), QStringLiteral("AlarmClock"));
            control = lineOf(report, QStringLiteral("AlarmClock"), name);
            agreed = window && control && alarmPlaceAgrees(session, report);
            return agreed;
        },
        testsupport::wallBound(5000));
    if (!window || !control)
        return false;
    if (!agreed)
        std::fprintf(stderr,
            "the alarm window's place in the report (%d,%d twips) never agreed with the screen's: %s\n",
            window->twips.x(), window->twips.y(), qPrintable(alarmOnScreen(session)));
    const QPoint centre = window->twips.topLeft() + control->twips.center();
    return run(session,
               {QStringLiteral("mousemove"), QString::number(centre.x() / 15), QString::number(centre.y() / 15),
                   QStringLiteral("click"), QStringLiteral("1")})
        == 0;
}

bool dialogShown(const QString& report)
{
    return report.contains(QStringLiteral("\nCommonDialog1\tCommonDialog1\t"));
}

// Sends keys to the file dialog once it can take them.
void keysToDialog(const e2e::X11Session& session, const QStringList& keys)
{
    e2e::keysAfterFocus(session,
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Open$"),
            QStringLiteral("windowfocus"), QStringLiteral("--sync")},
        keys);
}

// Switches the alarm on for every day at the next minute, or the one after when the start might
// not be done before it, with the play option `option` at volume 60; the moment it is due.
QDateTime armForTheNextMinute(const e2e::X11Session& session, const QString& option)
{
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime due(now.date(), QTime(now.time().hour(), now.time().minute()));
    due = due.addSecs(now.time().second() > 35 ? 120 : 60);
    session.setSetting(QStringLiteral("AlarmStatus"), QStringLiteral("On"));
    session.setSetting(QStringLiteral("AlarmTime"), due.time().toString(QStringLiteral("HH:mm:ss")));
    session.setSetting(QStringLiteral("AlarmDays"), QStringLiteral("1111111"));
    session.setSetting(QStringLiteral("AlarmPlayOption"), option);
    session.setSetting(QStringLiteral("AlarmVolume"), QStringLiteral("60"));
    return due;
}

class AlarmE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
            GTEST_SKIP() << "xdotool or pactl is not available";
        if (!m_server.start())
            GTEST_SKIP() << "no PulseAudio to start";
        m_pulse = std::make_unique<mixertest::ScopedEnv>("PULSE_SERVER", m_server.address().toUtf8());
        m_session = std::make_unique<e2e::X11Session>();
        if (!m_session->ok())
            GTEST_SKIP() << "Xvfb or trayer is not available";
        // A window manager, so that windows are activated and a dialog takes the keys; managing
        // the screen before the program starts, as one that came later would frame and move the
        // alarm window under a click aimed at it.
        m_wm.setProcessEnvironment(m_session->environment());
        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_wm.waitForStarted(int(testsupport::wallBound(5000))) || !m_session->waitForWindowManager())
            GTEST_SKIP() << "the window manager did not start";
    }
    void TearDown() override
    {
        m_session.reset();
        if (m_wm.state() != QProcess::NotRunning) {
            m_wm.terminate();
            m_wm.waitForFinished(5000);
        }
        m_pulse.reset();
        m_server.stop();
    }

    // A new display, window manager and settings for another run of the program.
    void freshSession()
    {
        m_session.reset();
        if (m_wm.state() != QProcess::NotRunning) {
            m_wm.terminate();
            m_wm.waitForFinished(5000);
        }
        m_session = std::make_unique<e2e::X11Session>();
        ASSERT_TRUE(m_session->ok());
        m_wm.setProcessEnvironment(m_session->environment());
        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(m_wm.waitForStarted(int(testsupport::wallBound(5000))) && m_session->waitForWindowManager());
    }

    // Starts the program before the alarm minute and waits for its sound at that minute.
    void startAndHearTheRing(const QDateTime& due)
    {
        m_session->start();
        ASSERT_TRUE(m_session->waitForReport(&e2e::X11Session::trayShown, 30000));
        ASSERT_LT(QDateTime::currentDateTime(), due) << "the start took past the alarm minute";
        const QByteArray server = m_server.address().toUtf8();
        const qint64 untilDue = QDateTime::currentDateTime().msecsTo(due);
        ASSERT_GE(msUntil([&] { return mixertest::sinkInputCount(server) > 0; }, untilDue + 10000), 0)
            << "no sound at the alarm minute\n"
            << m_session->inspect().toStdString();
    }

    testsupport::PrivateSoundServer m_server;
    std::unique_ptr<mixertest::ScopedEnv> m_pulse;
    std::unique_ptr<e2e::X11Session> m_session;
    QProcess m_wm;
};

} // namespace

TEST_F(AlarmE2E, RingsAtItsMinuteSnoozesResetsAndTakesAFile)
{
    e2e::X11Session& session = *m_session;
    const QByteArray server = m_server.address().toUtf8();
    ASSERT_TRUE(session.prepareNormalStart(false, 1));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    ASSERT_TRUE(mixertest::setSinkMute(server, true));
    ASSERT_TRUE(mixertest::setSinkVolume(server, QStringLiteral("100%")));

    const QDateTime due = armForTheNextMinute(session, QStringLiteral("0"));
    session.setSetting(QStringLiteral("AlarmSnoozeMinutes"), QStringLiteral("1"));

    session.start();
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, 30000));
    ASSERT_LT(QDateTime::currentDateTime(), due) << "the start took past the alarm minute";
    EXPECT_EQ(mixertest::sinkInputCount(server), 0);

    // The ring.
    const qint64 untilDue = QDateTime::currentDateTime().msecsTo(due);
    const qint64 rang = msUntil([&] { return mixertest::sinkInputCount(server) > 0; }, untilDue + 60000);
    ASSERT_GE(rang, 0) << "no sound at the alarm minute";
    const qint64 late = rang - untilDue;
    std::cout << "[ measured ] the sound started " << late << " ms after the alarm minute began" << std::endl;
    EXPECT_LE(late, testsupport::wallBound(3000));
    EXPECT_EQ(mixertest::sinkMute(server), std::optional<bool>(false));
    EXPECT_EQ(mixertest::sinkPercent(server), 60);
    QString report;
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto reset = lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("resetButton"));
            return reset && reset->enabled && reset->visible;
        },
        10000, &report));
    const auto snooze = lineOf(report, QStringLiteral("AlarmClock"), QStringLiteral("snoozeButton"));
    ASSERT_TRUE(snooze);
    EXPECT_EQ(snooze->text, QStringLiteral("Snooze"));
    EXPECT_TRUE(snooze->enabled);
    const int ringingHeight
        = lineOf(report, QStringLiteral("AlarmClock"), QStringLiteral("AlarmClock"))->twips.height();

    // Snooze: silence at once, the countdown, and the sound again a minute later.
    ASSERT_TRUE(clickControl(session, QStringLiteral("snoozeButton")));
    QElapsedTimer sinceSnooze;
    sinceSnooze.start();
    const qint64 silent = msUntil([&] { return mixertest::sinkInputCount(server) == 0; }, 10000);
    ASSERT_GE(silent, 0);
    EXPECT_LE(silent, testsupport::wallBound(1000));
    // The countdown: a report takes its time on a loaded machine, so each caption seen is checked
    // against the time since the click (one minute to go at the click), and a later one is lower.
    const QRegularExpression countdown(QStringLiteral("\tSnooze \\((\\d+):(\\d\\d)\\)\t"));
    int firstLeft = -1;
    qint64 firstSeenMs = 0;
    ASSERT_TRUE(session.waitForReport(
        [&](const QString& r) {
            const auto m = countdown.match(r);
            if (!m.hasMatch())
                return false;
            firstLeft = m.captured(1).toInt() * 60 + m.captured(2).toInt();
            firstSeenMs = sinceSnooze.elapsed();
            return true;
        },
        int(testsupport::wallBound(3000))));
    std::cout << "[ measured ] " << firstSeenMs << " ms after the click the button read " << firstLeft << " s"
              << std::endl;
    EXPECT_LE(firstLeft, 60);
    EXPECT_GE(firstLeft, 60 - int(firstSeenMs / 1000) - 2);
    // The lower caption comes from the schedule's snooze moment (the first one is the click's
    // own text): it too must leave a minute from the click, so an early moment shows here.
    int laterLeft = -1;
    qint64 laterSeenMs = 0;
    EXPECT_TRUE(session.waitForReport(
        [&](const QString& r) {
            const auto m = countdown.match(r);
            laterLeft = m.hasMatch() ? m.captured(1).toInt() * 60 + m.captured(2).toInt() : -1;
            laterSeenMs = sinceSnooze.elapsed();
            return m.hasMatch() && laterLeft < firstLeft;
        },
        int(testsupport::wallBound(3000))));
    EXPECT_GE(laterLeft, 60 - int(laterSeenMs / 1000) - 2)
        << "the schedule snoozes to less than a minute after the click: " << laterSeenMs
        << " ms after it the button read " << laterLeft << " s";
    ASSERT_GE(msUntil([&] { return mixertest::sinkInputCount(server) > 0; }, 90000), 0) << "no sound after the snooze";
    const qint64 afterClick = sinceSnooze.elapsed();
    std::cout << "[ measured ] the snoozed alarm rang again " << afterClick << " ms after the click" << std::endl;
    if (qAbs(afterClick - 60000) > testsupport::wallBound(2000)) {
        // Which stream it was and what the window showed, so an early or late sound names its source.
        QByteArray streams;
        mixertest::pactl(server, {QStringLiteral("list"), QStringLiteral("sink-inputs")}, &streams);
        ADD_FAILURE() << "the sound came " << afterClick << " ms after the click, not a minute\n"
                      << streams.toStdString() << session.inspect().toStdString();
    }

    // Reset: silence and the normal height, both buttons away.
    ASSERT_TRUE(clickControl(session, QStringLiteral("resetButton")));
    EXPECT_GE(msUntil([&] { return mixertest::sinkInputCount(server) == 0; }, testsupport::wallBound(1000)), 0);
    // The window manager may take a moment to carry out the resize.
    EXPECT_TRUE(session.waitForReport(
        [&](const QString& r) {
            const auto reset = lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("resetButton"));
            const auto window = lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("AlarmClock"));
            return reset && !reset->enabled && window && window->twips.height() == ringingHeight - 450;
        },
        int(testsupport::wallBound(10000)), &report))
        << "the window on the screen: " << alarmOnScreen(session).toStdString() << "\n"
        << report.toStdString();
    EXPECT_FALSE(lineOf(report, QStringLiteral("AlarmClock"), QStringLiteral("snoozeButton"))->enabled);

    // The file dialog: a chosen file is stored and shown; Cancel changes nothing.
    const QString song = session.root() + QStringLiteral("/wake up.mp3");
    {
        QFile f(song);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ID3");
    }
    ASSERT_TRUE(clickControl(session, QStringLiteral("fileButton")));
    ASSERT_TRUE(session.waitForReport(dialogShown, 10000));
    keysToDialog(session, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), song});
    keysToDialog(session, {QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_GE(msUntil([&] { return session.setting(QStringLiteral("AlarmFile")) == song; }, 10000), 0);
    EXPECT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto label = lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("lblFileName"));
            return !dialogShown(r) && label && label->text == QStringLiteral("(wake up.mp3)");
        },
        10000));

    ASSERT_TRUE(clickControl(session, QStringLiteral("fileButton")));
    ASSERT_TRUE(session.waitForReport(dialogShown, 10000));
    keysToDialog(session, {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(session.waitForReport([](const QString& r) { return !r.isEmpty() && !dialogShown(r); }, 10000));
    EXPECT_EQ(session.setting(QStringLiteral("AlarmFile")), song);
}

// The "Audio file" option: at its minute the alarm plays the chosen file in the audio player,
// and Return, which the Snooze button takes as the ringing window's default, silences it.
TEST_F(AlarmE2E, TheAudioFileRingsAtItsMinuteAndReturnSnoozesIt)
{
    e2e::X11Session& session = *m_session;
    const QByteArray server = m_server.address().toUtf8();
    const QString song = testsupport::MediaFixtures::instance().wav(30);
    ASSERT_FALSE(song.isEmpty());
    ASSERT_TRUE(session.prepareNormalStart(false, 1));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));

    const QDateTime due = armForTheNextMinute(session, QStringLiteral("3"));
    session.setSetting(QStringLiteral("AlarmFile"), song);
    session.setSetting(QStringLiteral("AlarmSnoozeMinutes"), QStringLiteral("5"));

    ASSERT_NO_FATAL_FAILURE(startAndHearTheRing(due));
    QString report;
    EXPECT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto title = lineOf(r, QStringLiteral("PlayAudio"), QStringLiteral("DescriptionLabel"));
            return title && title->visible && title->text.contains(QStringLiteral("tone"));
        },
        int(testsupport::wallBound(5000)), &report))
        << "the file plays in the audio player\n"
        << report.toStdString();
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto snooze = lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("snoozeButton"));
            return snooze && snooze->enabled && snooze->visible;
        },
        10000, &report));
    // Give the ring's last steps (the focus back on Snooze) their time.
    QThread::msleep(testsupport::wallBound(500));

    ASSERT_EQ(e2e::pressKeyInWindow(session, QStringLiteral("Alarm Clock"), QStringLiteral("Return")), 0);
    EXPECT_GE(msUntil([&] { return mixertest::sinkInputCount(server) == 0; }, testsupport::wallBound(2000)), 0)
        << "Return snoozes at once\n"
        << session.inspect().toStdString();
    EXPECT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto snooze = lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("snoozeButton"));
            return snooze && snooze->text.startsWith(QStringLiteral("Snooze ("));
        },
        int(testsupport::wallBound(3000)), &report))
        << report.toStdString();
}

// The alarm time typed into the time box: a click on the hour, its two digits, and the minutes'
// two digits straight after them.
TEST_F(AlarmE2E, DigitsAndTheHalfDaysLetterTypedIntoTheTimeBoxSetTheAlarmTime)
{
    e2e::X11Session& session = *m_session;
    ASSERT_TRUE(session.prepareNormalStart(false, 1));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("AlarmStatus"), QStringLiteral("Off"));
    session.setSetting(QStringLiteral("AlarmTime"), QStringLiteral("08:00:00"));
    session.start({QStringLiteral("//alarm")});
    QString report;
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto window = lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("AlarmClock"));
            return window && window->visible;
        },
        30000, &report));
    const auto window = lineOf(report, QStringLiteral("AlarmClock"), QStringLiteral("AlarmClock"));
    const auto box = lineOf(report, QStringLiteral("AlarmClock"), QStringLiteral("AlarmTime"));
    ASSERT_TRUE(window && box);
    // The window is made the active one first: on a loaded machine the click can come before
    // the window manager has given it the focus, and the digits then go nowhere.
    ASSERT_EQ(run(session,
                  {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^ Alarm Clock$"),
                      QStringLiteral("windowactivate"), QStringLiteral("--sync")}),
        0);
    // A click on the hour, near the box's left edge.
    const QPoint hour = (window->twips.topLeft() + QPoint(box->twips.left() + 120, box->twips.center().y())) / 15;
    ASSERT_EQ(run(session,
                  {QStringLiteral("mousemove"), QString::number(hour.x()), QString::number(hour.y()),
                      QStringLiteral("click"), QStringLiteral("1")}),
        0);
    QThread::msleep(testsupport::wallBound(300));
    ASSERT_EQ(run(session,
                  {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120"), QStringLiteral("0"),
                      QStringLiteral("7"), QStringLiteral("3"), QStringLiteral("5")}),
        0);
    EXPECT_GE(msUntil([&] { return session.setting(QStringLiteral("AlarmTime")) == QStringLiteral("07:35:00"); },
                  testsupport::wallBound(5000)),
        0)
        << session.setting(QStringLiteral("AlarmTime")).toStdString() << "\n"
        << session.inspect().toStdString();
    // The half-day field comes next: its first letter alone names PM, also when Tab leaves the
    // box at once.
    ASSERT_EQ(run(session,
                  {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120"), QStringLiteral("p"),
                      QStringLiteral("Tab")}),
        0);
    EXPECT_GE(msUntil([&] { return session.setting(QStringLiteral("AlarmTime")) == QStringLiteral("19:35:00"); },
                  testsupport::wallBound(5000)),
        0)
        << session.setting(QStringLiteral("AlarmTime")).toStdString() << "\n"
        << session.inspect().toStdString();
}

namespace {

// The session's first playlist holds one real song, copied under `title`, and is the selected one.
bool playlistOfOneSong(const e2e::X11Session& session, const QString& title)
{
    if (!session.prepareNormalStart(false, 1))
        return false;
    const QString song = session.root() + QLatin1Char('/') + title + QStringLiteral(".wav");
    if (!QFile::copy(testsupport::MediaFixtures::instance().wav(30), song))
        return false;
    DbAccess::Connection db(QStringLiteral("e2e-alarm"));
    if (!db.open(session.dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName))
        return false;
    const bool ok = db.execute(QStringLiteral("UPDATE PlaylistFiles SET PlaylistFile = ?"), {song});
    db.close();
    session.setSetting(QStringLiteral("AudioPlaylistSelected"), QStringLiteral("1"));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    return ok;
}

} // namespace

// Rung with the playlist option, the alarm opens the audio player on the selected playlist and
// plays it, in place of its own sound.
TEST_F(AlarmE2E, APlaylistAlarmPlaysThePlaylistInTheAudioPlayer)
{
    e2e::X11Session& session = *m_session;
    ASSERT_TRUE(playlistOfOneSong(session, QStringLiteral("Wake_up_song")));
    const QDateTime due = armForTheNextMinute(session, QStringLiteral("1"));

    ASSERT_NO_FATAL_FAILURE(startAndHearTheRing(due));
    QString report;
    EXPECT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto player = lineOf(r, QStringLiteral("PlayAudio"), QStringLiteral("PlayAudio"));
            return player && player->visible && r.contains(QStringLiteral("Wake_up_song"));
        },
        int(testsupport::wallBound(5000)), &report))
        << "the playlist plays in the audio player\n"
        << report.toStdString();
}

// The alarm's Open button shows the playlist chooser under it, with the playlists by name.
TEST_F(AlarmE2E, TheOpenButtonShowsThePlaylistChooser)
{
    e2e::X11Session& session = *m_session;
    ASSERT_TRUE(playlistOfOneSong(session, QStringLiteral("Wake_up_song")));
    session.setSetting(QStringLiteral("AlarmStatus"), QStringLiteral("Off"));
    session.setSetting(QStringLiteral("AlarmPlayOption"), QStringLiteral("1"));
    session.start({QStringLiteral("//alarm")});
    QString report;
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto button = lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("playlistButton"));
            return button && button->visible;
        },
        30000, &report))
        << report.toStdString();
    // The click waits for the window to be the active one: an activation of the window that
    // came after the click would take the activation from the chooser, which then goes.
    e2e::waitForActiveWindow(session, QStringLiteral("Alarm Clock"), testsupport::wallBound(5000));
    ASSERT_TRUE(clickControl(session, QStringLiteral("playlistButton")));
    EXPECT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto chooser = lineOf(r, QStringLiteral("Playlists"), QStringLiteral("Playlists"));
            return chooser && chooser->visible && r.contains(QStringLiteral("Playlist 0001"));
        },
        int(testsupport::wallBound(5000)), &report))
        << "the chooser shows\n"
        << report.toStdString();
    const auto button = lineOf(report, QStringLiteral("AlarmClock"), QStringLiteral("playlistButton"));
    const auto window = lineOf(report, QStringLiteral("AlarmClock"), QStringLiteral("AlarmClock"));
    const auto chooser = lineOf(report, QStringLiteral("Playlists"), QStringLiteral("Playlists"));
    ASSERT_TRUE(button && window && chooser);
    // Below the button, its right edge 60 twips right of the button's.
    const QRect buttonOnScreen = button->twips.translated(window->twips.topLeft());
    EXPECT_GE(chooser->twips.top(), buttonOnScreen.bottom() - 30);
    EXPECT_NEAR(chooser->twips.right(), buttonOnScreen.right() + 60, 60);
}

// Rung with the CD option and an audio disc in the drive, the alarm opens the CD player on the
// disc and plays it.
TEST_F(AlarmE2E, ACdAlarmPlaysTheDiscInTheCdPlayer)
{
    testsupport::CdImageFixture images;
    const QString disc = images.makeAudio(QStringLiteral("tones"));
    if (disc.isEmpty())
        GTEST_SKIP() << "the CD image could not be made (is sox installed?)";
    testsupport::ScopedCdDevices drives({disc});
    e2e::X11Session& session = *m_session;
    ASSERT_TRUE(session.prepareNormalStart(false, 1));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("CddbAccess"), QStringLiteral("0"));
    const QDateTime due = armForTheNextMinute(session, QStringLiteral("2"));

    ASSERT_NO_FATAL_FAILURE(startAndHearTheRing(due));
    QString report;
    EXPECT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto player = lineOf(r, QStringLiteral("PlayCD"), QStringLiteral("PlayCD"));
            return player && player->visible;
        },
        int(testsupport::wallBound(5000)), &report))
        << "the disc plays in the CD player\n"
        << report.toStdString();
}

namespace {

// The middle of an option's round button on the screen's picture: the 13-pixel circle stands at
// the option's left edge, centred on its height. Its dot is black, the rest of its face white.
int optionMiddleGrey(const QImage& screen, const QRect& option)
{
    return qGray(screen.pixel(QPoint(option.left() + 6, option.top() + option.height() / 2)));
}

bool optionDotShown(const QImage& screen, const QRect& option)
{
    return optionMiddleGrey(screen, option) < 100;
}

// The places of the options "Alarm" (the first) and "Audio file" (the last) on the screen, from
// a report; empty when the report shows them not.
QList<QRect> alarmAndFileOptions(const QString& report)
{
    QList<QRect> places;
    for (int nth : {0, 3}) {
        if (const auto place = e2e::screenPlace(
                report, QStringLiteral("AlarmClock"), {}, QStringLiteral("playOption"), QString(), nullptr, nth))
            places << *place;
    }
    return places.size() == 2 ? places : QList<QRect>();
}

// Opens the options window from the tray menu and waits until it is in front with the focus.
bool openOptionsFromTray(const e2e::X11Session& session)
{
    const QRect icon = e2e::waitForDockedIcon(session);
    return icon.isValid()
        && run(session,
               {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                   QStringLiteral("click"), QStringLiteral("3")})
        == 0
        && e2e::clickMenuEntry(session, QStringLiteral("MenuTray"), QStringLiteral("mnuOptions"))
        && e2e::clickMenuEntry(session, QStringLiteral("mnuOptions"), QStringLiteral("mnuAllOptions"))
        && e2e::waitForActiveWindow(session, QStringLiteral("Orvalen Options"), testsupport::wallBound(15000));
}

// An option drawn not chosen: its white face, not the dot, nor a face left unpainted.
bool optionDrawnNotChosen(const QImage& screen, const QRect& option)
{
    return optionMiddleGrey(screen, option) > 240;
}

} // namespace

// The options window in front and holding the focus when the alarm rings: the ring brings the
// alarm to the front with the focus, and its Snooze and Reset buttons show on the X server's
// picture as they do once nothing stands over them. Its play options are drawn as chosen,
// "Alarm" filled and "Audio file" not, while it rings and after Reset.
TEST_F(AlarmE2E, TheRingComesToTheFrontOverTheWindowWithTheFocusAndShowsItsChoice)
{
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        GTEST_SKIP() << "import is not available";
    // The report with the drawing facts: the places on the screen of the framed options window's
    // controls.
    qputenv("ORVALEN_TEST_INSPECT_DRAWING", "1");
    const auto inspected = qScopeGuard([] { qunsetenv("ORVALEN_TEST_INSPECT_DRAWING"); });
    e2e::X11Session& session = *m_session;
    ASSERT_TRUE(session.prepareNormalStart(false, 1));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    // An alarm file chosen earlier is kept while "Alarm" is the option chosen.
    const QString song = testsupport::MediaFixtures::instance().wav(30);
    session.setSetting(QStringLiteral("AlarmFile"), song);
    const QDateTime due = armForTheNextMinute(session, QStringLiteral("0"));
    session.start();
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, 30000));
    QString report;

    // The options window, from the tray menu, in front with the focus.
    ASSERT_TRUE(openOptionsFromTray(session));
    ASSERT_LT(QDateTime::currentDateTime(), due) << "the options came after the alarm minute";

    // The ring.
    const QByteArray server = m_server.address().toUtf8();
    ASSERT_GE(msUntil([&] { return mixertest::sinkInputCount(server) > 0; },
                  QDateTime::currentDateTime().msecsTo(due) + 10000),
        0)
        << "no sound at the alarm minute";
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto reset = lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("resetButton"));
            return reset && reset->enabled && reset->visible;
        },
        10000, &report));
    EXPECT_TRUE(e2e::waitForActiveWindow(session, QStringLiteral("Alarm Clock"), testsupport::wallBound(5000)))
        << "the active window is " << e2e::activeWindowTitle(session).toStdString();
    EXPECT_TRUE(e2e::waitUntil(
        [&] { return e2e::stackedAbove(session, QStringLiteral("Alarm Clock"), QStringLiteral("Orvalen Options")); },
        testsupport::wallBound(5000)))
        << e2e::stackedWindowTitles(session).join(QLatin1Char('|')).toStdString();
    // The picture once the ring's last steps are drawn: "Alarm" shows its dot. The places are read
    // again with each picture, as the window manager may still be placing the window the ring showed.
    // A picture of the options drawn as chosen (or the last one taken), with their places then.
    // The ring moves Snooze and Reset into the window and enables them last, and the X server may
    // show them a moment after the report does: a picture counts once their insides look as on
    // the picture before, at the same places.
    QList<QRect> options;
    const auto buttonInsides = [&](const QString& r) {
        QList<QRect> insides;
        for (const QString& button : {QStringLiteral("snoozeButton"), QStringLiteral("resetButton")}) {
            // The button's inside, clear of the focus frame the activation may move.
            if (const auto place = e2e::screenPlace(r, QStringLiteral("AlarmClock"), {}, button))
                insides << place->adjusted(4, 4, -4, -4);
        }
        return insides;
    };
    const auto pictureOfTheChoice = [&](const QString& name) {
        QImage picture;
        QImage previous;
        QList<QRect> previousInsides;
        e2e::waitUntil(
            [&] {
                report = session.inspect();
                options = alarmAndFileOptions(report);
                previous = picture;
                picture = e2e::screenPicture(session, name);
                const QList<QRect> insides = buttonInsides(report);
                const bool settled = insides == previousInsides && !previous.isNull()
                    && std::all_of(insides.begin(), insides.end(),
                        [&](const QRect& inside) { return previous.copy(inside) == picture.copy(inside); });
                previousInsides = insides;
                return settled && !picture.isNull() && !options.isEmpty() && optionDotShown(picture, options[0])
                    && optionDrawnNotChosen(picture, options[1]);
            },
            testsupport::wallBound(5000));
        return picture;
    };
    const QImage ringing = pictureOfTheChoice(QStringLiteral("AlarmClock-ringing"));
    ASSERT_FALSE(ringing.isNull());
    ASSERT_FALSE(options.isEmpty()) << report.toStdString();
    const auto snooze = e2e::screenPlace(report, QStringLiteral("AlarmClock"), {}, QStringLiteral("snoozeButton"));
    const auto reset = e2e::screenPlace(report, QStringLiteral("AlarmClock"), {}, QStringLiteral("resetButton"));
    ASSERT_TRUE(snooze && reset);
    EXPECT_TRUE(optionDotShown(ringing, options[0])) << "\"Alarm\" is drawn chosen while it rings";
    EXPECT_TRUE(optionDrawnNotChosen(ringing, options[1]))
        << "\"Audio file\" at " << options[1].x() << "," << options[1].y()
        << " is drawn not chosen while it rings: its middle is grey " << optionMiddleGrey(ringing, options[1]) << "\n"
        << report.toStdString();

    // With the options window closed nothing stands over the alarm: its buttons look the same.
    ASSERT_TRUE(e2e::closeOptionsWindow(session));
    const QImage alone = e2e::screenPicture(session, QStringLiteral("AlarmClock-alone"));
    ASSERT_FALSE(alone.isNull());
    for (const QRect& inside : buttonInsides(report)) {
        EXPECT_EQ(ringing.copy(inside), alone.copy(inside))
            << "the button at " << inside.x() - 4 << "," << inside.y() - 4 << " was covered while the alarm rang";
    }

    // Reset: the choice is still drawn as it is.
    ASSERT_TRUE(clickControl(session, QStringLiteral("resetButton")));
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto button = lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("resetButton"));
            return button && !button->enabled;
        },
        10000, &report));
    const QImage afterReset = pictureOfTheChoice(QStringLiteral("AlarmClock-reset"));
    ASSERT_FALSE(afterReset.isNull());
    ASSERT_FALSE(options.isEmpty());
    EXPECT_TRUE(optionDotShown(afterReset, options[0])) << "\"Alarm\" is drawn chosen after Reset";
    EXPECT_TRUE(optionDrawnNotChosen(afterReset, options[1]))
        << "\"Audio file\" is drawn not chosen after Reset: its middle is grey "
        << optionMiddleGrey(afterReset, options[1]);
}

namespace {

// The alarm's ring with its Snooze and Reset shown and enabled ("Snooze" again, not a countdown).
bool ringing(const QString& report)
{
    const auto snooze = lineOf(report, QStringLiteral("AlarmClock"), QStringLiteral("snoozeButton"));
    const auto reset = lineOf(report, QStringLiteral("AlarmClock"), QStringLiteral("resetButton"));
    return snooze && reset && snooze->visible && snooze->enabled && reset->visible && reset->enabled
        && snooze->text == QLatin1String("Snooze");
}

// The insides of Snooze and Reset on the screen, clear of the focus frame the activation moves;
// empty when the report does not show them.
QList<QRect> ringButtonInsides(const QString& report)
{
    QList<QRect> insides;
    for (const QString& button : {QStringLiteral("snoozeButton"), QStringLiteral("resetButton")}) {
        if (const auto place = e2e::screenPlace(report, QStringLiteral("AlarmClock"), {}, button))
            insides << place->adjusted(4, 4, -4, -4);
    }
    return insides.size() == 2 ? insides : QList<QRect>();
}

// Whether the report (with the drawing facts) shows the alarm window as the program's active one.
bool alarmActiveInReport(const QString& report)
{
    static const QRegularExpression active(
        QStringLiteral("^AlarmClock\\tAlarmClock\\t[^\\n]*\\tactive=1(?:\\t|$)"), QRegularExpression::MultilineOption);
    return active.match(report).hasMatch();
}

// The pixels of `picture` within `insides` that differ from `shown`, and where the first one is;
// for a failure's message, with both pictures kept in the temporary folder as `name`-*.png.
QString insidesDifference(
    const QImage& picture, const QList<QRect>& insides, const QList<QImage>& shown, const QString& name)
{
    QStringList said;
    for (qsizetype i = 0; i < insides.size(); ++i) {
        const QImage now = picture.isNull() ? QImage() : picture.copy(insides[i]);
        const QImage before = shown.value(i);
        const QString kept
            = QDir::tempPath() + QStringLiteral("/%1-%2-%3").arg(name).arg(QCoreApplication::applicationPid()).arg(i);
        now.save(kept + QStringLiteral("-now.png"));
        before.save(kept + QStringLiteral("-first.png"));
        int differ = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < std::min(now.height(), before.height()); ++y) {
            for (int x = 0; x < std::min(now.width(), before.width()); ++x) {
                if (now.pixel(x, y) != before.pixel(x, y)) {
                    if (differ++ == 0)
                        first = {x, y};
                }
            }
        }
        said << QStringLiteral(
            "button %1: %2 of %3 pixels differ, the first at %4,%5 (#%6 now, #%7 at the first ring); "
            "pictures %8-*.png")
                    .arg(i)
                    .arg(differ)
                    .arg(before.width() * before.height())
                    .arg(first.x())
                    .arg(first.y())
                    .arg(first.x() < 0 ? 0 : now.pixel(first) & 0xffffff, 6, 16, QLatin1Char('0'))
                    .arg(first.x() < 0 ? 0 : before.pixel(first) & 0xffffff, 6, 16, QLatin1Char('0'))
                    .arg(kept);
    }
    return said.join(QStringLiteral("; "));
}

// Whether a picture of the screen shows the insides as `shown` holds them.
bool insidesShown(const QImage& picture, const QList<QRect>& insides, const QList<QImage>& shown)
{
    for (qsizetype i = 0; i < insides.size(); ++i) {
        if (picture.isNull() || picture.copy(insides[i]) != shown.value(i))
            return false;
    }
    return !insides.isEmpty();
}

// Whether each of `insides` of the picture shows more than one colour: a button's inside holds its
// caption, and one drawn in a single colour is a window not yet painted.
bool insidesInked(const QImage& picture, const QList<QRect>& insides)
{
    for (const QRect& inside : insides) {
        const QImage part = picture.copy(inside);
        bool inked = false;
        for (int y = 0; y < part.height() && !inked; ++y) {
            for (int x = 0; x < part.width() && !inked; ++x)
                inked = part.pixel(x, y) != part.pixel(0, 0);
        }
        if (!inked)
            return false;
    }
    return !insides.isEmpty();
}

// The titles above `title` in the window manager's stack, but the tray's panel; null when the
// window is not listed.
std::optional<QStringList> stackedOver(const e2e::X11Session& session, const QString& title)
{
    QStringList titles = e2e::stackedWindowTitles(session);
    const qsizetype at = titles.indexOf(title);
    if (at < 0)
        return std::nullopt;
    titles = titles.mid(at + 1);
    titles.removeAll(QStringLiteral("panel"));
    return titles;
}

// Whether the ringing window comes to stand under no other window within a few seconds.
bool ringComesOnTop(const e2e::X11Session& session)
{
    return e2e::waitUntil(
        [&] {
            const auto over = stackedOver(session, QStringLiteral("Alarm Clock"));
            return over && over->isEmpty();
        },
        testsupport::wallBound(5000));
}

} // namespace

namespace {

// The X window id of the active window; empty when none.
QString activeWindowId(const e2e::X11Session& session)
{
    return e2e::outputOf(session, QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
}

// A pattern for xdotool's search that matches `title` alone.
QString exactTitle(const QString& title)
{
    QString pattern;
    for (const QChar c : title) {
        if (QStringLiteral(".[]{}()\\*+?^$|").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return QLatin1Char('^') + pattern + QLatin1Char('$');
}

// Another program's window, one text box, on the session's display; what reached it is read
// back from the file it writes.
class TextClient {
public:
    TextClient(const e2e::X11Session& session, const QString& title)
        : m_title(title)
        , m_file(session.root() + QStringLiteral("/typed.txt"))
    {
        m_process.setProcessEnvironment(session.environment());
        m_process.start(QStringLiteral(ORVALEN_TEXT_CLIENT), {title, m_file});
    }
    ~TextClient()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    TextClient(const TextClient&) = delete;
    TextClient& operator=(const TextClient&) = delete;

    bool started() { return m_process.waitForStarted(10000); }
    QString title() const { return m_title; }
    QString text() const
    {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QString m_title;
    QString m_file;
    QProcess m_process;
};

// For the settings below: the data file the test has written already stays.
constexpr int kDataFileAsItIs = -1;

// A user's settings with the alarm on a quarter of an hour or more ahead (thirty seconds or more
// of a clock run thirty times faster), snoozing `snoozeMinutes`, and the update check asking a
// port of this machine where nothing listens; a data file of `playlists` playlists.
void armAQuarterOfAnHourAheadWithTheUpdateServerOutOfReach(
    const e2e::X11Session& session, int snoozeMinutes, int playlists = 1)
{
    if (playlists != kDataFileAsItIs) {
        ASSERT_TRUE(session.prepareNormalStart(false, playlists));
    }
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("AlarmSnoozeMinutes"), QString::number(snoozeMinutes));
    const QString unreachable = e2e::unreachableDownloadUrl();
    ASSERT_FALSE(unreachable.isEmpty());
    session.setSetting(QStringLiteral("DownloadURL"), unreachable);
    const QDateTime due = armForTheNextMinute(session, QStringLiteral("0")).addSecs(15 * 60);
    session.setSetting(QStringLiteral("AlarmTime"), due.time().toString(QStringLiteral("HH:mm:ss")));
}

// A window of the program, opened from the tray menu.
struct ProgramWindow {
    const char* name;
    QStringList trayPath;
};

// The rings of the test: each comes with a window of the program opened just before it, in
// front and with the focus. The ring itself closes the players and the playlist editor.
const ProgramWindow kWindowsBeforeTheRings[] = {
    {"the options, freshly opened", {QStringLiteral("mnuOptions"), QStringLiteral("mnuAllOptions")}},
    {"the file search", {QStringLiteral("mnuSearch")}},
    {"the sleep timer", {QStringLiteral("mnuSleep"), QStringLiteral("mnuSleepOpen")}},
    {"the help", {QStringLiteral("mnuShowHelp")}},
    {"the about box", {QStringLiteral("mnuAbout")}},
    {"the playlist editor on the current playlist",
        {QStringLiteral("mnuAudioMain"), QStringLiteral("mnuUpdatePlaylist")}},
    {"the audio player, playing", {QStringLiteral("mnuAudioMain"), QStringLiteral("mnuAudio")}},
    {"the playlist editor on a new playlist", {QStringLiteral("mnuAudioMain"), QStringLiteral("mnuAddPlaylist")}},
    {"the CD player, playing a disc", {QStringLiteral("mnuCDMain"), QStringLiteral("mnuCD")}},
    {"the audio player again, after a ring closed it", {QStringLiteral("mnuAudioMain"), QStringLiteral("mnuAudio")}},
};

} // namespace

// The program and the window manager on a core kept busy by three endless loops, the program's
// clock run faster. Before each of ten rings (a snooze of a minute apart) a window of the program
// is freshly opened from the tray menu, moved over the alarm's buttons and given the focus: each
// ring stacks the alarm over every window, and its Snooze and Reset show on the X server's
// picture as they do with nothing over them. During one more ring the user clicks into another program's
// text box and types: the keys reach it, and the ring leaves it the focus. On a busy machine the
// first ring after the options window opened stayed under it; and a ring took the focus back from
// a window clicked during it, so that no key reached that window.
TEST_F(AlarmE2E, OnABusyCoreEveryRingComesOverTheWindowOpenedBeforeItAndLeavesTheKeysToAWindowClickedDuringIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty())
        GTEST_SKIP() << "import or taskset is not available";
    testsupport::CdImageFixture images;
    const QString disc = images.makeAudio(QStringLiteral("tones"));
    if (disc.isEmpty())
        GTEST_SKIP() << "the CD image could not be made (is sox installed?)";
    testsupport::ScopedCdDevices drives({disc});
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "no core to keep busy";
    // The window manager shares the busy core.
    const QStringList onCore = core.wrapper();
    {
        QProcess pin;
        pin.start(QStringLiteral("taskset"), {QStringLiteral("-pc"), onCore.last(), QString::number(m_wm.processId())});
        ASSERT_TRUE(pin.waitForFinished(10000) && pin.exitCode() == 0);
    }
    qputenv("ORVALEN_TEST_INSPECT_DRAWING", "1");
    qputenv("ORVALEN_TEST_TIME_SCALE", "4");
    const auto restored = qScopeGuard([] {
        qunsetenv("ORVALEN_TEST_INSPECT_DRAWING");
        qunsetenv("ORVALEN_TEST_TIME_SCALE");
    });
    e2e::X11Session& session = *m_session;
    // A playlist of a real song, so that the audio player plays it without a word.
    ASSERT_TRUE(playlistOfOneSong(session, QStringLiteral("Morning_song")));
    session.setSetting(QStringLiteral("AlarmSnoozeMinutes"), QStringLiteral("1"));
    session.setSetting(QStringLiteral("CddbAccess"), QStringLiteral("0"));
    // Two minutes or more ahead: thirty seconds or more of the program's faster clock.
    const QDateTime due = armForTheNextMinute(session, QStringLiteral("0")).addSecs(60);
    session.setSetting(QStringLiteral("AlarmTime"), due.time().toString(QStringLiteral("HH:mm:ss")));

    TextClient client(session, QStringLiteral("Typed Notes"));
    ASSERT_TRUE(client.started());
    QString clientId;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            clientId = e2e::outputOf(session, QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Typed Notes$")});
            return !clientId.isEmpty();
        },
        testsupport::wallBound(10000)));
    clientId = clientId.split(QLatin1Char('\n')).first();
    // At the screen's top left corner, clear of the alarm in the middle.
    ASSERT_EQ(run(session, {QStringLiteral("windowmove"), clientId, QStringLiteral("0"), QStringLiteral("0")}), 0);

    session.start({}, onCore);
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(30000)));
    // The pointer away from the buttons, whose look it changes.
    const QStringList pointerAway {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("400")};
    ASSERT_EQ(run(session, pointerAway), 0);
    const qint64 ringBound = testsupport::wallBound(40000);

    // The first ring, with nothing over it: what its buttons look like on the screen.
    QString report;
    ASSERT_TRUE(session.waitForReport(&ringing, ringBound, &report)) << report.toStdString();
    // Settled once the window has the focus, which draws the default button's focus frame, the
    // program has taken its activation in, and its place and the buttons' look are those of the
    // look before, and the report's place of the window is the one on the screen. On a busy
    // machine the window manager may hand the focus over after the buttons were drawn without it,
    // and name the window active while the program, waiting for a turn on its core, still shows it
    // drawn as an inactive one; the program may not yet have heard where the window manager put
    // the window, so that the pictures taken at its report's place show whatever is there; and a
    // window mapped but not yet painted shows one colour in both pictures.
    QList<QRect> insides;
    QList<QImage> alone;
    std::optional<QRect> window;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            report = session.inspect();
            const QList<QRect> places = ringButtonInsides(report);
            const auto place = e2e::screenPlace(report, QStringLiteral("AlarmClock"), {}, QStringLiteral("AlarmClock"));
            const bool focused
                = e2e::activeWindowTitle(session) == QStringLiteral("Alarm Clock") && alarmActiveInReport(report);
            const QImage picture = e2e::screenPicture(session, QStringLiteral("AlarmClock-alone"));
            const bool settled = focused && !places.isEmpty() && places == insides && place && place == window
                && alarmPlaceAgrees(session, report) && insidesInked(picture, places)
                && insidesShown(picture, places, alone);
            insides = places;
            window = place;
            alone.clear();
            for (const QRect& inside : places)
                alone << picture.copy(inside);
            return settled;
        },
        testsupport::wallBound(10000)))
        << report.toStdString();
    const QString alarmId = activeWindowId(session);
    ASSERT_FALSE(alarmId.isEmpty());
    ASSERT_NE(alarmId, clientId);
    ASSERT_TRUE(clickControl(session, QStringLiteral("snoozeButton")));
    QElapsedTimer sinceSnooze;
    sinceSnooze.start();
    ASSERT_EQ(run(session, pointerAway), 0);
    ASSERT_TRUE(
        session.waitForReport([](const QString& r) { return !ringing(r); }, testsupport::wallBound(5000), &report))
        << "Snooze did not end the first ring\n"
        << report.toStdString();
    const QRect buttons = insides[0].united(insides[1]);

    const auto waitForTheRingOnTop = [&] {
        ASSERT_TRUE(session.waitForReport(&ringing, ringBound, &report)) << report.toStdString();
        EXPECT_TRUE(ringComesOnTop(session)) << e2e::stackedWindowTitles(session).join(QLatin1Char('|')).toStdString();
    };

    QStringList opened {alarmId, clientId};
    for (const ProgramWindow& before : kWindowsBeforeTheRings) {
        SCOPED_TRACE(before.name);
        // The window from the tray menu, in front with the focus.
        ASSERT_TRUE(e2e::chooseTrayEntry(session, before.trayPath));
        QString id;
        ASSERT_TRUE(e2e::waitUntil(
            [&] {
                id = activeWindowId(session);
                return !id.isEmpty() && !opened.contains(id);
            },
            testsupport::wallBound(15000)))
            << "no new window came to the front: " << e2e::activeWindowTitle(session).toStdString();
        opened << id;
        const QString title = e2e::activeWindowTitle(session);
        // Over the alarm's buttons, and in front with the focus again after the move. A window
        // may still change its native window as it settles: it is found again by its title.
        const auto inFront = [&] {
            QString shown = id;
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (attempt > 0) {
                    shown = e2e::outputOf(session, QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                            exactTitle(title)})
                                .split(QLatin1Char('\n'))
                                .last();
                    opened << shown;
                }
                if (shown.isEmpty())
                    continue;
                run(session,
                    {QStringLiteral("windowmove"), shown, QString::number(std::max(0, buttons.left() - 40)),
                        QString::number(std::max(0, buttons.top() - 60))});
                run(session, {QStringLiteral("windowactivate"), shown});
                if (e2e::waitUntil(
                        [&] { return e2e::activeWindowTitle(session) == title; }, testsupport::wallBound(3000)))
                    return true;
            }
            return false;
        };
        ASSERT_TRUE(inFront()) << title.toStdString() << " did not come to the front; the active window is "
                               << e2e::activeWindowTitle(session).toStdString();
        ASSERT_TRUE(e2e::waitUntil(
            [&] {
                return e2e::stackedAbove(session, title, QStringLiteral("Alarm Clock"))
                    && !insidesShown(e2e::screenPicture(session, QStringLiteral("AlarmClock-covered")), insides, alone);
            },
            testsupport::wallBound(10000)))
            << title.toStdString() << " does not stand over the alarm's buttons: "
            << e2e::stackedWindowTitles(session).join(QLatin1Char('|')).toStdString();
        report = session.inspect();
        ASSERT_FALSE(ringing(report)) << "the ring came before " << title.toStdString() << " was in front, "
                                      << sinceSnooze.elapsed() << " ms after Snooze";

        ASSERT_NO_FATAL_FAILURE(waitForTheRingOnTop());
        QImage picture;
        QList<QRect> ringingInsides;
        EXPECT_TRUE(e2e::waitUntil(
            [&] {
                picture = e2e::screenPicture(session, QStringLiteral("AlarmClock-ringing"));
                ringingInsides = ringButtonInsides(session.inspect());
                return insidesShown(picture, ringingInsides, alone);
            },
            testsupport::wallBound(5000)))
            << "Snooze and Reset are not on the screen's picture as they look with the focus ("
            << insidesDifference(picture, ringingInsides, alone, QStringLiteral("orvalen-alarm-ring")).toStdString()
            << "; the places at the first ring " << insides.value(0).x() << "," << insides.value(0).y() << ", now "
            << ringingInsides.value(0).x() << "," << ringingInsides.value(0).y()
            << "); the active window: " << e2e::activeWindowTitle(session).toStdString()
            << "; the stack: " << e2e::stackedWindowTitles(session).join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(clickControl(session, QStringLiteral("snoozeButton")));
        sinceSnooze.start();
        ASSERT_EQ(run(session, pointerAway), 0);
        ASSERT_TRUE(
            session.waitForReport([](const QString& r) { return !ringing(r); }, testsupport::wallBound(5000), &report))
            << "Snooze did not end the ring; the window on the screen: " << alarmOnScreen(session).toStdString()
            << "; the active window: " << e2e::activeWindowTitle(session).toStdString()
            << "; the stack: " << e2e::stackedWindowTitles(session).join(QLatin1Char('|')).toStdString() << "\n"
            << report.toStdString();
    }

    // The other program's window in front with the focus before the last ring.
    ASSERT_EQ(run(session, {QStringLiteral("windowactivate"), clientId}), 0);
    ASSERT_TRUE(e2e::waitUntil([&] { return activeWindowId(session) == clientId; }, testsupport::wallBound(10000)));
    ASSERT_NO_FATAL_FAILURE(waitForTheRingOnTop());
    // A click into its text box, where the ring does not cover it, and twenty letters typed.
    const QRect box = e2e::windowGeometry(session, clientId);
    const auto ringPlace = e2e::screenPlace(report, QStringLiteral("AlarmClock"), {}, QStringLiteral("AlarmClock"));
    ASSERT_TRUE(box.isValid() && ringPlace);
    const QPoint into(box.left() + 20, box.center().y());
    ASSERT_FALSE(ringPlace->adjusted(-10, -40, 10, 10).contains(into));
    ASSERT_EQ(run(session,
                  {QStringLiteral("mousemove"), QString::number(into.x()), QString::number(into.y()),
                      QStringLiteral("click"), QStringLiteral("1")}),
        0);
    // The window manager acts on the click when it gets to it.
    EXPECT_TRUE(e2e::waitUntil([&] { return activeWindowId(session) == clientId; }, testsupport::wallBound(5000)))
        << "the click did not give the other program the focus: " << e2e::activeWindowTitle(session).toStdString();
    const QString typed = QStringLiteral("risenandshiningtoday");
    QProcess typing;
    typing.setProcessEnvironment(session.environment());
    typing.start(
        QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("200"), typed});
    // The focus while the letters go, and for a while after, past the time the ring keeps a
    // look at its place.
    int looksAtTheRing = 0;
    qint64 firstAtTheRing = -1;
    QElapsedTimer sinceTyping;
    sinceTyping.start();
    const qint64 watchedFor = testsupport::wallBound(4000);
    while (typing.state() != QProcess::NotRunning || sinceTyping.elapsed() < watchedFor) {
        if (activeWindowId(session) == alarmId) {
            ++looksAtTheRing;
            if (firstAtTheRing < 0)
                firstAtTheRing = sinceTyping.elapsed();
        }
        typing.waitForFinished(100);
    }
    EXPECT_EQ(looksAtTheRing, 0) << "the ring took the focus back " << firstAtTheRing << " ms into the typing";
    EXPECT_TRUE(e2e::waitUntil([&] { return client.text().size() >= typed.size() - 1; }, testsupport::wallBound(5000)))
        << "what reached the other program: \"" << client.text().toStdString() << "\" of \"" << typed.toStdString()
        << "\"";
    EXPECT_EQ(activeWindowId(session), clientId) << e2e::activeWindowTitle(session).toStdString();
}

// The update check's message box open over the snoozing alarm, the program on a busy core: the
// snoozed ring sounds at its time, not when the box is answered. A box opened while a tick of the
// alarm's check yielded held that tick, and every later one, until it closed.
TEST_F(AlarmE2E, OnABusyCoreASnoozedRingDueWhileAMessageBoxIsOpenSoundsOnTime)
{
    if (QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty())
        GTEST_SKIP() << "taskset is not available";
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "no core to keep busy";
    // The program's clock thirty times faster: the check ticks thirty times a second, and the
    // box's click meets a tick the more often, as on a busy machine.
    constexpr int kScale = 30;
    // Five minutes, ten seconds of ours, on a machine with a core to spare: time enough to open
    // the box before the snoozed ring is due. A machine loaded further takes longer to open it,
    // and the snooze grows with the load.
    const int kSnoozeMinutes = std::min(30, 5 * testsupport::slowdown());
    qputenv("ORVALEN_TEST_TIME_SCALE", QByteArray::number(kScale));
    const auto restored = qScopeGuard([] { qunsetenv("ORVALEN_TEST_TIME_SCALE"); });
    e2e::X11Session& session = *m_session;
    const QByteArray server = m_server.address().toUtf8();
    ASSERT_NO_FATAL_FAILURE(armAQuarterOfAnHourAheadWithTheUpdateServerOutOfReach(session, kSnoozeMinutes));
    session.start({}, core.wrapper());
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(30000)));

    const qint64 ringBound = testsupport::wallBound(40000);
    QString report;
    ASSERT_TRUE(session.waitForReport(&ringing, ringBound, &report)) << report.toStdString();
    ASSERT_GE(msUntil([&] { return mixertest::sinkInputCount(server) > 0; }, testsupport::wallBound(5000)), 0);

    // Snooze: the ring is due five minutes of the program's clock after the program took the click,
    // which lies between the click and the report that shows the countdown.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(clickControl(session, QStringLiteral("snoozeButton")));
    const qint64 clicked = clock.elapsed();
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto snooze = lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("snoozeButton"));
            return snooze && snooze->text.startsWith(QStringLiteral("Snooze ("));
        },
        int(testsupport::wallBound(5000)), &report))
        << report.toStdString();
    const qint64 countdownSeen = clock.elapsed();
    ASSERT_GE(msUntil([&] { return mixertest::sinkInputCount(server) == 0; }, testsupport::wallBound(2000)), 0);
    const qint64 snoozeMs = kSnoozeMinutes * 60000 / kScale;

    // The box, from the tray menu's "Check for New Version".
    ASSERT_TRUE(e2e::chooseTrayEntry(session, {QStringLiteral("mnuVersion")}));
    const auto boxShown = [](const QString& r) {
        const auto box = lineOf(r, QStringLiteral("UpdateMessage"), QStringLiteral("UpdateMessage"));
        return box && box->visible;
    };
    ASSERT_TRUE(session.waitForReport(boxShown, int(testsupport::wallBound(10000)), &report)) << report.toStdString();
    ASSERT_LT(clock.elapsed(), clicked + snoozeMs) << "the box came after the snoozed ring was due";

    const qint64 heard = msUntil([&] { return mixertest::sinkInputCount(server) > 0; }, 2 * snoozeMs + 60000);
    ASSERT_GE(heard, 0) << "no sound while the box was open";
    const qint64 at = clock.elapsed();
    report = session.inspect();
    EXPECT_TRUE(boxShown(report)) << "the box was gone when the sound came\n" << report.toStdString();
    std::cout << "[ measured ] the snoozed ring sounded " << at - (clicked + snoozeMs) << " to "
              << at - (countdownSeen + snoozeMs) << " ms after its time" << std::endl;
    EXPECT_LE(at - (countdownSeen + snoozeMs), testsupport::slowed(1000)) << "the sound came late";
    EXPECT_GE(at, clicked + snoozeMs - 500) << "the sound came early";
}

// A new account (GStreamer has no plug-in registry yet, and its first start builds one, loading
// every plug-in in a helper process), the program on a busy core, the alarm set for the next
// minute: the ring's window shows at its minute and every window report is answered within a
// second throughout, the sound coming once GStreamer is ready. The ring used to wait for that
// start on the window's thread: the window came, and the program answered, only once the
// registry was built, minutes late on a loaded machine.
TEST_F(AlarmE2E, OnANewAccountOnABusyCoreTheRingShowsAtItsMinuteAndTheWindowAnswersWhileGStreamerStarts)
{
    if (QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty())
        GTEST_SKIP() << "taskset is not available";
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "no core to keep busy";
    e2e::X11Session& session = *m_session;
    const QByteArray server = m_server.address().toUtf8();
    ASSERT_TRUE(session.prepareNormalStart(false, 1));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    const QString registry = session.root() + QStringLiteral("/new-account-registry.bin");
    // Forty seconds or more ahead: the start on the busy core shares it with the plug-in scanner.
    QDateTime due = armForTheNextMinute(session, QStringLiteral("0"));
    if (QDateTime::currentDateTime().secsTo(due) < 40) {
        due = due.addSecs(60);
        session.setSetting(QStringLiteral("AlarmTime"), due.time().toString(QStringLiteral("HH:mm:ss")));
    }
    session.start({},
        QStringList {QStringLiteral("env"), QStringLiteral("GST_REGISTRY=") + registry,
            QStringLiteral("GST_REGISTRY_1_0=") + registry}
            + core.wrapper());
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(30000)));
    ASSERT_LT(QDateTime::currentDateTime(), due) << "the start took past the alarm minute";

    // Reports asked one after another from the start until the sound, each timed.
    const qint64 answerBound = testsupport::slowed(1000);
    qint64 slowestAnswer = 0;
    int reports = 0;
    int late = 0;
    QString lateAt;
    const auto look = [&](QString* report) {
        QElapsedTimer asked;
        asked.start();
        *report = session.inspect(int(answerBound));
        const qint64 took = asked.elapsed();
        ++reports;
        slowestAnswer = std::max(slowestAnswer, took);
        if (report->isEmpty() || took > answerBound) {
            ++late;
            if (lateAt.isEmpty())
                lateAt = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        }
        QThread::msleep(50);
    };

    // The ring's window: in the report, and on the screen, where the window manager lists it.
    QString report;
    qint64 ringShownMs = -1; // after the alarm minute began
    const QDateTime lookUntil = due.addMSecs(testsupport::wallBound(60000));
    while (QDateTime::currentDateTime() < lookUntil) {
        look(&report);
        if (!report.isEmpty() && ringing(report)) {
            ringShownMs = due.msecsTo(QDateTime::currentDateTime());
            break;
        }
    }
    ASSERT_GE(ringShownMs, 0) << "no ring within a minute of its minute\n" << report.toStdString();
    const bool onScreen = e2e::waitUntil(
        [&] {
            const QStringList titles = e2e::stackedWindowTitles(session);
            return std::any_of(titles.begin(), titles.end(),
                [](const QString& t) { return t.contains(QLatin1String("Alarm Clock")); });
        },
        testsupport::slowed(2000));
    const qint64 onScreenMs = due.msecsTo(QDateTime::currentDateTime());

    // The sound, once GStreamer is ready; the reports go on being answered meanwhile.
    qint64 soundMs = -1;
    const QDateTime soundUntil = QDateTime::currentDateTime().addMSecs(testsupport::wallBound(120000));
    while (QDateTime::currentDateTime() < soundUntil) {
        if (mixertest::sinkInputCount(server) > 0) {
            soundMs = due.msecsTo(QDateTime::currentDateTime());
            break;
        }
        look(&report);
    }
    std::printf("[ new account, busy core ] ring shown %lld ms after its minute, on the screen by %lld ms, sound at "
                "%lld ms; %d window reports, the slowest %lld ms, %d late or unanswered%s\n",
        static_cast<long long>(ringShownMs), static_cast<long long>(onScreenMs), static_cast<long long>(soundMs),
        reports, static_cast<long long>(slowestAnswer), late, QFileInfo::exists(registry) ? "; registry written" : "");
    EXPECT_LE(ringShownMs, testsupport::slowed(2000)) << "the ring's window came late";
    EXPECT_TRUE(onScreen) << "the ring's window is not on the screen";
    EXPECT_EQ(late, 0) << "window reports not answered within " << answerBound << " ms, the first at "
                       << lateAt.toStdString() << "; the slowest " << slowestAnswer << " ms";
    EXPECT_GE(soundMs, 0) << "no sound once GStreamer was ready";
}

namespace {

// A box that comes from the tray menu rather than from a window the user works in.
struct BoxFromTheTray {
    const char* name;
    QStringList trayPath;
    // The box's window in the report.
    const char* window;
    // A text the report shows of the box; null where it lists none (a box of the toolkit's).
    const char* text;
};

const BoxFromTheTray kBoxesFromTheTray[] = {
    {"the update check's box, its server out of reach", {QStringLiteral("mnuVersion")}, "UpdateMessage", nullptr},
    {"the question on Exit, kept above the other windows", {QStringLiteral("mnuExit")}, "MessageBox",
        "The alarm clock is currently running!"},
};

} // namespace

// A box from the tray open when the alarm rings: the ring comes over it, Snooze silences the ring
// at once, and Reset silences the snoozed ring, while the box waits for its answer. The update
// check's box was modal to the whole program: the ring came up under it, and Snooze and Reset did
// nothing until the box was answered.
TEST_F(AlarmE2E, SnoozeAndResetSilenceARingThatComesWhileABoxFromTheTrayIsOpen)
{
    // The program's clock thirty times faster: the ring a quarter of an hour ahead comes within a
    // minute, and the snooze of five minutes ends ten seconds after the click.
    constexpr int kScale = 30;
    // Five minutes, ten seconds of ours, on a machine with a core to spare: time enough to open
    // the box before the snoozed ring is due. A machine loaded further takes longer to open it,
    // and the snooze grows with the load.
    const int kSnoozeMinutes = std::min(30, 5 * testsupport::slowdown());
    qputenv("ORVALEN_TEST_TIME_SCALE", QByteArray::number(kScale));
    const auto restored = qScopeGuard([] { qunsetenv("ORVALEN_TEST_TIME_SCALE"); });
    const QByteArray server = m_server.address().toUtf8();
    for (const BoxFromTheTray& box : kBoxesFromTheTray) {
        SCOPED_TRACE(box.name);
        if (&box != &kBoxesFromTheTray[0]) {
            ASSERT_NO_FATAL_FAILURE(freshSession());
        }
        e2e::X11Session& session = *m_session;
        ASSERT_NO_FATAL_FAILURE(armAQuarterOfAnHourAheadWithTheUpdateServerOutOfReach(session, kSnoozeMinutes));
        session.setSetting(QStringLiteral("ShowExitPrompt"), QStringLiteral("1"));
        session.start();
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(30000)));

        // The box, before the ring.
        ASSERT_TRUE(e2e::chooseTrayEntry(session, box.trayPath));
        const auto boxShown = [&box](const QString& r) {
            const auto window = lineOf(r, QLatin1String(box.window), QLatin1String(box.window));
            return window && window->visible && (!box.text || r.contains(QLatin1String(box.text)));
        };
        QString report;
        ASSERT_TRUE(session.waitForReport(boxShown, int(testsupport::wallBound(10000)), &report))
            << report.toStdString();
        ASSERT_FALSE(ringing(report)) << "the ring came before the box";

        for (const char* button : {"snoozeButton", "resetButton"}) {
            SCOPED_TRACE(button);
            ASSERT_TRUE(session.waitForReport(&ringing, int(testsupport::wallBound(60000)), &report))
                << report.toStdString();
            ASSERT_GE(msUntil([&] { return mixertest::sinkInputCount(server) > 0; }, testsupport::wallBound(5000)), 0)
                << "no sound at the ring";
            // The ring comes over the box as over any window.
            EXPECT_TRUE(ringComesOnTop(session))
                << e2e::stackedWindowTitles(session).join(QLatin1Char('|')).toStdString();

            ASSERT_TRUE(clickControl(session, QLatin1String(button)));
            const qint64 silent
                = msUntil([&] { return mixertest::sinkInputCount(server) == 0; }, testsupport::wallBound(10000));
            std::cout << "[ measured ] " << box.name << ": " << button << " silenced the ring after " << silent << " ms"
                      << std::endl;
            EXPECT_GE(silent, 0) << "the ring sounds on";
            EXPECT_LE(silent, testsupport::wallBound(2000));
            report = session.inspect();
            EXPECT_TRUE(boxShown(report)) << "the box waits for its answer\n" << report.toStdString();
        }
        const auto reset = lineOf(report, QStringLiteral("AlarmClock"), QStringLiteral("resetButton"));
        EXPECT_TRUE(reset && !reset->enabled) << "Reset ended the ring";
    }
}

namespace {

bool boxWithText(const QString& report, const QString& text)
{
    return report.contains(QStringLiteral("MessageBox\tMsgText\tQLabel\t") + text);
}

} // namespace

// The audio player's order pop-up, "Selected songs" chosen with no song ticked: its box is open
// when the alarm rings, and Snooze silences the ring at once. The box was modal to the whole
// program: the ring came, and Snooze did nothing until the box was answered.
TEST_F(AlarmE2E, SnoozeSilencesARingThatComesWhileThePlayersOrderPopUpsBoxIsOpen)
{
    constexpr int kScale = 30;
    qputenv("ORVALEN_TEST_TIME_SCALE", QByteArray::number(kScale));
    const auto restored = qScopeGuard([] { qunsetenv("ORVALEN_TEST_TIME_SCALE"); });
    e2e::X11Session& session = *m_session;
    const QByteArray server = m_server.address().toUtf8();
    // A song of a second: the player's own sound has ended long before the ring.
    const QString song = session.root() + QStringLiteral("/Song.wav");
    ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(1), song));
    ASSERT_TRUE(e2e::writeAudioPlaylist(session, {song}));
    ASSERT_NO_FATAL_FAILURE(armAQuarterOfAnHourAheadWithTheUpdateServerOutOfReach(session, 5, kDataFileAsItIs));
    session.start();
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(30000)));

    ASSERT_TRUE(e2e::chooseTrayEntry(session, {QStringLiteral("mnuAudioMain"), QStringLiteral("mnuAudio")}));
    QString report;
    const auto playerShown = [](const QString& r) {
        const auto player = lineOf(r, QStringLiteral("PlayAudio"), QStringLiteral("PlayAudio"));
        return player && player->visible;
    };
    ASSERT_TRUE(session.waitForReport(playerShown, testsupport::wallBound(20000), &report)) << report.toStdString();
    ASSERT_TRUE(e2e::waitForActiveWindow(session, QStringLiteral("Audio Player"), testsupport::wallBound(10000)));

    // The order pop-up from its button, then its fourth row, "Selected songs".
    const auto popupShown = [](const QString& r) {
        const auto popup = lineOf(r, QStringLiteral("SequenceOptions"), QStringLiteral("SequenceOptions"));
        return popup && popup->visible;
    };
    const auto button = e2e::screenPlace(
        session.inspect(), QStringLiteral("PlayAudio"), {QStringLiteral("pOption")}, QStringLiteral("pOptionButton"));
    ASSERT_TRUE(button);
    ASSERT_EQ(run(session,
                  {QStringLiteral("mousemove"), QString::number(button->center().x()),
                      QString::number(button->center().y()), QStringLiteral("click"), QStringLiteral("1")}),
        0);
    ASSERT_TRUE(session.waitForReport(popupShown, testsupport::wallBound(10000), &report)) << report.toStdString();
    const auto popup
        = e2e::screenPlace(report, QStringLiteral("SequenceOptions"), {}, QStringLiteral("SequenceOptions"));
    ASSERT_TRUE(popup);
    // Rows of 225 twips below a 45-twip edge.
    const QPoint row = popup->topLeft() + QPoint(23, (45 + 3 * 225 + 112) / 15);
    ASSERT_EQ(run(session,
                  {QStringLiteral("mousemove"), QString::number(row.x()), QString::number(row.y()),
                      QStringLiteral("click"), QStringLiteral("1")}),
        0);
    const QString noSongs = QStringLiteral("Warning:  No songs have been selected");
    ASSERT_TRUE(session.waitForReport(
        [&](const QString& r) { return boxWithText(r, noSongs); }, testsupport::wallBound(10000), &report))
        << report.toStdString();
    ASSERT_FALSE(ringing(report)) << "the ring came before the box";
    // Modal to the player alone, the box stands over it.
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            const auto over = stackedOver(session, QStringLiteral("Song Selection"));
            return over && !over->join(QLatin1Char('|')).contains(QLatin1String("Audio Player"));
        },
        testsupport::wallBound(5000)))
        << e2e::stackedWindowTitles(session).join(QLatin1Char('|')).toStdString();
    e2e::screenPicture(session, QStringLiteral("pop-ups-box-over-the-player"));

    ASSERT_TRUE(session.waitForReport(&ringing, int(testsupport::wallBound(60000)), &report)) << report.toStdString();
    // The player waits under its box with its song loaded, its stream corked: what is heard is
    // the ring's.
    ASSERT_GE(msUntil([&] { return mixertest::playingSinkInputCount(server) > 0; }, testsupport::wallBound(5000)), 0)
        << "no sound at the ring";
    e2e::screenPicture(session, QStringLiteral("ring-over-the-pop-ups-box"));
    ASSERT_TRUE(clickControl(session, QStringLiteral("snoozeButton")));
    const qint64 silent
        = msUntil([&] { return mixertest::playingSinkInputCount(server) == 0; }, testsupport::wallBound(10000));
    std::cout << "[ measured ] Snooze silenced the ring after " << silent << " ms" << std::endl;
    EXPECT_GE(silent, 0) << "the ring sounds on\n" << session.inspect().toStdString();
    EXPECT_LE(silent, testsupport::wallBound(1000));
}

// The question a double click on the icon asks when there is no playlist, open when the alarm
// rings: once the ring is reset, the question is back in front with the keyboard's focus, and
// Return answers it. It lay wholly under the alarm's window, where Alt+Tab did not reach it.
TEST_F(AlarmE2E, AfterARingOverABoxFromTheTrayReturnAnswersTheBox)
{
    constexpr int kScale = 30;
    qputenv("ORVALEN_TEST_TIME_SCALE", QByteArray::number(kScale));
    const auto restored = qScopeGuard([] { qunsetenv("ORVALEN_TEST_TIME_SCALE"); });
    e2e::X11Session& session = *m_session;
    ASSERT_NO_FATAL_FAILURE(armAQuarterOfAnHourAheadWithTheUpdateServerOutOfReach(session, 5, 0));
    session.start();
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(30000)));

    const QRect icon = e2e::waitForDockedIcon(session);
    ASSERT_TRUE(icon.isValid());
    ASSERT_EQ(run(session,
                  {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                      QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                      QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}),
        0);
    const QString offer = QStringLiteral("You do not have any playlists defined.");
    QString report;
    ASSERT_TRUE(session.waitForReport(
        [&](const QString& r) { return boxWithText(r, offer); }, testsupport::wallBound(10000), &report))
        << report.toStdString();
    ASSERT_FALSE(ringing(report)) << "the ring came before the box";

    ASSERT_TRUE(session.waitForReport(&ringing, int(testsupport::wallBound(60000)), &report)) << report.toStdString();
    EXPECT_TRUE(ringComesOnTop(session)) << e2e::stackedWindowTitles(session).join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(clickControl(session, QStringLiteral("resetButton")));
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto reset = lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("resetButton"));
            return reset && !reset->enabled;
        },
        int(testsupport::wallBound(5000)), &report))
        << report.toStdString();

    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            return e2e::stackedAbove(session, QStringLiteral("Create New Playlist"), QStringLiteral("Alarm Clock"));
        },
        testsupport::wallBound(5000)))
        << e2e::stackedWindowTitles(session).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(e2e::waitForActiveWindow(session, QStringLiteral("Create New Playlist"), testsupport::wallBound(5000)))
        << "active: " << e2e::activeWindowTitle(session).toStdString();
    e2e::screenPicture(session, QStringLiteral("box-back-after-the-ring"));
    // The window manager names the box active as it gives it the focus; the keyboard's focus may
    // come a moment after the name on a loaded machine.
    const auto keyboardFocus = [&] {
        return e2e::outputOf(
            session, QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")});
    };
    e2e::waitUntil(
        [&] { return keyboardFocus() == QLatin1String("Create New Playlist"); }, testsupport::wallBound(5000));
    // Return, to whatever window has the keyboard.
    ASSERT_EQ(run(session, {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    EXPECT_TRUE(session.waitForReport([&](const QString& r) { return !r.isEmpty() && !boxWithText(r, offer); },
        testsupport::wallBound(5000), &report))
        << "Return did not answer the box; the keyboard's focus: " << keyboardFocus().toStdString() << "\n"
        << report.toStdString();
}
