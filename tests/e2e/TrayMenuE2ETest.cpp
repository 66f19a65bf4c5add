// The tray menu and the icon's double click of the real program under a tray host, driven with
// the pointer on the icon, read back from the window report.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "BusyCore.h"
#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "MediaFixtures.h"
#include "StartedProgram.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

int xdotool(const e2e::X11Session& session, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) ? p.exitCode() : -1;
}

struct MenuEntry {
    QString name;
    QString caption;
    bool enabled = false;
    QString checked; // "0", "1", or "-" for an entry that cannot be checked
};

// The entries the report lists for the shown menu `window`, in their order; none while it is
// not shown.
QList<MenuEntry> entriesOf(const QString& report, const QString& window)
{
    QList<MenuEntry> entries;
    const QRegularExpression row(
        QStringLiteral("^%1\\t([^\\t]*)\\tQAction\\t([^\\t]*)\\tvisible=1\\tenabled=(\\d)\\tchecked=([-01])\\t")
            .arg(QRegularExpression::escape(window)),
        QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(report); it.hasNext();) {
        const auto m = it.next();
        entries.append({m.captured(1), m.captured(2), m.captured(3) == QLatin1String("1"), m.captured(4)});
    }
    return entries;
}

QList<MenuEntry> waitForMenu(const e2e::X11Session& session, const QString& window)
{
    QList<MenuEntry> entries;
    session.waitForReport(
        [&](const QString& r) {
            entries = entriesOf(r, window);
            return !entries.isEmpty();
        },
        testsupport::wallBound(10000));
    return entries;
}

QStringList captions(const QList<MenuEntry>& entries)
{
    QStringList list;
    for (const MenuEntry& e : entries)
        list << e.caption;
    return list;
}

// Runs SQL on the session's data file; the output of the last statement. It waits while the
// program holds the file locked (a write under way on a loaded machine), as the program does.
QByteArray sql(const e2e::X11Session& session, const QString& statements)
{
    QByteArray out;
    EXPECT_EQ(testsupport::runProgram(QStringLiteral("sqlite3"),
                  {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"),
                      session.dataDir() + QStringLiteral("/Haldenvault.HVD"), statements},
                  &out),
        0);
    return out;
}

// Gives the playlists made by the session the identifiers `ids`, in their order.
QString renumber(const QList<qint64>& ids)
{
    QString statements;
    for (int i = 0; i < ids.size(); ++i) {
        statements += QStringLiteral("UPDATE PlaylistHeader SET PlaylistID = %1 WHERE PlaylistID = %2;"
                                     "UPDATE PlaylistFiles SET PlaylistID = %1 WHERE PlaylistID = %2;")
                          .arg(ids[i])
                          .arg(i + 1);
    }
    return statements;
}

