// The audio player's commands in the real program under a window manager: the shared volume and
// mute keys on a sound server of the test's own, the play-order pop-up, the playlist pop-up and
// its actions pop-up, the icon's menu, and how each pop-up closes when another window takes the
// activation.

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "../engine/MixerTestSupport.h"
#include "DrawnText.h"
#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"
#include "library/DatabaseOperations.h"
#include "library/DbAccess.h"

namespace {

// The report's line of a control (or window, when `control` is the window's own name).
QStringList lineOf(const QString& report, const QString& window, const QString& control)
{
    const QString start = window + QLatin1Char('\t') + control + QLatin1Char('\t');
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        if (line.startsWith(start))
            return line.split(QLatin1Char('\t'));
    }
    return {};
}

QString textOf(const QString& report, const QString& window, const QString& control)
{
    const QStringList f = lineOf(report, window, control);
    return f.size() > 3 ? f.at(3) : QString();
}

bool shown(const QString& report, const QString& window)
{
    return lineOf(report, window, window).contains(QStringLiteral("visible=1"));
}

QRect twipsOf(const QStringList& fields)
{
    for (const QString& field : fields) {
        if (field.startsWith(QStringLiteral("twips="))) {
            const QStringList n = field.mid(6).split(QLatin1Char(','));
            if (n.size() == 4)
                return QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
        }
    }
    return {};
}

class AudioCommandsE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"xdotool", "pactl", "openbox", "sox", "sqlite3"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        }
        if (!m_server.start())
            GTEST_SKIP() << "no PulseAudio to start";
        m_pulse = std::make_unique<mixertest::ScopedEnv>("PULSE_SERVER", m_server.address().toUtf8());
        m_session = std::make_unique<e2e::X11Session>(e2e::X11Session::Tray::Later);
        if (!m_session->ok() || !m_session->startWindowManager())
            GTEST_SKIP() << "Xvfb or openbox is not available";
        slow = testsupport::wallBound(1);
    }
    void TearDown() override
    {
        m_session.reset();
        m_pulse.reset();
        m_server.stop();
    }

    int xdotool(const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(m_session->environment());
        p.start(QStringLiteral("xdotool"), args);
        return p.waitForFinished(10000) ? p.exitCode() : -1;
    }
    QByteArray pactl(const QStringList& args) const
    {
        QByteArray out;
        mixertest::pactl(m_server.address().toUtf8(), args, &out);
        return out;
    }
    void clickAt(QPoint twips, int button = 1) const
    {
        xdotool({QStringLiteral("mousemove"), QString::number(twips.x() / 15), QString::number(twips.y() / 15),
            QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("click"), QString::number(button)});
    }
    // The screen place of a control of a window, in twips (a child of a child adds its parent).
    QPoint centreOf(const QString& report, const QString& window, const QStringList& path) const
    {
        QPoint at = twipsOf(lineOf(report, window, window)).topLeft();
        QRect last;
        for (const QString& control : path) {
            last = twipsOf(lineOf(report, window, control));
            at += last.topLeft();
        }
        return at + QPoint(last.width() / 2, last.height() / 2);
    }
    // A point on a row of a pop-up's menu, `x` twips from its left edge.
    QPoint rowOf(const QString& report, const QString& window, int row, int x = 345) const
    {
        const QPoint topLeft = twipsOf(lineOf(report, window, window)).topLeft();
        return topLeft + QPoint(x, 45 + row * 225 + 112);
    }
    // Milliseconds until the report no longer shows `window`; -1 when it still does after 5 s.
    qint64 msUntilGone(const QString& window) const
    {
        QElapsedTimer t;
        t.start();
        // A look at a busy program takes a while itself; the window went after the last look that
        // still saw it, so the time is taken when the look that finds it gone was asked for.
        while (t.elapsed() < 5000 * slow) {
            const qint64 asked = t.elapsed();
            if (!shown(m_session->inspect(), window))
                return asked;
            QThread::msleep(10);
        }
        return -1;
    }
    bool waitFor(const std::function<bool(const QString&)>& done, QString* report, int ms = 10000) const
    {
        return m_session->waitForReport(done, int(ms * slow), report);
    }
    void activatePlayer() const
    {
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("Audio Player"), QStringLiteral("windowactivate"), QStringLiteral("--sync")});
    }

    testsupport::PrivateSoundServer m_server;
    std::unique_ptr<mixertest::ScopedEnv> m_pulse;
    std::unique_ptr<e2e::X11Session> m_session;
    qint64 slow = 1;
};

