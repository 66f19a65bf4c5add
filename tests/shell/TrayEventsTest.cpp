// The tray icon's mouse messages and the tray menu's entry states, on the real mixer (the test
// command's sound server) and the real CD layer (CUE/BIN images as drives), with a stand-in
// player window.

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLocalServer>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

#include "CdImageFixture.h"
#include "MediaFixtures.h"
#include "MenuFixture.h"
#include "MessageBoxAnswer.h"
#include "TestSupport.h"
#include "XdgFixture.h"
#include "engine/MixerModule.h"
#include "engine/modCDAudio.h"
#include "services/CdDrives.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/Settings.h"
#include "shell/Menu.h"
#include "uiservices/IconLocator.h"
#include "uiservices/MessageBox.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/TrayIcon.h"
#include "uiservices/WindowServices.h"

namespace {

using menutest::EnvValue;
using menutest::kIcon;
using TrayFixture = menutest::MenuFixture;

TEST_F(TrayFixture, HoverWatchesTheIconThenShowsTheNoticeAndKeepsItWhileThePointerStays)
{
    enum Action { Hover, WatchTick, DelayTick, Wait300 };
    struct Step {
        const char* name;
        Action action;
        QPoint pointer;
        bool audioActive;
        bool delay; // Timer2 on
        bool watch; // Timer3 on
        int noticeMs; // the notice's close timer interval; 0: no notice
    };
    // QRect::right() and bottom() are the last pixels still inside the rectangle, so this point
    // counts as on the icon, and one more to the right is off it.
    const QPoint onEdge(kIcon.right(), kIcon.bottom());
    const QPoint offEdge(kIcon.right() + 1, kIcon.bottom());
    // The steps form one sequence and each starts from the timers and the notice the previous one
    // left, so they cannot be reordered or run alone.
    const Step steps[] = {
        {"hover with no player active changes nothing", Hover, onEdge, false, false, false, 0},
        {"hover with a player active starts the watch", Hover, onEdge, true, false, true, 0},
        {"a watch tick with the pointer on the icon's corner starts the delay", WatchTick, onEdge, true, true, true, 0},
        {"the next tick keeps the delay running", WatchTick, onEdge, true, true, true, 0},
        {"the delay shows the notice and stops both timers", DelayTick, onEdge, true, false, false, 5000},
        {"hover with the notice shown restarts its close timer at 3 s", Hover, onEdge, true, false, false, 3000},
        {"further hover restarts it again", Hover, onEdge, true, false, false, 3000},
        {"hover starts no watch while the notice shows", Hover, onEdge, true, false, false, 3000},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        QCursor::setPos(s.pointer);
        OrvalenModule::AudioPlayerActive = s.audioActive;
        // The timer handlers are called directly, so the steps do not wait for the real intervals.
        switch (s.action) {
        case Hover:
            menu->Form_MouseMove(TrayIcon::WM_MOUSEMOVE);
            break;
        case WatchTick:
            menu->Timer3_Timer();
            break;
        case DelayTick:
            menu->Timer2_Timer();
            break;
        case Wait300:
            QTest::qWait(300);
            break;
        }
        EXPECT_EQ(menu->Timer2()->isActive(), s.delay);
        EXPECT_EQ(menu->Timer3()->isActive(), s.watch);
        EXPECT_EQ(OrvalenModule::SongPopupVisible, s.noticeMs != 0);
        if (s.noticeMs != 0 && noticeTimer()) {
            EXPECT_TRUE(noticeTimer()->isActive());
            EXPECT_EQ(noticeTimer()->interval(), s.noticeMs);
        }
    }
    // Eight steps asked for one balloon in total: hovering over a notice that is already shown
    // restarts its close timer and does not request another.
    EXPECT_EQ(log, QStringList {QStringLiteral("audio balloon")});

    // The watch on the icon with the notice shown: the notice's close timer ticks every 200 ms,
    // and the notice stays while the pointer rests on the icon.
    menu->Timer3()->start();
    menu->Timer3_Timer();
    ASSERT_TRUE(noticeTimer());
    EXPECT_EQ(noticeTimer()->interval(), 200);
    // 700 ms covers at least three of the 200 ms ticks, and each of them must find the pointer on
    // the icon and leave the notice open.
    QTest::qWait(700);
    EXPECT_TRUE(OrvalenModule::SongPopupVisible);

    // Off the icon by one pixel: the next watch tick closes the notice and stops both timers.
    QCursor::setPos(offEdge);
    // The delay is started as well, so that the tick has both timers to stop.
    menu->Timer2()->start();
    menu->Timer3_Timer();
    EXPECT_FALSE(OrvalenModule::SongPopupVisible);
    EXPECT_FALSE(menu->Timer2()->isActive());
    EXPECT_FALSE(menu->Timer3()->isActive());
}

TEST_F(TrayFixture, WithoutAnIconPlaceHoverGoesByTimeAlone)
{
    // An empty rectangle means the icon's place is not known. There is nothing to compare the
    // pointer with, so hovering starts the delay straight away and leaves out the watch.
    iconPlace = QRect();
    OrvalenModule::AudioPlayerActive = true;
    menu->Form_MouseMove(TrayIcon::WM_MOUSEMOVE);
    EXPECT_TRUE(menu->Timer2()->isActive());
    EXPECT_FALSE(menu->Timer3()->isActive());

    // A watch tick (started before the place went) stops itself and keeps the delay going.
    menu->Timer3()->start();
    menu->Timer3_Timer();
    EXPECT_FALSE(menu->Timer3()->isActive());
    EXPECT_TRUE(menu->Timer2()->isActive());

    menu->Timer2_Timer();
    ASSERT_TRUE(OrvalenModule::SongPopupVisible);
    // The notice goes at its first tick, wherever the pointer is.
    QCursor::setPos(kIcon.center());
    // Shortened so that the first tick comes soon; the loop below gives up after 5 s.
    noticeTimer()->setInterval(50);
    noticeTimer()->start();
    QElapsedTimer clock;
    clock.start();
    while (OrvalenModule::SongPopupVisible && clock.elapsed() < 5000)
        QTest::qWait(10);
    EXPECT_FALSE(OrvalenModule::SongPopupVisible);
}

TEST_F(TrayFixture, TheNoticeIsAskedForOnlyWhenThePlayerIsNotInPlainView)
{
    struct Case {
        const char* name;
        bool audioActive;
        bool cdActive;
        bool minimised;
        bool keepOnTop;
        bool playerInFront;
        QStringList expected;
    };
    const QStringList none;
    // A minimised player gets a notice whatever the on-top setting. Otherwise there is one when
    // the player is neither the active window nor kept on top. When both flags are set the audio
    // player is asked.
    const Case cases[] = {
        {"minimised, kept on top", true, false, true, true, false, {QStringLiteral("audio balloon")}},
        {"behind another window, not on top", true, false, false, false, false, {QStringLiteral("audio balloon")}},
        {"behind another window, kept on top", true, false, false, true, false, none},
        {"the active window", true, false, false, false, true, none},
        {"the CD player behind another window", false, true, false, false, false, {QStringLiteral("CD balloon")}},
        {"both flags: the audio player's", true, true, false, false, false, {QStringLiteral("audio balloon")}},
        {"no player active", false, false, false, false, false, none},
    };
    QWidget other;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A notice left open by the previous case would have its timer restarted and log nothing,
        // so it is closed first.
        OrvalenModule::ClosePopups();
        OrvalenModule::AudioPlayerActive = c.audioActive;
        CommonRoutines::CdPlayerActive = c.cdActive;
        entry("mnuOntop")->setChecked(c.keepOnTop);
        QWidget& player = c.audioActive ? audioPlayer : cdPlayer;
        if (c.minimised)
            player.showMinimized();
        else
            player.showNormal();
        // Either the player or an unrelated window is made active, so that "in front" is decided
        // here and not by the order of showing.
        QApplication::setActiveWindow(c.playerInFront ? &player : &other);
        menu->ShowSongBalloon();
        EXPECT_EQ(log, c.expected);
        player.hide();
    }
}