class TrayMenu : public ::testing::Test {
protected:
    // Skips (no display) or fails fatally without a running program: callers return then.
    void start(int playlists, const QString& statements = QString(), const QStringList& wrapper = {})
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not available";
        if (!m_session.ok())
            GTEST_SKIP() << "Xvfb or trayer is not available";
        m_session.setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
        m_session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
        m_session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        ASSERT_TRUE(m_session.createDatabase(playlists));
        if (!statements.isEmpty())
            sql(m_session, statements);
        m_program = m_session.start({}, wrapper);
        ASSERT_TRUE(m_session.waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(15000)));
        m_icon = e2e::waitForDockedIcon(m_session);
        ASSERT_TRUE(m_icon.isValid());
    }
    // Clicks the icon where it is now: the host can lay its icons out anew while the program runs.
    void clickIcon(const QStringList& click)
    {
        m_icon = e2e::waitForDockedIcon(m_session);
        ASSERT_TRUE(m_icon.isValid());
        const QPoint at = m_icon.center();
        ASSERT_EQ(xdotool(m_session,
                      QStringList {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                          QStringLiteral("click")}
                          + click),
            0);
    }
    // Moves down the shown menu `downs` entries (separators are skipped) and opens that sub-menu.
    void openSubMenu(int downs)
    {
        QStringList keys {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")};
        for (int i = 0; i < downs; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Right");
        ASSERT_EQ(xdotool(m_session, keys), 0);
    }

    // Opens the tray menu, the audio playlist sub-menu, and chooses its entry `index` (from 0).
    void chooseAudioEntry(int index)
    {
        clickIcon({QStringLiteral("3")});
        ASSERT_FALSE(waitForMenu(m_session, QStringLiteral("MenuTray")).isEmpty());
        openSubMenu(1);
        ASSERT_FALSE(waitForMenu(m_session, QStringLiteral("mnuAudioMain")).isEmpty());
        QStringList keys {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")};
        for (int i = 0; i < index; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        ASSERT_EQ(xdotool(m_session, keys), 0);
    }

    // Starts the program with one playlist, numbered 40000 and current, of a real song (so that
    // the audio player plays it), behind `wrapper` when given.
    void startWithPlayablePlaylist(const QStringList& wrapper = {})
    {
        if (!testsupport::MediaFixtures::toolsPresent())
            GTEST_SKIP() << "sox is not installed";
        const QString song = m_session.root() + QStringLiteral("/Song.wav");
        ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(30), song));
        start(1,
            renumber({40000}) + QStringLiteral("INSERT INTO ControlRecord (AudioPlaylistSelected) VALUES (40000);")
                + QStringLiteral("UPDATE PlaylistFiles SET PlaylistFile = '%1';").arg(song),
            wrapper);
    }
    // Opens the audio player from the tray, waits until it plays, and closes it with Esc.
    void openAndClosePlayer()
    {
        chooseAudioEntry(0);
        if (HasFatalFailure())
            return;
        QString report;
        ASSERT_TRUE(m_session.waitForReport(
            [](const QString& r) {
                return r.contains(QStringLiteral("PlayAudio\tDescriptionLabel\tElidedLabel\tSong\tvisible=1"));
            },
            testsupport::wallBound(10000), &report))
            << report.toStdString();
        EXPECT_FALSE(e2e::invalidFileBoxShown(report));
        ASSERT_TRUE(e2e::pressKeyInWindowUntil(
            m_session, QStringLiteral("Audio Player"), QStringLiteral("Escape"),
            [](const QString& r) {
                return !r.isEmpty()
                    && !r.contains(QStringLiteral("PlayAudio\tPlayAudio\tPlayAudio\t Audio Player\tvisible=1"));
            },
            3, int(testsupport::wallBound(5000)), &report))
            << report.toStdString() << " state=" << int(m_program->state());
    }
    e2e::X11Session m_session;
    QProcess* m_program = nullptr;
    QRect m_icon;
};

TEST_F(TrayMenu, ARightClickShowsTheWholeMenuAndItsOptionsSubMenu)
{
    start(2);
    if (IsSkipped() || HasFatalFailure())
        return;
    clickIcon({QStringLiteral("3")});
    const QList<MenuEntry> top = waitForMenu(m_session, QStringLiteral("MenuTray"));
    EXPECT_EQ(captions(top),
        QStringList({QStringLiteral("Audio Playlist"), QStringLiteral("Search Computer for a Music File"),
            QStringLiteral("-"), QStringLiteral("Music CD Player"), QStringLiteral("-"), QStringLiteral("Sleep Timer"),
            QStringLiteral("Alarm Clock"), QStringLiteral("-"), QStringLiteral("Orvalen Options"),
            QStringLiteral("Audio Mixer Settings"), QStringLiteral("Multimedia Properties"), QStringLiteral("-"),
            QStringLiteral("Orvalen Help"), QStringLiteral("Check for New Version"), QStringLiteral("About Orvalen"),
            QStringLiteral("Exit")}));

    // "Orvalen Options" is the sixth entry that can be chosen.
    openSubMenu(6);
    const QList<MenuEntry> options = waitForMenu(m_session, QStringLiteral("mnuOptions"));
    ASSERT_EQ(options.size(), 17);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(options[i].name.toStdString());
        EXPECT_NE(options[i].checked, QStringLiteral("-"));
        EXPECT_TRUE(options[i].caption.endsWith(QLatin1Char('?')));
    }
    EXPECT_EQ(options[12].caption, QStringLiteral("-"));
    EXPECT_EQ(captions(options.mid(13)),
        QStringList({QStringLiteral("Define All Options"), QStringLiteral("Change Hotkeys"),
            QStringLiteral("Change File Types"), QStringLiteral("Change Appearance Settings")}));
    for (const MenuEntry& opener : options.mid(13))
        EXPECT_EQ(opener.checked, QStringLiteral("-"));
    ASSERT_EQ(xdotool(m_session, {QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("Escape")}), 0);
}