TEST_F(AudioCommandsE2E, TheSharedKeysStepTheVolumeAndMute)
{
    const QString file = m_session->root() + QStringLiteral("/Tone.wav");
    ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(30), file));
    ASSERT_TRUE(m_session->prepareNormalStart(false, 0));
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("50%")});
    pactl({QStringLiteral("set-sink-mute"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("0")});
    m_session->start({file});
    QString report;
    ASSERT_TRUE(waitFor(
        [](const QString& r) {
            return textOf(r, QStringLiteral("PlayAudio"), QStringLiteral("DescriptionLabel")) == QLatin1String("Tone");
        },
        &report))
        << report.toStdString();
    // The volume row follows the server.
    ASSERT_TRUE(waitFor(
        [](const QString& r) {
            return textOf(r, QStringLiteral("PlayAudio"), QStringLiteral("Volume")) == QLatin1String("50%");
        },
        &report))
        << report.toStdString();
    activatePlayer();

    struct Step {
        const char* key;
        const char* args;
        const char* expected;
    };
    const Step steps[] = {
        {"F6", "get-sink-volume", "49%"},
        {"F7", "get-sink-volume", "50%"},
        {"F8", "get-sink-mute", "Mute: yes"},
        {"F8", "get-sink-mute", "Mute: no"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        xdotool({QStringLiteral("key"), QLatin1String(s.key)});
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while (t.elapsed() < 5000 * slow) {
            out = pactl({QLatin1String(s.args), QStringLiteral("@DEFAULT_SINK@")});
            if (out.contains(s.expected))
                break;
            QThread::msleep(20);
        }
        EXPECT_TRUE(out.contains(s.expected)) << out.toStdString();
    }
}

TEST_F(AudioCommandsE2E, StartedStraightIntoThePlayerTheVolumeRowFollowsTheMasterFromTheStart)
{
    // The player opens in the start's own turn, before the start sets the mixer up: the row must
    // still show the master and then follow it.
    if (!m_session->startTray())
        GTEST_SKIP() << "trayer is not available";
    // A playlist of a real song to open on, not started.
    ASSERT_TRUE(m_session->prepareNormalStart(false, 1));
    const QString song = m_session->root() + QStringLiteral("/Tone.wav");
    ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(30), song));
    {
        DbAccess::Connection db(QStringLiteral("e2e-audio-straight"));
        ASSERT_TRUE(db.open(m_session->dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName));
        ASSERT_TRUE(db.execute(QStringLiteral("UPDATE PlaylistFiles SET PlaylistFile = ?"), {song}));
        db.close();
    }
    m_session->setSetting(QStringLiteral("AudioPlaylistSelected"), QStringLiteral("1"));
    m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("45%")});
    m_session->start({QStringLiteral("//audio")});
    QString report;
    for (const char* level : {"45%", "60%", "30%"}) {
        SCOPED_TRACE(level);
        pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QLatin1String(level)});
        EXPECT_TRUE(waitFor(
            [level](const QString& r) {
                return textOf(r, QStringLiteral("PlayAudio"), QStringLiteral("Volume")) == QLatin1String(level);
            },
            &report))
            << report.toStdString();
    }
}