TEST_F(TrayFixture, ANoticeAskedForAgainOnlyRunsItsCloseTimerAgain)
{
    OrvalenModule::AudioPlayerActive = true;
    menu->ShowSongBalloon();
    ASSERT_TRUE(OrvalenModule::SongPopupVisible);
    noticeTimer()->setInterval(3000);
    // The notice is already open: its timer runs on with the interval it has, and no second
    // balloon is requested. The delayed variant below does the same but sets the interval to 200
    // ms.
    menu->ShowSongBalloon();
    EXPECT_EQ(noticeTimer()->interval(), 3000);
    menu->ShowSongBalloonDelayed();
    EXPECT_EQ(noticeTimer()->interval(), 200);
    EXPECT_TRUE(noticeTimer()->isActive());
    EXPECT_EQ(log, QStringList {QStringLiteral("audio balloon")});
}

// A count of zero devices is taken as no usable server. Tests that need sound skip themselves on
// it.
bool soundServerUp()
{
    return MixerModule::GetSoundDevices() != 0;
}

TEST_F(TrayFixture, ADoubleClickOpensTheActivePlayerOrTheFirstThereIsOrOffersANewPlaylist)
{
    if (!soundServerUp())
        GTEST_SKIP() << "no sound server";
    // With no drives listed, a double click that finds no active player cannot turn to a disc, so
    // the outcome depends on the playlists alone.
    testsupport::ScopedCdDevices noDrives({});
    struct Case {
        const char* name;
        bool audioActive;
        bool cdActive;
        QList<qint64> playlists;
        bool sound;
        int answer;
        bool asked;
        QStringList expected;
        bool audioShown;
        bool cdShown;
    };
    const QStringList none;
    const QList<qint64> two {3, 4};
    // An active player is brought back without a play request, hence the empty log. With none
    // active the selected playlist starts, and with no playlists the question comes. Without a
    // sound device nothing happens, although an answer stands ready in case the question appeared.
    const Case cases[] = {
        {"the audio player active: restored, not restarted", true, false, two, true, 0, false, none, true, false},
        {"the CD player active", false, true, two, true, 0, false, none, false, true},
        {"both windows, the audio player active", true, true, two, true, 0, false, none, true, false},
        {"no player, playlists: the selected one plays", false, false, two, true, 0, false,
            {QStringLiteral("audio plays 3")}, true, false},
        {"no player, no playlist, answered No", false, false, {}, true, MsgBoxEnhanced::IDNO, true, none, false, false},
        {"no player, no playlist, answered Yes", false, false, {}, true, MsgBoxEnhanced::IDYES, true,
            {QStringLiteral("playlist editor 0")}, false, false},
        {"no sound device", false, false, two, false, MsgBoxEnhanced::IDYES, false, none, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The socket path does not exist, so connecting fails; the other cases keep the server the
        // test was started with.
        EnvValue server("PULSE_SERVER",
            c.sound ? std::optional<QByteArray>(qgetenv("PULSE_SERVER")) : QByteArray("unix:/nonexistent/native"));
        OrvalenModule::AudioPlayerActive = c.audioActive;
        CommonRoutines::CdPlayerActive = c.cdActive;
        audioLoaded = c.audioActive;
        cdLoaded = c.cdActive;
        audioPlayer.setVisible(false);
        cdPlayer.setVisible(false);
        // Starts minimised so that the check further down can tell a restored window from one that
        // was merely left as it was.
        if (c.audioActive)
            audioPlayer.showMinimized();
        playlistIds = c.playlists;
        OrvalenModule::PlaylistCount = int(c.playlists.size());
        // value(0) gives the first id, or 0 when the list is empty, so the case without playlists
        // also has no selection.
        selectedInDatabase = c.playlists.value(0);
        OrvalenModule::CurrentPlaylistID = selectedInDatabase;
        audioPlaylist = selectedInDatabase;
        // Stands for a hover just before the click. The double click has to cancel it, or a notice
        // would appear over the opened player.
        menu->Timer2()->start();
        QString text;
        QString title;
        // Has to exist before the double click, because the box opens as a result of it. The texts
        // are copied inside the callback, while the box still exists.
        testsupport::MessageBoxAnswer<MessageBox> answer(c.answer, [&](MessageBox& box) {
            text = box.MsgText->text();
            title = box.TopCaption->text();
        });
        menu->Form_MouseMove(TrayIcon::WM_LBUTTONDBLCLK);
        // The question waits for nothing: Yes acts once it is answered.
        const bool asked = answer.came();
        EXPECT_FALSE(menu->Timer2()->isActive());
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(audioPlayer.isVisible(), c.audioShown);
        EXPECT_EQ(c.audioShown && audioPlayer.isMinimized(), false);
        EXPECT_EQ(cdPlayer.isVisible(), c.cdShown);
        // Only the one question, when there is no playlist.
        EXPECT_EQ(asked, c.asked && c.answer != 0);
        if (c.asked) {
            // The box shows the carriage return and line feed as one line break.
            EXPECT_EQ(text, QStringLiteral("You do not have any playlists defined.\nDo you wish to create one now?"));
            EXPECT_EQ(title, QStringLiteral("Create New Playlist"));
        }
    }
}

TEST_F(TrayFixture, TheEntryStatesFollowPlaylistsDrivesDiscsTheCdPlayerAndTheSoundServer)
{
    testsupport::CdImageFixture images;
    const QString audioCd = images.makeAudio(QStringLiteral("audio"));
    const QString dataCd = images.makeData(QStringLiteral("data"));
    const QString removedCd = images.makeAudio(QStringLiteral("removed"));
    if (audioCd.isEmpty() || dataCd.isEmpty() || removedCd.isEmpty())
        GTEST_SKIP() << "the CD images could not be made";
    // The image is made first and then deleted together with its .bin file, so the list names a
    // drive whose disc is gone.
    QFile::remove(removedCd);
    QFile::remove(images.folder() + QStringLiteral("/removed.bin"));
    const bool sound = soundServerUp();
    struct Case {
        const char* name;
        int playlists;
        qint64 current;
        qint64 selectedInDatabase;
        QStringList drives;
        bool cdInitialized;
        bool cdMinimisedToTray;
        bool soundServer;
        // An empty optional stores an empty status, which gives the same caption as "Off".
        std::optional<QString> alarmStatus;
        // expected
        bool audio;
        bool playlistEntries; // update, delete, search
        bool cd;
        bool doors;
        QString alarmCaption;
    };
    const QString on = QStringLiteral("Turn On Alarm Clock");
    const QString off = QStringLiteral("Turn Off Alarm Clock");
    // Read the expected columns against the causes: the door entries need a listed drive, even one
    // without a disc, while the CD entry needs an audio disc that the player does not already
    // hold. A player minimised to the tray gets the entry back, so that it can be reopened.
    // Without a sound server the audio and CD entries go, but the playlist entries stay.
    const Case cases[] = {
        {"no playlists", 0, 0, 0, {}, false, false, true, std::nullopt, false, false, false, false, on},
        {"playlists, none selected anywhere", 3, 0, 0, {}, false, false, true, std::nullopt, true, false, false, false,
            on},
        {"playlists, the data file's selection taken", 3, 0, 7, {}, false, false, true, std::nullopt, true, true, false,
            false, on},
        {"an audio CD in a drive", 1, 5, 0, {audioCd}, false, false, true, std::nullopt, true, true, true, true, on},
        {"the CD player has the disc", 1, 5, 0, {audioCd}, true, false, true, std::nullopt, true, true, false, true,
            on},
        {"the CD player has it, minimised to the tray", 1, 5, 0, {audioCd}, true, true, true, std::nullopt, true, true,
            true, true, on},
        {"only a data CD", 1, 5, 0, {dataCd}, false, false, true, std::nullopt, true, true, false, true, on},
        // A listed image is a drive; its file gone is the disc taken out.
        {"the only image's disc removed", 1, 5, 0, {removedCd}, false, false, true, std::nullopt, true, true, false,
            true, on},
        {"the alarm on", 1, 5, 0, {}, false, false, true, QStringLiteral("On"), true, true, false, false, off},
        {"the alarm stored as Off", 1, 5, 0, {}, false, false, true, QStringLiteral("Off"), true, true, false, false,
            on},
        {"no sound server", 1, 5, 0, {audioCd}, false, false, false, std::nullopt, false, true, false, true, on},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that need sound are passed over one by one, so the case without a server runs on
        // every machine.
        if (c.soundServer && !sound)
            continue;
        testsupport::ScopedCdDevices drives(c.drives);
        EnvValue server("PULSE_SERVER",
            c.soundServer ? std::optional<QByteArray>(qgetenv("PULSE_SERVER"))
                          : QByteArray("unix:/nonexistent/native"));
        OrvalenModule::PlaylistCount = c.playlists;
        // With current 0 and 7 selected in the data file, the update takes over the 7 and the
        // playlist entries become usable. With 0 in both places they stay grey although three
        // playlists exist.
        OrvalenModule::CurrentPlaylistID = c.current;
        selectedInDatabase = c.selectedInDatabase;
        Menu::players().cd.cdInitialized = [&c] { return c.cdInitialized; };
        // The flag, the mnuMinToTray mark and the minimised window are set together; the case
        // describes a CD player sent to the tray by all three.
        CommonRoutines::CdPlayerActive = c.cdMinimisedToTray;
        entry("mnuMinToTray")->setChecked(c.cdMinimisedToTray);
        if (c.cdMinimisedToTray)
            cdPlayer.showMinimized();
        else
            cdPlayer.hide();
        if (c.alarmStatus)
            Settings::Write(Settings::AlarmStatus, *c.alarmStatus);
        else
            Settings::Write(Settings::AlarmStatus, QString());
        // A leftover command that the update must discard; the first check below looks for that.
        CommonRoutines::CommandLine = QStringLiteral("/music/pending.mp3");

        menu->UpdateTrayMenu();

        EXPECT_TRUE(CommonRoutines::CommandLine.isEmpty());
        EXPECT_EQ(entry("mnuAudio")->isEnabled(), c.audio);
        EXPECT_EQ(entry("mnuAddPlaylist")->isEnabled(), c.soundServer);
        for (const char* name : {"mnuUpdatePlaylist", "mnuDeletePlaylist", "mnuSearchPlaylist"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(entry(name)->isEnabled(), c.playlistEntries);
        }
        EXPECT_EQ(entry("mnuCD")->isEnabled(), c.cd);
        EXPECT_EQ(entry("mnuOpenCD")->isEnabled(), c.doors);
        EXPECT_EQ(entry("mnuCloseCD")->isEnabled(), c.doors);
        EXPECT_EQ(entry("mnuAlarmStartStop")->text(), c.alarmCaption);
        // Whatever makes sound is disabled, but options, mixer, help and exit must stay usable, or
        // the user could not get out of the menu's limited state.
        if (!c.soundServer) {
            EXPECT_FALSE(entry("mnuAlarm")->isEnabled());
            EXPECT_FALSE(entry("mnuSleep")->isEnabled());
            for (const char* name : {"mnuOptions", "mnuMixer", "mnuShowHelp", "mnuExit"}) {
                SCOPED_TRACE(name);
                EXPECT_TRUE(entry(name)->isEnabled());
            }
        }
    }
}

TEST_F(TrayFixture, AHungSoundServerDisablesThePlayingEntriesWithinTheMixersBound)
{
    // A server that takes the connection and never answers.
    QTemporaryDir runtime;
    QLocalServer hung;
    // Listening is enough for the connection to be accepted by the system. The event loop does not
    // run during the update, so the server has no turn in which to answer.
    ASSERT_TRUE(hung.listen(runtime.filePath(QStringLiteral("native"))));
    EnvValue server("PULSE_SERVER", "unix:" + hung.fullServerName().toUtf8());
    // With playlists present mnuAudio would be enabled, so finding it grey below is due to the
    // silent server.
    OrvalenModule::PlaylistCount = 2;
    QElapsedTimer clock;
    clock.start();
    menu->UpdateTrayMenu();
    const qint64 ms = clock.elapsed();
    std::printf("tray menu brought up to date against a silent sound server in %lld ms\n", qlonglong(ms));
    // The update runs on the user interface's thread, so this bound is also how long the menu may
    // hold up the program.
    EXPECT_LE(ms, testsupport::wallBound(3000));
    for (const char* name : {"mnuAudio", "mnuAddPlaylist", "mnuCD", "mnuAlarm", "mnuSleep"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(entry(name)->isEnabled());
    }
    EXPECT_TRUE(entry("mnuExit")->isEnabled());
}

TEST_F(TrayFixture, APlayingCdDisablesStartCdPlayer)
{
    if (!soundServerUp())
        GTEST_SKIP() << "no sound server";
    testsupport::CdImageFixture images;
    const QString audioCd = images.makeAudio(QStringLiteral("audio"));
    if (audioCd.isEmpty())
        GTEST_SKIP() << "the CD image could not be made";
    testsupport::ScopedCdDevices drives({audioCd});
    // The drive is chosen before CDReopen, which opens the disc that the play call below uses.
    CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(audioCd);
    modCDAudio::CDReopen();
    // Brought up to date once before playing as well, so that the later change of mnuCD can be put
    // down to the playing and not to the drive.
    menu->UpdateTrayMenu();
    EXPECT_TRUE(entry("mnuCD")->isEnabled());
    modCDAudio::CDPlayFrom(1);
    ASSERT_TRUE(modCDAudio::CDIsPlaying());
    menu->UpdateTrayMenu();
    EXPECT_FALSE(entry("mnuCD")->isEnabled());
    // Playback is stopped, the device closed and the global drive cleared while the image still
    // exists; the fixture and the drive list go at the end of the scope.
    modCDAudio::CDStop();
    modCDAudio::MciCloseAll();
    CommonRoutines::DriveItem = {};
}

TEST_F(TrayFixture, TheMenuIsBroughtUpToDateOnceBeforeEveryPopUp)
{
    int updates = 0;
    // Serves as the counter, because each update asks for the selection once in the state the
    // fixture sets up. The answer 0 leaves no playlist selected.
    Menu::services().getSelectedAudioPlaylist = [&updates] {
        ++updates;
        return qint64(0);
    };
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    // The menu brings itself up to date when it is about to show, so a host that opens it without
    // the right button gets current entries too. In the last case it is already open when the
    // right button comes, and the total must still be 1 and not 2.
    const Case cases[] = {
        {"the right button", [this] { menu->Form_MouseMove(TrayIcon::WM_RBUTTONUP); }},
        {"a host showing the menu itself", [this] { menu->MenuTray()->popup(QPoint(100, 100)); }},
        {"the right button while a host shows it",
            [this] {
                menu->MenuTray()->popup(QPoint(100, 100));
                menu->Form_MouseMove(TrayIcon::WM_RBUTTONUP);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        updates = 0;
        CommonRoutines::CommandLine = QStringLiteral("/music/pending.mp3");
        c.open();
        EXPECT_TRUE(menu->MenuTray()->isVisible());
        EXPECT_EQ(updates, 1);
        EXPECT_TRUE(CommonRoutines::CommandLine.isEmpty());
        // Hidden so that the next case opens it anew; a menu still showing would not be brought up
        // to date again.
        menu->MenuTray()->hide();
    }
}

} // namespace
