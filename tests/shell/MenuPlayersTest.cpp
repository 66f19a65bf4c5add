// The tray menu's player, playlist and CD entries and the command line, with stand-in player
// windows, on the real mixer (the test command's sound server) and the real CD layer.

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "CdImageFixture.h"
#include "MenuFixture.h"
#include "MessageBoxAnswer.h"
#include "engine/MixerModule.h"
#include "engine/modCDAudio.h"
#include "services/CdDrives.h"
#include "services/Settings.h"
#include "uiservices/MessageBox.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace {

using menutest::EnvValue;

const QByteArray kNoServer("unix:/nonexistent/native");

// Gives the value for PULSE_SERVER while a case runs. With sound it is whatever the variable holds
// at the moment of the call, so setting it changes nothing; without sound it is a socket path that
// does not exist.
std::optional<QByteArray> server(bool sound)
{
    return sound ? std::optional<QByteArray>(qgetenv("PULSE_SERVER")) : kNoServer;
}

// The main form with a music folder, an audio CD image as the one drive, and the tray entries
// that open the sleep timer and the alarm clock recording their clicks.
class PlayersFixture : public menutest::MenuFixture {
protected:
    // The base class goes first because the entries and hooks used below belong to it. GTEST_SKIP
    // and ASSERT both return from here at once; googletest then leaves the test body out but still
    // runs TearDown.
    void SetUp() override
    {
        MenuFixture::SetUp();
        if (MixerModule::GetSoundDevices() == 0)
            GTEST_SKIP() << "no sound server";
        audioCd = images.makeAudio(QStringLiteral("disc"));
        if (audioCd.isEmpty())
            GTEST_SKIP() << "the CD image could not be made";
        for (const char* name :
            {"sine.wav", "a\"b.wav", "x~1.mp3", "notes.txt", "line\nbreak.wav", "ends in a quote.wav\""}) {
            QFile f(music.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        QObject::connect(entry("mnuSleepOpen"), &QAction::triggered, [this] { log << QStringLiteral("sleep timer"); });
        QObject::connect(entry("mnuAlarmOpen"), &QAction::triggered, [this] { log << QStringLiteral("alarm clock"); });
        PlayerServices& p = Menu::players();
        p.audio.setLargeSize = [this](int size) { log << QStringLiteral("large size %1").arg(size); };
        p.audio.setSmall = [this](bool, bool single) { log << QStringLiteral("small, single %1").arg(single); };
        // Answers at once: the callback runs before loadAudio returns, and both carry the same
        // fileOpens. A test can thus look at the outcome right after the menu call, without
        // running the event loop.
        p.audio.loadAudio = [this](const std::function<void(bool)>& whenLoaded) {
            if (whenLoaded)
                whenLoaded(fileOpens);
            return fileOpens;
        };
        p.audio.stopPlaying = [this] { log << QStringLiteral("audio stopped"); };
        Menu::services().setSelectedAudioPlaylist = [this](qint64 id) { log << QStringLiteral("stored %1").arg(id); };
        audioLoaded = false;
        cdLoaded = false;
    }
    // The command line, the exit flag and the chosen drive are static and would reach the next
    // test. The CD devices are closed here, while the disc images still exist: members such as
    // `images` are destroyed only after TearDown.
    void TearDown() override
    {
        CommonRoutines::ExitInProgress = false;
        CommonRoutines::CommandLine.clear();
        CommonRoutines::DriveItem = {};
        modCDAudio::MciCloseAll();
        MenuFixture::TearDown();
    }
    QString path(const char* name) const { return music.filePath(QString::fromUtf8(name)); }
    // A drive dialog that records where it was placed and chooses `chosen` unless cancelled.
    void fakeDriveDialog(const QString& chosen)
    {
        Menu::players().open.chooseCdDrive = [this, chosen](const OpenerServices::Placement& place) {
            dialogPlaces << place(QSize(3000, 2000));
            modCDAudio::DriveSelectCancelled = cancelDialog;
            if (!cancelDialog)
                CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(chosen);
        };
    }

    QTemporaryDir music;
    testsupport::CdImageFixture images;
    QString audioCd;
    bool fileOpens = true;
    QList<QPoint> dialogPlaces;
    bool cancelDialog = false;
};

// Each row puts one argument into CommandLine, calls TestCommandLine once and compares what it
// leaves behind. A switch or a drive is dealt with during the call; a file is only checked and
// left pending, with ProcessTimer started.
TEST_F(PlayersFixture, TheCommandLineIsSortedIntoSwitchesDrivesAndFiles)
{
    testsupport::ScopedCdDevices drives({audioCd});
    struct Case {
        const char* name;
        QString argument;
        bool exiting;
        bool sound;
        bool playlists; // mnuAudio enabled, playlists 3 and 4
        // expected
        bool handled;
        QString commandLine; // left pending
        QString fileName;
        // True just for the rows whose file is accepted: the path stays in CommandLine and the
        // running timer marks it as waiting.
        bool processTimer;
        // True only for the drive given as a path. The //cd switch loads the CD player as well,
        // yet leaves this timer stopped.
        bool timer4;
        QStringList log;
        bool audioShown;
    };
    const QString sine = path("sine.wav");
    const QStringList none;
    // A refusal shows in two ways. //Audio differs from the switch only in its capital letter, so
    // it counts as a file, is not found and the pending line is emptied. While exiting, the result
    // is false too, but //sleep stays in CommandLine.
    const Case cases[] = {
        {"//sleep", QStringLiteral("//sleep"), false, true, false, true, {}, {}, false, false,
            {QStringLiteral("sleep timer")}, false},
        {"//sleep in quotes", QStringLiteral("\"//sleep\""), false, true, false, true, {}, {}, false, false,
            {QStringLiteral("sleep timer")}, false},
        {"//alarm", QStringLiteral("//alarm"), false, true, false, true, {}, {}, false, false,
            {QStringLiteral("alarm clock")}, false},
        {"//Audio is no switch but a missing file", QStringLiteral("//Audio"), false, true, true, false, {}, {}, false,
            false, none, false},
        {"//audio with playlists", QStringLiteral("//audio"), false, true, true, true, {}, {}, false, false,
            {QStringLiteral("audio plays 3")}, true},
        {"//audio without playlists shows the player", QStringLiteral("//audio"), false, true, false, true, {}, {},
            false, false, none, true},
        {"//cd", QStringLiteral("//cd"), false, true, false, true, {}, {}, false, false,
            {QStringLiteral("CD player loads")}, false},
        {"a CD drive", audioCd, false, true, false, true, {}, {}, false, true, {QStringLiteral("CD player loads")},
            false},
        {"a file in quotes", QLatin1Char('"') + sine + QLatin1Char('"'), false, true, false, true, sine,
            QStringLiteral("sine.wav"), true, false, none, false},
        {"a file with a quote inside", path("a\"b.wav"), false, true, false, true, path("a\"b.wav"),
            QStringLiteral("a\"b.wav"), true, false, none, false},
        // The shell has taken grouping quotes out: one left at an end belongs to the name.
        {"a file whose name ends in a quote", path("ends in a quote.wav\""), false, true, false, true,
            path("ends in a quote.wav\""), QStringLiteral("ends in a quote.wav\""), true, false, none, false},
        {"a file with a line break", path("line\nbreak.wav"), false, true, false, true, path("line\nbreak.wav"),
            QStringLiteral("line\nbreak.wav"), true, false, none, false},
        {"a file with a tilde", path("x~1.mp3"), false, true, false, true, path("x~1.mp3"), QStringLiteral("x~1.mp3"),
            true, false, none, false},
        {"a missing file", path("gone.mp3"), false, true, false, false, {}, {}, false, false, none, false},
        {"an unknown extension waits for the player's decision", path("notes.txt"), false, true, false, true,
            path("notes.txt"), QStringLiteral("notes.txt"), true, false, none, false},
        {"exiting", QStringLiteral("//sleep"), true, true, false, false, QStringLiteral("//sleep"), {}, false, false,
            none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        audioLoaded = false;
        cdLoaded = false;
        audioPlayer.hide();
        menu->ProcessTimer()->stop();
        menu->Timer4()->stop();
        playlistIds = c.playlists ? QList<qint64> {3, 4} : QList<qint64>();
        // The list, the count and the selection must agree: with playlists the count is 2 and
        // playlist 3 is selected, so //audio plays 3; without them value(0) yields 0 from the
        // empty list.
        OrvalenModule::PlaylistCount = int(playlistIds.size());
        selectedInDatabase = playlistIds.value(0);
        entry("mnuAudio")->setEnabled(c.playlists);
        CommonRoutines::ExitInProgress = c.exiting;
        CommonRoutines::CommandFileName.clear();
        CommonRoutines::CommandLine = c.argument;
        Settings::Write(Settings::CommandLine1, c.argument);
        menu->setAutoStartPending(true);
        EnvValue sound("PULSE_SERVER", server(c.sound));

        EXPECT_EQ(menu->TestCommandLine(), c.handled);

        EXPECT_EQ(CommonRoutines::CommandLine, c.commandLine);
        EXPECT_EQ(CommonRoutines::CommandFileName, c.fileName);
        EXPECT_EQ(menu->ProcessTimer()->isActive(), c.processTimer);
        EXPECT_EQ(menu->Timer4()->isActive(), c.timer4);
        // A handled argument cancels the automatic start. A refused one, such as the missing file,
        // leaves it pending, and so does exiting.
        EXPECT_EQ(menu->AutoStartPending(), !c.handled);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(audioPlayer.isVisible(), c.audioShown);
        if (!c.exiting) {
            EXPECT_EQ(Settings::Read(Settings::CommandLine1), QString());
        }
    }
}

TEST_F(PlayersFixture, WithoutASoundDeviceASwitchOnlySaysSo)
{
    for (const QString& argument : {QStringLiteral("//cd"), QStringLiteral("//audio")}) {
        SCOPED_TRACE(argument.toStdString());
        log.clear();
        entry("mnuAudio")->setEnabled(false);
        CommonRoutines::CommandLine = argument;
        EnvValue sound("PULSE_SERVER", kNoServer);
        QString text;
        // Set up before the call because the box appears inside TestCommandLine. The handler runs
        // while the box is still there and copies body and caption, joined by a bar, so a single
        // comparison covers both.
        testsupport::MessageBoxAnswer<MessageBox> answer(
            MsgBoxEnhanced::IDOK, [&](MessageBox& box) { text = box.MsgText->text() + u'|' + box.TopCaption->text(); });
        menu->TestCommandLine();
        EXPECT_TRUE(answer.came());
        EXPECT_EQ(text, QStringLiteral("Your computer is not configured to play audio files|Sound Setup"));
        EXPECT_TRUE(log.isEmpty());
        EXPECT_FALSE(audioPlayer.isVisible());
    }
}

TEST_F(PlayersFixture, APendingFileOpensInItsPlayer)
{
    struct Case {
        const char* name;
        QString file;
        bool opens;
        QStringList log;
        bool audioActive;
        bool timer4;
    };
    // The log shows how far an audio file got. "large size 2" appears whether or not the file
    // opens; the small single-song layout follows only when loadAudio reports success, and only
    // then does the player become active.
    const Case cases[] = {
        {"an audio file: the single-song layout, no playlist", path("sine.wav"), true,
            {QStringLiteral("large size 2"), QStringLiteral("small, single 1")}, true, false},
        {"an audio file the player cannot open", path("sine.wav"), false, {QStringLiteral("large size 2")}, false,
            false},
        {"a CD track", audioCd + QStringLiteral("/Track02.cda"), true, {QStringLiteral("CD player loads")}, false,
            true},
        {"an unknown extension", path("notes.txt"), true, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        audioLoaded = false;
        audioPlayer.hide();
        OrvalenModule::AudioPlayerActive = false;
        // Starts at 7 so the check below proves a change: a single file belongs to no playlist,
        // and the number must drop to 0 even when the file fails to open.
        OrvalenModule::CurrentPlaylistID = 7;
        menu->Timer4()->stop();
        fileOpens = c.opens;
        CommonRoutines::CommandLine = c.file;
        menu->ProcessCommand();
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(OrvalenModule::AudioPlayerActive, c.audioActive);
        EXPECT_EQ(audioLoaded && audioPlayer.isVisible(), c.audioActive);
        EXPECT_EQ(menu->Timer4()->isActive(), c.timer4);
        if (c.log.value(0) == QLatin1String("large size 2")) {
            EXPECT_EQ(OrvalenModule::CurrentPlaylistID, 0);
        }
    }
}

// StartAudioPlaylist uses the selected playlist if it still exists and otherwise the lowest
// identifier. With {5, 9} and 12 selected it takes 5 and stores it, both in the setting and
// through the service; the log puts the latter before playback.
TEST_F(PlayersFixture, TheAudioPlayerOpensOnTheSelectedPlaylistOrTheLowestThereIs)
{
    struct Case {
        const char* name;
        QList<qint64> playlists;
        qint64 selected;
        bool showing; // the audio player active on playlist 9
        bool quiet;
        bool loadOnly;
        // expected
        qint64 current;
        QString setting; // AudioPlaylistSelected written
        QStringList log;
        bool shown;
    };
    const QList<qint64> fiveNine {5, 9};
    // 5000000000 lies beyond 32 bits as well (the largest unsigned value there is 4294967295), so
    // a narrower integer on the way would change the number in the log.
    const Case cases[] = {
        {"the selected playlist", fiveNine, 9, false, false, false, 9, {}, {QStringLiteral("audio plays 9")}, true},
        {"the selected one went meanwhile: the lowest, stored", fiveNine, 12, false, false, false, 5,
            QStringLiteral("5"), {QStringLiteral("stored 5"), QStringLiteral("audio plays 5")}, true},
        {"another playlist shows: reopened", fiveNine, 5, true, false, false, 5, {}, {QStringLiteral("audio plays 5")},
            true},
        {"load only: nothing shown or started", fiveNine, 9, false, false, true, 9, {}, {}, false},
        {"identifiers beyond 16 bits", {40000, 5000000000}, 5000000000, false, false, false, 5000000000, {},
            {QStringLiteral("audio plays 5000000000")}, true},
        {"no playlist, quietly", {}, 1, false, true, false, 0, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A marker value: rows with an empty `setting` expect to read 777 again, which proves that
        // the call did not write the setting.
        Settings::Write(Settings::AudioPlaylistSelected, QStringLiteral("777"));
        playlistIds = c.playlists;
        selectedInDatabase = c.selected;
        OrvalenModule::AudioPlayerActive = c.showing;
        audioLoaded = c.showing;
        audioPlaylist = c.showing ? 9 : 0;
        audioPlayer.setVisible(c.showing);
        menu->StartAudioPlaylist(c.quiet, c.loadOnly);
        EXPECT_EQ(OrvalenModule::CurrentPlaylistID, c.current);
        EXPECT_EQ(
            Settings::Read(Settings::AudioPlaylistSelected), c.setting.isEmpty() ? QStringLiteral("777") : c.setting);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(audioPlayer.isVisible(), c.shown);
        // A load-only start leaves the player inactive, although the check below still requires
        // that it was given playlist 9.
        EXPECT_EQ(OrvalenModule::AudioPlayerActive, c.shown || c.showing);
        if (c.current != 0) {
            EXPECT_EQ(audioPlaylist, c.current);
        }
    }
}

TEST_F(PlayersFixture, TheAudioPlayerIsOnTheScreenBeforeItsFirstSongIsAskedFor)
{
    // The song's open is the slow part of a first open: the window is exposed (and painted)
    // first. A start that only loads the player shows nothing and asks for no song.
    playlistIds = {5};
    selectedInDatabase = 5;
    for (const bool loadOnly : {false, true}) {
        SCOPED_TRACE(loadOnly ? "load only" : "opened");
        log.clear();
        OrvalenModule::AudioPlayerActive = false;
        audioLoaded = false;
        audioPlayer.hide();
        std::optional<bool> exposedAtSong;
        Menu::players().audio.getNextItem = [this, &exposedAtSong](bool) {
            // windowHandle() is null until Qt has made the native window, so it is tested before
            // isExposed() is called on it. Visible alone is not enough: it does not say that the
            // window system has put the window on the screen.
            exposedAtSong
                = audioPlayer.isVisible() && audioPlayer.windowHandle() && audioPlayer.windowHandle()->isExposed();
        };
        menu->StartAudioPlaylist(false, loadOnly);
        EXPECT_EQ(exposedAtSong, loadOnly ? std::nullopt : std::optional<bool>(true));
        EXPECT_EQ(audioPlayer.isVisible(), !loadOnly);
    }
}

TEST_F(PlayersFixture, TheAutomaticStartPlaysTheSelectedPlaylistShownOrMinimisedWithItsNotice)
{
    struct Case {
        const char* name;
        QList<qint64> playlists;
        bool openMinimized;
        // expected
        QStringList log;
        bool shown;
        // Qt counts a minimised window as visible, so the minimised row expects both `shown` and
        // this to be true.
        bool minimised;
        // Whether mnuAudio is still enabled afterwards: off when the window is shown normally, on
        // when it is minimised or nothing opened.
        bool audioEntry;
    };
    const Case cases[] = {
        {"shown, the audio entry off", {5}, false, {QStringLiteral("audio plays 5")}, true, false, false},
        {"minimised with the song notice", {5}, true,
            {QStringLiteral("audio plays 5"), QStringLiteral("audio balloon")}, true, true, true},
        {"no playlist: nothing, and no question", {}, false, {}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        OrvalenModule::ClosePopups();
        OrvalenModule::AudioPlayerActive = false;
        audioLoaded = false;
        audioPlayer.hide();
        audioPlayer.setWindowState(Qt::WindowNoState);
        playlistIds = c.playlists;
        selectedInDatabase = c.playlists.value(0);
        entry("mnuAudio")->setEnabled(true);
        entry("mnuOpenMinimized")->setChecked(c.openMinimized);
        // The handler is called directly. Starting the timer first lets the next check prove that
        // the handler stops it, so the automatic start does not repeat.
        menu->Timer1()->start();
        menu->Timer1_Timer();
        EXPECT_FALSE(menu->Timer1()->isActive());
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(audioPlayer.isVisible(), c.shown);
        EXPECT_EQ(audioPlayer.isMinimized(), c.minimised);
        EXPECT_EQ(entry("mnuAudio")->isEnabled(), c.audioEntry);
    }
}

TEST_F(PlayersFixture, StartOpenPlaylistRestoresAPlayerOnTheCurrentPlaylistWithoutRestartingIt)
{
    // The player is already on playlist 5, the current one, so the entry has only to bring the
    // window back. An empty log proves that nothing was started again.
    OrvalenModule::AudioPlayerActive = true;
    OrvalenModule::CurrentPlaylistID = 5;
    audioLoaded = true;
    audioPlaylist = 5;
    audioPlayer.showMinimized();
    // trigger() does nothing on a disabled QAction, so the entry must be on for the click to
    // count. Once the window shows, it is off again.
    entry("mnuAudio")->setEnabled(true);
    entry("mnuAudio")->trigger();
    EXPECT_TRUE(audioPlayer.isVisible());
    EXPECT_FALSE(audioPlayer.isMinimized());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(entry("mnuAudio")->isEnabled());
}

TEST_F(PlayersFixture, EveryEntryButTheMixerOnesDoesNothingWhileExiting)
{
    testsupport::ScopedCdDevices drives({audioCd});
    CommonRoutines::ExitInProgress = true;
    // A playlist, a drive and logging hooks are in place, so an entry that got past the exit check
    // would have something to work on. Silence then comes from the exit flag, not from missing
    // data.
    playlistIds = {5};
    selectedInDatabase = 5;
    Menu::services().playlistName = [this](qint64) {
        log << QStringLiteral("name read");
        return std::optional<QString>(QStringLiteral("Rock"));
    };
    Menu::players().open.openFileSearch = [this] {
        log << QStringLiteral("file search");
        return true;
    };
    for (const char* name : {"mnuAudio", "mnuAddPlaylist", "mnuUpdatePlaylist", "mnuDeletePlaylist", "mnuSearch",
             "mnuCD", "mnuOpenCD", "mnuCloseCD", "mnuCDDB"}) {
        SCOPED_TRACE(name);
        // Without this a disabled entry would ignore the trigger, and the checks would pass
        // without its handler having run.
        entry(name)->setEnabled(true);
        entry(name)->trigger();
        EXPECT_TRUE(log.isEmpty()) << log.join(u',').toStdString();
        EXPECT_TRUE(entry(name)->isEnabled());
    }
    menu->StartAudioPlaylist(false, false);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(PlayersFixture, DeletingTakesTheNameByTheIdentifierAndAMissingRowDoesNothing)
{
    QList<std::pair<qint64, QString>> deleted;
    Menu::services().deletePlaylist = [&](qint64 id, const QString& name) { deleted.append({id, name}); };
    // Only 40000 has a row. It does not fit a signed 16-bit number (at most 32767), so it also
    // shows that the identifier arrives whole. For 41 the lookup returns nothing and
    // deletePlaylist must not be called.
    Menu::services().playlistName
        = [](qint64 id) { return id == 40000 ? std::optional<QString>(QStringLiteral("Big")) : std::nullopt; };
    selectedInDatabase = 40000;
    menu->mnuDeletePlaylist_Click();
    selectedInDatabase = 41;
    menu->mnuDeletePlaylist_Click();
    EXPECT_EQ(deleted, (QList<std::pair<qint64, QString>> {{40000, QStringLiteral("Big")}}));
    // The second click takes over the selected identifier even though it found no name and deleted
    // nothing.
    EXPECT_EQ(OrvalenModule::CurrentPlaylistID, 41);
}

TEST_F(PlayersFixture, TheFileSearchEntryStaysOffOnlyWhileTheWindowIsThere)
{
    menu->mnuSearch_Click();
    EXPECT_TRUE(entry("mnuSearch")->isEnabled()); // no search window yet
    Menu::players().open.openFileSearch = [] { return true; };
    menu->mnuSearch_Click();
    EXPECT_FALSE(entry("mnuSearch")->isEnabled());
}

// Runs the same table for opening and closing the door. One drive is taken without asking, two
// bring up the dialog, none brings up a message. After a cancel the audio player is not stopped
// and no drive is set.
TEST_F(PlayersFixture, TheDoorEntriesChooseTheDriveAndStopTheAudioPlayerBeforeClosingDevices)
{
    const QString second = images.makeAudio(QStringLiteral("second"));
    ASSERT_FALSE(second.isEmpty());
    fakeDriveDialog(second);
    struct Case {
        const char* name;
        QStringList drives;
        bool cancel;
        bool dialog;
        QString drive; // the current CD drive afterwards
        QStringList log;
        bool message;
    };
    const Case cases[] = {
        {"one drive", {audioCd}, false, false, audioCd, {QStringLiteral("audio stopped")}, false},
        {"two drives, one chosen", {audioCd, second}, false, true, second, {QStringLiteral("audio stopped")}, false},
        {"two drives, cancelled", {audioCd, second}, true, true, QString(), {}, false},
        {"no drive", {}, false, false, QString(), {}, true},
    };
    for (const bool open : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(open ? "open: " : "close: ") + c.name);
            testsupport::ScopedCdDevices drives(c.drives);
            log.clear();
            dialogPlaces.clear();
            cancelDialog = c.cancel;
            // Emptied for each row, because a cancelled dialog does not write it: the empty path
            // expected then must not be hidden by the drive of the row before.
            CommonRoutines::DriveItem = {};
            audioLoaded = true;
            cdLoaded = true;
            testsupport::MessageBoxAnswer<MessageBox> answer(MsgBoxEnhanced::IDOK);
            if (open)
                menu->mnuOpenCD_Click();
            else
                menu->mnuCloseCD_Click();
            EXPECT_EQ(dialogPlaces.size(), c.dialog ? 1 : 0);
            EXPECT_EQ(CommonRoutines::DriveItem.Path, c.drive);
            EXPECT_EQ(log, c.log);
            EXPECT_EQ(answer.came(), c.message);
            // Opening the door unloads the CD player; closing it leaves it.
            EXPECT_EQ(cdLoaded, !(open && !c.log.isEmpty()));
        }
    }
}

TEST_F(PlayersFixture, StartCdPlayerHandsTheDriveWithAnAudioCdToTheCdPlayer)
{
    const QString second = images.makeAudio(QStringLiteral("second"));
    const QString data = images.makeData(QStringLiteral("data"));
    ASSERT_FALSE(second.isEmpty() || data.isEmpty());
    fakeDriveDialog(second);
    struct Case {
        const char* name;
        QStringList drives;
        bool cancel;
        bool cdActive;
        // expected
        int dialogs;
        QString drive;
        QStringList log;
    };
    // Only discs with audio count as candidates: a data CD beside an audio CD brings up no dialog,
    // two audio CDs bring up one. With the CD player already active no drive is looked up, so
    // DriveItem stays empty.
    const Case cases[] = {
        {"an audio CD beside a data CD", {data, audioCd}, false, false, 0, audioCd,
            {QStringLiteral("CD player loads")}},
        {"two audio CDs, the second chosen", {audioCd, second}, false, false, 1, second,
            {QStringLiteral("CD player loads")}},
        {"two audio CDs, cancelled", {audioCd, second}, true, false, 1, QString(), {}},
        {"only a data CD", {data}, false, false, 0, QString(), {}},
        {"the CD player active: brought back only", {audioCd}, false, true, 0, QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedCdDevices drives(c.drives);
        log.clear();
        dialogPlaces.clear();
        cancelDialog = c.cancel;
        CommonRoutines::DriveItem = {};
        CommonRoutines::CommandLine = QStringLiteral("/music/pending.mp3");
        CommonRoutines::CdPlayerActive = c.cdActive;
        cdLoaded = c.cdActive;
        cdPlayer.setVisible(false);
        // An audio file plays: its window goes first, unless the CD player is already the active one.
        audioLoaded = true;
        audioPlayer.show();
        entry("mnuCD")->setEnabled(true);
        menu->mnuCD_Click();
        EXPECT_EQ(dialogPlaces.size(), c.dialogs);
        EXPECT_EQ(CommonRoutines::DriveItem.Path, c.drive);
        EXPECT_EQ(log, c.log);
        // The audio player is unloaded even when the dialog is cancelled or there is only a data
        // CD. It stays loaded only if the CD player was already active.
        EXPECT_EQ(audioLoaded, c.cdActive);
        EXPECT_EQ(cdPlayer.isVisible(), c.cdActive || !c.log.isEmpty());
        // The entry goes off only where an active CD player is brought back; the rows in which the
        // player is loaded by this click still expect it on.
        EXPECT_EQ(entry("mnuCD")->isEnabled(), !c.cdActive);
        if (!c.log.isEmpty()) {
            EXPECT_TRUE(CommonRoutines::CommandLine.isEmpty());
        }
    }
}

// A file name that is no UTF-8 is shown in the message that refuses it: every character that
// reads is kept, every byte that does not is written as \xNN, so the user can find the file.
TEST(UnreadableName, ShowsWhatReadsAndEachOtherByteAsItsValue)
{
    // In the row with E2 the lead byte needs continuation bytes but meets a bracket, so E2 alone
    // is escaped and the bracket is read afresh. ED A0 80 would give U+D800, a surrogate, which
    // UTF-8 does not allow, so all three bytes are escaped.
    const struct {
        const char* name;
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"UTF-8 as it is", "caf\xc3\xa9 \xf0\x9f\x8e\xb5.mp3", QStringLiteral("caf\u00e9 \U0001F3B5.mp3")},
        {"Latin-1", "caf\xe9.mp3", QStringLiteral("caf\\xE9.mp3")},
        {"a character cut at the end", "a\xc3", QStringLiteral("a\\xC3")},
        {"a lead byte before a plain one", "\xe2(x", QStringLiteral("\\xE2(x")},
        {"an encoded surrogate", "\xed\xa0\x80", QStringLiteral("\\xED\\xA0\\x80")},
        {"bytes no character starts with", "\xff\xfe\x80", QStringLiteral("\\xFF\\xFE\\x80")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Menu::ReadableName(c.bytes), c.shown);
    }
}

TEST(DriveDialog, StandsFromTheWorkAreasEdgesWhereverTheWorkAreaStarts)
{
    struct Case {
        const char* name;
        QRect workArea;
        QPoint expected;
    };
    const QSize dialog(3000, 2000);
    // The expected corner leaves 360 to the right and 120 below: 15360 - 3000 - 360 = 12000 and
    // 11160 - 2000 - 120 = 9040. In the second row the right edge is 900 + 14460 = 15360 again,
    // while the bottom moves to 360 + 11160 = 11520, giving 9400. Edges count as start plus size;
    // QRect::right() is one less and would give 11999.
    const Case cases[] = {
        {"a work area from the top-left corner", QRect(0, 0, 15360, 11160), QPoint(12000, 9040)},
        {"a panel at the top and one at the left", QRect(900, 360, 14460, 11160), QPoint(12000, 9400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Menu::DriveDialogPlace(c.workArea, dialog), c.expected);
    }
}

} // namespace