TEST_F(AudioCommandsE2E, TheOrderAndPlaylistPopUpsChooseAndCloseWhenLeft)
{
    // Two playlists, "Rock" (1) the current one.
    const QString song = m_session->root() + QStringLiteral("/Song.wav");
    ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(30), song));
    ASSERT_TRUE(m_session->prepareNormalStart(false, 0));
    const QString dataFile = m_session->dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName;
    {
        DbAccess::Connection db(QStringLiteral("e2e-audio-commands"));
        ASSERT_TRUE(db.open(dataFile));
        for (const auto& [id, name] : {std::pair {1, "Rock"}, std::pair {2, "Jazz"}}) {
            ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistID, PlaylistName, PlaylistType, "
                                                  "PlaylistSequence) VALUES (?, ?, 'A', 1)"),
                {id, QLatin1String(name)}));
            ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, "
                                                  "PlaylistSelected, PlaylistFile) VALUES (?, 1, 0, ?)"),
                {id, song}));
        }
        ASSERT_TRUE(db.execute(QStringLiteral("DELETE FROM ControlRecord")));
        ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO ControlRecord (AudioPlaylistSelected) VALUES (1)")));
        db.close();
    }
    m_session->setSetting(QStringLiteral("AudioPlaylistSelected"), QStringLiteral("1"));
    m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
    m_session->start();
    QString report;
    ASSERT_TRUE(waitFor(
        [](const QString& r) {
            return textOf(r, QStringLiteral("PlayAudio"), QStringLiteral("PlaylistName")) == QLatin1String("Rock");
        },
        &report))
        << report.toStdString();
    activatePlayer();
    QThread::msleep(300);

    // The order pop-up under the selector, the current order highlighted; a choice is stored.
    clickAt(
        centreOf(report, QStringLiteral("PlayAudio"), {QStringLiteral("pOption"), QStringLiteral("pOptionButton")}));
    ASSERT_TRUE(waitFor([](const QString& r) { return shown(r, QStringLiteral("SequenceOptions")); }, &report))
        << report.toStdString();
    const QStringList orders = lineOf(report, QStringLiteral("SequenceOptions"), QStringLiteral("NewMenu1"));
    ASSERT_GT(orders.size(), 6);
    EXPECT_EQ(orders.at(3),
        QStringLiteral("Sequential order, single play\\nSequential order, continuous play\\nRandom order, continuous "
                       "play\\nSelected songs, continuous play"));
    EXPECT_EQ(orders.at(6), QStringLiteral("checked=1"));
    clickAt(rowOf(report, QStringLiteral("SequenceOptions"), 2));
    ASSERT_TRUE(waitFor(
        [](const QString& r) {
            return textOf(r, QStringLiteral("PlayAudio"), QStringLiteral("pOptionText"))
                == QLatin1String("Random order, continuous play");
        },
        &report))
        << report.toStdString();
    EXPECT_FALSE(shown(report, QStringLiteral("SequenceOptions")));
    QByteArray out;
    testsupport::runProgram(QStringLiteral("sqlite3"),
        {dataFile, QStringLiteral("SELECT PlaylistSequence FROM PlaylistHeader WHERE PlaylistID = 1;")}, &out);
    EXPECT_EQ(out.trimmed(), QByteArray("2"));

    // Alt+W: the playlists by name, the current one ticked, then the actions. The key is given
    // again should it reach the window before the window manager gave it the focus back.
    const auto openPlaylists = [this, &report] {
        for (int attempt = 0; attempt < 3; ++attempt) {
            activatePlayer();
            xdotool({QStringLiteral("key"), QStringLiteral("alt+w")});
            if (waitFor([](const QString& r) { return shown(r, QStringLiteral("Playlists")); }, &report, 3000))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(openPlaylists()) << report.toStdString();
    EXPECT_EQ(textOf(report, QStringLiteral("Playlists"), QStringLiteral("NewMenu1")),
        QStringLiteral("Jazz\\nRock [x]\\n-\\nAdd new playlist\\nUpdate current playlist\\nDelete current playlist"));

    // Another window activated: the playlist menu goes within its one-second period. The menu
    // takes the activation once the window manager has acted on its showing, which on a loaded
    // machine comes late: the player activated before that would hand it to the menu after.
    e2e::waitUntil(
        [this] { return !e2e::activeWindowTitle(*m_session).contains(QLatin1String("Audio Player")); }, 3000 * slow);
    activatePlayer();
    const qint64 playlistsGone = msUntilGone(QStringLiteral("Playlists"));
    EXPECT_GE(playlistsGone, 0);
    EXPECT_LE(playlistsGone, 1000 + 500 * slow);

    // A right click on Jazz opens the actions; back into the playlist menu closes only them. The
    // click is given again should it come before a busy window manager showed the menu.
    const auto openActions = [&] {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!shown(m_session->inspect(), QStringLiteral("Playlists")) && !openPlaylists())
                return false;
            report = m_session->inspect();
            clickAt(rowOf(report, QStringLiteral("Playlists"), 0), 3);
            if (waitFor([](const QString& r) { return shown(r, QStringLiteral("PlaylistsPopup")); }, &report, 3000))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(openActions()) << report.toStdString();
    EXPECT_EQ(textOf(report, QStringLiteral("PlaylistsPopup"), QStringLiteral("NewMenu1")),
        QStringLiteral("Add new playlist\\nUpdate ''Jazz'' playlist\\nDelete  ''Jazz'' playlist"));
    // The actions pop-up opened at the pointer and covers the menu right of it: the click goes
    // to the separator's left end.
    clickAt(rowOf(report, QStringLiteral("Playlists"), 2, 120));
    const qint64 actionsGone = msUntilGone(QStringLiteral("PlaylistsPopup"));
    EXPECT_GE(actionsGone, 0);
    EXPECT_LE(actionsGone, 200 + 300 * slow);
    EXPECT_TRUE(shown(m_session->inspect(), QStringLiteral("Playlists")));

    // Again, and this time another window: both go, the actions within 0.2 s.
    ASSERT_TRUE(openActions()) << report.toStdString();
    activatePlayer();
    const qint64 bothGone = msUntilGone(QStringLiteral("PlaylistsPopup"));
    EXPECT_GE(bothGone, 0);
    EXPECT_LE(bothGone, 200 + 300 * slow);
    EXPECT_GE(msUntilGone(QStringLiteral("Playlists")), 0);

    // The icon's menu goes within 0.2 s of a click elsewhere.
    report = m_session->inspect();
    clickAt(centreOf(report, QStringLiteral("PlayAudio"), {QStringLiteral("IconImage")}));
    ASSERT_TRUE(waitFor([](const QString& r) { return shown(r, QStringLiteral("MenuPopup")); }, &report))
        << report.toStdString();
    EXPECT_EQ(
        textOf(report, QStringLiteral("MenuPopup"), QStringLiteral("NewMenu1")), QStringLiteral("Minimize\\nClose"));
    activatePlayer();
    const qint64 iconGone = msUntilGone(QStringLiteral("MenuPopup"));
    EXPECT_GE(iconGone, 0);
    EXPECT_LE(iconGone, 200 + 300 * slow);

    // A left click on Jazz: stored, recorded, and the player shows it.
    activatePlayer();
    report = m_session->inspect();
    clickAt(centreOf(report, QStringLiteral("PlayAudio"), {QStringLiteral("switchButton")}));
    ASSERT_TRUE(waitFor([](const QString& r) { return shown(r, QStringLiteral("Playlists")); }, &report))
        << report.toStdString();
    clickAt(rowOf(report, QStringLiteral("Playlists"), 0));
    ASSERT_TRUE(waitFor(
        [](const QString& r) {
            return textOf(r, QStringLiteral("PlayAudio"), QStringLiteral("PlaylistName")) == QLatin1String("Jazz");
        },
        &report))
        << report.toStdString();
    EXPECT_EQ(m_session->setting(QStringLiteral("AudioPlaylistSelected")), QStringLiteral("2"));
    out.clear();
    testsupport::runProgram(QStringLiteral("sqlite3"),
        {dataFile, QStringLiteral("SELECT AudioPlaylistSelected FROM ControlRecord;")}, &out);
    EXPECT_EQ(out.trimmed(), QByteArray("2"));
}

// Keys in the playlist layout. Space ticks or unticks the grid's current row as a click on its
// tick does: the tick is stored, and "Select All" and "Deselect All" follow it, each available
// while it has rows to change. Tab reaches the play-order selector, which shows the focus.
TEST_F(AudioCommandsE2E, SpaceTicksTheCurrentRowAndTheSelectButtonsFollowAndTabShowsTheSelector)
{
    QStringList files;
    for (const char* title : {"Alpha", "Bravo", "Charlie"}) {
        files << m_session->root() + QLatin1Char('/') + QLatin1String(title) + QStringLiteral(".wav");
        ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(30), files.last()));
    }
    ASSERT_TRUE(e2e::writeAudioPlaylist(*m_session, files));
    m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
    m_session->start();
    QString report;
    ASSERT_TRUE(waitFor(
        [](const QString& r) {
            return textOf(r, QStringLiteral("PlayAudio"), QStringLiteral("DescriptionLabel")) == QLatin1String("Alpha");
        },
        &report))
        << report.toStdString();
    const auto enabled = [](const QString& r, const char* button) {
        return lineOf(r, QStringLiteral("PlayAudio"), QLatin1String(button)).contains(QStringLiteral("enabled=1"));
    };
    const auto ticks = [this] {
        QByteArray out;
        testsupport::runProgram(QStringLiteral("sqlite3"),
            {m_session->dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName,
                QStringLiteral("SELECT group_concat(PlaylistSelected <> 0, '') FROM (SELECT PlaylistSelected FROM "
                               "PlaylistFiles WHERE PlaylistID = 1 ORDER BY PlaylistRow);")},
            &out);
        return out.trimmed();
    };
    ASSERT_TRUE(enabled(report, "selectButton"));
    ASSERT_FALSE(enabled(report, "deselectButton"));
    const auto space = [this] {
        activatePlayer();
        xdotool({QStringLiteral("key"), QStringLiteral("space")});
    };

    // No row ticked: Space ticks the playing row, and "Deselect All" has a tick to take away.
    space();
    EXPECT_TRUE(waitFor([&](const QString& r) { return enabled(r, "deselectButton"); }, &report, 3000))
        << report.toStdString();
    EXPECT_EQ(ticks(), QByteArray("100"));

    // Every row ticked: Space unticks the playing row, and "Select All" has a row to tick.
    activatePlayer();
    clickAt(centreOf(m_session->inspect(), QStringLiteral("PlayAudio"), {QStringLiteral("selectButton")}));
    ASSERT_TRUE(waitFor([&](const QString& r) { return !enabled(r, "selectButton"); }, &report, 3000))
        << report.toStdString();
    ASSERT_EQ(ticks(), QByteArray("111"));
    space();
    EXPECT_TRUE(waitFor([&](const QString& r) { return enabled(r, "selectButton"); }, &report, 3000))
        << report.toStdString();
    EXPECT_EQ(ticks(), QByteArray("011"));
    EXPECT_TRUE(enabled(report, "deselectButton"));

    // Tab on to the play-order selector: its back takes the focus's darker shade, and the order's
    // name stays readable on it.
    report = m_session->inspect();
    const QPoint origin = twipsOf(lineOf(report, QStringLiteral("PlayAudio"), QStringLiteral("PlayAudio"))).topLeft()
        + twipsOf(lineOf(report, QStringLiteral("PlayAudio"), QStringLiteral("pOption"))).topLeft();
    const QRect name = twipsOf(lineOf(report, QStringLiteral("PlayAudio"), QStringLiteral("pOptionText")));
    const QRect room((origin + name.topLeft()) / 15, name.size() / 15);
    const QPoint back = room.topLeft() + QPoint(1, 1);
    const QRgb unfocused = e2e::screenPicture(*m_session, QStringLiteral("selector")).pixel(back);
    activatePlayer();
    QImage screen;
    bool focused = false;
    for (int i = 0; i < 30 && !focused; ++i) {
        xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
        QThread::msleep(150);
        screen = e2e::screenPicture(*m_session, QStringLiteral("selector"));
        focused = qGray(screen.pixel(back)) < qGray(unfocused);
    }
    ASSERT_TRUE(focused) << "the selector never showed the focus";
    const e2e::Reading reading = e2e::readContrast(screen, room.adjusted(0, 1, 0, -1));
    EXPECT_TRUE(reading.inkFound);
    EXPECT_GE(reading.ratio, 3.0) << "text " << QColor(reading.ink).name().toStdString() << " on "
                                  << QColor(reading.background).name().toStdString();
}