TEST_F(TrayMenu, WithoutPlaylistsOnlyAddNewPlaylistIsOfferedAndADoubleClickAsksToMakeOne)
{
    start(0);
    if (IsSkipped() || HasFatalFailure())
        return;
    clickIcon({QStringLiteral("3")});
    ASSERT_FALSE(waitForMenu(m_session, QStringLiteral("MenuTray")).isEmpty());
    openSubMenu(1);
    const QList<MenuEntry> audio = waitForMenu(m_session, QStringLiteral("mnuAudioMain"));
    ASSERT_EQ(audio.size(), 5);
    for (const MenuEntry& e : audio) {
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_EQ(e.enabled, e.name == QLatin1String("mnuAddPlaylist"));
    }
    ASSERT_EQ(xdotool(m_session, {QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(
        m_session.waitForReport([](const QString& r) { return entriesOf(r, QStringLiteral("MenuTray")).isEmpty(); },
            testsupport::wallBound(5000)));

    // A double click with no player: the question, under its title.
    clickIcon({QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
        QStringLiteral("1")});
    QString report;
    ASSERT_TRUE(m_session.waitForReport(
        [](const QString& r) {
            return r.contains(QStringLiteral("\tMsgText\tQLabel\tYou do not have any playlists defined.\\nDo you wish "
                                             "to create one now?\tvisible=1"));
        },
        testsupport::wallBound(10000), &report));
    EXPECT_TRUE(report.contains(QStringLiteral("\tTopCaption\tQLabel\tCreate New Playlist\t")));

    // No: the box goes and nothing else opens.
    ASSERT_EQ(xdotool(m_session, {QStringLiteral("key"), QStringLiteral("alt+n")}), 0);
    ASSERT_TRUE(
        m_session.waitForReport([](const QString& r) { return !r.contains(QStringLiteral("\tMsgText\tQLabel\t")); },
            testsupport::wallBound(10000), &report));
    QThread::msleep(500);
    report = m_session.inspect();
    const QStringList windows = report.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^\\S+\\t")));
    // Only the icon and its embedded window remain.
    for (const QString& line : windows) {
        EXPECT_TRUE(
            line.startsWith(QLatin1String("TrayIcon\t")) || line.startsWith(QLatin1String("QSystemTrayIconSys\t")))
            << line.toStdString();
    }
    EXPECT_EQ(m_program->state(), QProcess::Running);
    EXPECT_TRUE(m_session.setting(QStringLiteral("AudioPlaylistSelected")).isEmpty());
}

TEST_F(TrayMenu, StartOpenPlaylistReplacesASelectionThatIsGoneByTheLowestPlaylist)
{
    start(2, renumber({9, 5}) + QStringLiteral("INSERT INTO ControlRecord (AudioPlaylistSelected) VALUES (12);"));
    if (IsSkipped() || HasFatalFailure())
        return;
    chooseAudioEntry(0);
    EXPECT_TRUE(m_session.waitForReport(
        [this](const QString&) {
            return m_session.setting(QStringLiteral("AudioPlaylistSelected")) == QLatin1String("5");
        },
        testsupport::wallBound(10000)));
    EXPECT_EQ(sql(m_session, QStringLiteral("SELECT AudioPlaylistSelected FROM ControlRecord;")), QByteArray("5\n"));
    EXPECT_EQ(m_program->state(), QProcess::Running);
}

TEST_F(TrayMenu, APlaylistBeyondSixteenBitsOpensAndIsDeleted)
{
    startWithPlayablePlaylist();
    if (IsSkipped() || HasFatalFailure())
        return;
    // The player is closed (Esc), so that nothing of it lies in the pointer's way to the icon.
    openAndClosePlayer();
    if (HasFatalFailure())
        return;
    // The entry that deletes the current playlist, then Yes to its question.
    chooseAudioEntry(3);
    ASSERT_TRUE(m_session.waitForReport(
        [](const QString& r) {
            return r.contains(QStringLiteral("\tMsgText\tQLabel\tAre you sure you wish to delete the\\n'Playlist 0001' "
                                             "playlist?\tvisible=1"));
        },
        testsupport::wallBound(10000)));
    ASSERT_EQ(xdotool(m_session, {QStringLiteral("key"), QStringLiteral("alt+y")}), 0);
    EXPECT_TRUE(m_session.waitForReport(
        [this](const QString&) {
            return sql(m_session,
                       QStringLiteral("SELECT (SELECT COUNT(*) FROM PlaylistHeader) + (SELECT COUNT(*) FROM "
                                      "PlaylistFiles);"))
                == QByteArray("0\n");
        },
        testsupport::wallBound(10000)));
    EXPECT_EQ(m_session.setting(QStringLiteral("AudioPlaylistSelected")), QStringLiteral("0"));
}

// The player opened from the tray and closed with Esc, again and again, with the program on a
// busy core: the program runs on after every close, its icon in the tray. On a busy core the Esc
// can come while the player's first activation is still being delivered; handled inside it, it
// once deleted the window under that delivery, and the program died without a word.
TEST_F(TrayMenu, ThePlayerOpenedAndClosedWithEscapeTwentyTimesOnABusyCoreLeavesTheProgramRunning)
{
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "no core could be kept busy";
    startWithPlayablePlaylist(core.wrapper());
    if (IsSkipped() || HasFatalFailure())
        return;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        openAndClosePlayer();
        if (HasFatalFailure())
            return;
    }
    // A fault in the player's going shows a moment after its close.
    EXPECT_FALSE(m_program->waitForFinished(int(testsupport::wallBound(2000))))
        << "exit status " << int(m_program->exitStatus()) << ", code " << m_program->exitCode();
    EXPECT_TRUE(m_session.waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(10000)));
}

TEST_F(TrayMenu, ASecondStartHandsItsArgumentOverAtOnce)
{
    start(1);
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString sine = m_session.root() + QStringLiteral("/sine.wav");
    ASSERT_EQ(testsupport::runProgram(QStringLiteral("sox"),
                  {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), sine, QStringLiteral("synth"),
                      QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")}),
        0);
    struct Case {
        const char* name;
        QString argument;
    };
    for (const Case& c : {Case {"a file in quotes", QLatin1Char('"') + sine + QLatin1Char('"')},
             Case {"//Audio, no switch", QStringLiteral("//Audio")}}) {
        SCOPED_TRACE(c.name);
        QProcess* second = m_session.start({c.argument});
        ASSERT_TRUE(second->waitForFinished(testsupport::wallBound(10000)));
        EXPECT_EQ(second->exitCode(), 0);
        // The running copy has taken it from the settings once the second copy's answer came.
        QElapsedTimer clock;
        clock.start();
        while (!m_session.setting(QStringLiteral("CommandLine1")).isEmpty() && clock.elapsed() < 5000)
            QThread::msleep(10);
        EXPECT_EQ(m_session.setting(QStringLiteral("CommandLine1")), QString());
        EXPECT_LE(clock.elapsed(), testsupport::wallBound(200));
        QThread::msleep(500);
        const QString report = m_session.inspect();
        EXPECT_FALSE(report.contains(QStringLiteral("\tMsgText\t"))) << report.toStdString();
        EXPECT_EQ(m_program->state(), QProcess::Running);
    }
}

// The volume control the mixer entry starts is the user's program: it has none of the program's
// end signals blocked and nothing ignored, and SIGTERM ends it (a log-out's, a closed terminal's).
// The stand-in's mask is read from the kernel, not from the stand-in.
TEST_F(TrayMenu, TheMixerEntryStartsAVolumeControlThatSigtermEnds)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString pidFile = bin.filePath(QStringLiteral("volume-control.pid"));
    ASSERT_TRUE(QFile::copy(testsupport::standIn(), bin.filePath(QStringLiteral("pavucontrol"))));
    start(0, QString(),
        {QStringLiteral("env"), QStringLiteral("PATH=") + bin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH"),
            QLatin1String(testsupport::kStandInPidFile) + QLatin1Char('=') + pidFile});
    if (IsSkipped() || HasFatalFailure())
        return;
    clickIcon({QStringLiteral("3")});
    ASSERT_TRUE(e2e::clickMenuEntry(m_session, QStringLiteral("MenuTray"), QStringLiteral("mnuMixer")));
    const pid_t pid = testsupport::waitForStandIn(pidFile, int(testsupport::wallBound(20000)));
    ASSERT_GT(pid, 0) << m_session.inspect().toStdString();
    testsupport::expectDefaultSignalsAndEndBySigterm(pid, int(testsupport::wallBound(10000)));
}

} // namespace