// On a playlist without rows no file is loaded: the tag button stays disabled, and Ctrl+T and
// Alt+T open no tag editor.
TEST_F(AudioCommandsE2E, OnAnEmptyPlaylistTheTagKeysOpenNothing)
{
    ASSERT_TRUE(e2e::writeAudioPlaylist(*m_session, {}));
    m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
    m_session->start();
    QString report;
    // The player offers to make a playlist; No leaves it open on the empty one.
    ASSERT_TRUE(waitFor(
        [](const QString& r) {
            return textOf(r, QStringLiteral("MessageBox"), QStringLiteral("MsgText"))
                .startsWith(QLatin1String("You do not have any playlists defined."));
        },
        &report))
        << report.toStdString();
    ASSERT_TRUE(e2e::clickMessageBoxButton(*m_session, report, QStringLiteral("MsgButton1")));
    ASSERT_TRUE(waitFor([](const QString& r) { return shown(r, QStringLiteral("PlayAudio")); }, &report))
        << report.toStdString();
    EXPECT_TRUE(lineOf(report, QStringLiteral("PlayAudio"), QStringLiteral("modifyButton"))
                    .contains(QStringLiteral("enabled=0")))
        << report.toStdString();
    for (const char* key : {"ctrl+t", "alt+t"}) {
        SCOPED_TRACE(key);
        activatePlayer();
        xdotool({QStringLiteral("key"), QLatin1String(key)});
        EXPECT_FALSE(waitFor([](const QString& r) { return shown(r, QStringLiteral("ChangeMP3")); }, &report, 2000))
            << "the tag editor opened with no file";
        if (shown(report, QStringLiteral("ChangeMP3")))
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    }
}

// Select All and then Deselect All on a playlist of 32,767 rows while its first song plays: every
// tick is in the data file once each button has gone off, the window answers its report within a
// second all the while, and the end of the song is followed by the next.
TEST_F(AudioCommandsE2E, SelectAllOnAFullPlaylistStoresEveryTickWhileTheWindowAnswersAndTheSongsGoOn)
{
    constexpr int kRows = 32767;
    constexpr int kFirstSeconds = 10;
    const QString first = m_session->root() + QStringLiteral("/First.wav");
    const QString second = m_session->root() + QStringLiteral("/Second.wav");
    ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(kFirstSeconds), first));
    ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(30), second));
    ASSERT_TRUE(e2e::writeAudioPlaylist(*m_session, {first, second}));
    ASSERT_TRUE(e2e::addPlaylistRows(*m_session, 3, kRows, QStringLiteral("'/nowhere/' || i || ' - A title.mp3'")));
    m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
    m_session->start();
    const auto playing = [](const QString& r, const char* title) {
        return textOf(r, QStringLiteral("PlayAudio"), QStringLiteral("DescriptionLabel")) == QLatin1String(title);
    };
    const auto enabled = [](const QString& r, const char* button) {
        return lineOf(r, QStringLiteral("PlayAudio"), QLatin1String(button)).contains(QStringLiteral("enabled=1"));
    };
    QString report;
    ASSERT_TRUE(waitFor([&](const QString& r) { return playing(r, "First") && enabled(r, "selectButton"); }, &report))
        << report.toStdString();
    QElapsedTimer firstPlays;
    firstPlays.start();
    const auto storedTicks = [this] {
        QByteArray out;
        testsupport::runProgram(QStringLiteral("sqlite3"),
            {m_session->dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName,
                QStringLiteral("SELECT count(*) FROM PlaylistFiles WHERE PlaylistID = 1 AND PlaylistSelected <> 0;")},
            &out);
        return out.trimmed().toInt();
    };
    ASSERT_EQ(storedTicks(), 0);

    // Every look at the window from the click on, with the slowest answer.
    const qint64 answerBound = testsupport::slowed(1000);
    qint64 slowest = 0;
    const auto look = [&] {
        QElapsedTimer asked;
        asked.start();
        report = m_session->inspect(int(answerBound * 10));
        slowest = std::max(slowest, asked.elapsed());
        return report;
    };
    const auto lookUntil = [&](const std::function<bool(const QString&)>& done, qint64 ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (done(look()))
                return true;
        }
        return false;
    };

    // The tick column of grid rows 3 to 7 (below the playing rows, whose highlight moves) as the
    // X server shows it.
    const QPoint grid = twipsOf(lineOf(report, QStringLiteral("PlayAudio"), QStringLiteral("PlayAudio"))).topLeft()
        + twipsOf(lineOf(report, QStringLiteral("PlayAudio"), QStringLiteral("PlayList"))).topLeft();
    constexpr int kFirstSlotTop = 255;
    constexpr int kRowPitch = 210;
    constexpr int kMarkWidth = 165;
    const QRect tickColumn(
        (grid + QPoint(0, kFirstSlotTop + 2 * kRowPitch)) / 15, QSize(kMarkWidth, 5 * kRowPitch) / 15);
    const auto shownTicks = [&] { return e2e::screenPicture(*m_session, QStringLiteral("ticks")).copy(tickColumn); };
    const QImage unticked = shownTicks();
    ASSERT_FALSE(unticked.isNull());

    struct Click {
        const char* button;
        int ticks;
    };
    for (const Click& click : {Click {"selectButton", kRows}, Click {"deselectButton", 0}}) {
        SCOPED_TRACE(click.button);
        EXPECT_TRUE(playing(report, "First")) << "the song ended before the click";
        activatePlayer();
        clickAt(centreOf(m_session->inspect(), QStringLiteral("PlayAudio"), {QLatin1String(click.button)}));
        EXPECT_TRUE(
            lookUntil([&](const QString& r) { return !r.isEmpty() && !enabled(r, click.button); }, 10000 * slow))
            << report.toStdString();
        EXPECT_EQ(storedTicks(), click.ticks);
        EXPECT_LE(slowest, answerBound);
        // The rows' marks on the screen: all there after Select All, all gone after Deselect All.
        EXPECT_TRUE(e2e::waitUntil([&] { return (shownTicks() == unticked) == (click.ticks == 0); }, 3000 * slow));
    }

    // The first song's end, and the second playing after it.
    EXPECT_TRUE(lookUntil([&](const QString& r) { return playing(r, "Second"); },
        std::max<qint64>(kFirstSeconds * 1000 - firstPlays.elapsed(), 0) + 5000 * slow))
        << report.toStdString();
    EXPECT_LE(slowest, answerBound);
    std::printf("[ %d rows ] the slowest answer of the window: %lld ms\n", kRows, static_cast<long long>(slowest));
}

} // namespace
