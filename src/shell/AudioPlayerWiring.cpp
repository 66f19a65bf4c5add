#include "AudioPlayerWiring.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include "Menu.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "engine/AudioVideoPlayer.h"
#include "engine/MixerModule.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "players/audio/PlayAudio.h"
#include "services/CommonPaths.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/Settings.h"
#include "services/StartTrace.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/MsgDefs.h"
#include "uiservices/SystemMonitor.h"
#include "uiservices/TrayIcon.h"
#include "widgets/PushButton.h"

namespace {

QAction* trayEntry(const QString& name)
{
    Menu* menu = Menu::existing();
    return menu ? menu->entry(name) : nullptr;
}

bool entryChecked(const QString& name)
{
    const QAction* entry = trayEntry(name);
    return entry && entry->isChecked();
}

void setEntryEnabled(const QString& name, bool enabled)
{
    if (QAction* entry = trayEntry(name))
        entry->setEnabled(enabled);
}

// The first audio playlist by identifier, and whether `wanted` is one.
struct AudioPlaylists {
    qint64 first = 0;
    bool holdsWanted = false;
};

AudioPlaylists readAudioPlaylists(qint64 wanted)
{
    AudioPlaylists found;
    DbAccess::Rows rows = DatabaseOperations::DbConnection.rows(
        QStringLiteral("SELECT PlaylistID FROM PlaylistHeader WHERE PlaylistType = 'A' ORDER BY PlaylistID"));
    while (rows.next()) {
        const qint64 id = rows.int64(0).value_or(0);
        if (found.first == 0 && id != 0)
            found.first = id;
        if (id == wanted)
            found.holdsWanted = true;
    }
    return found;
}

void unloadAudioPlayer()
{
    if (PlayAudio* player = PlayAudio::existing())
        player->Unload();
}

// The three controls a shown player always has in sight.
void showPlayerControls(PlayAudio* player)
{
    player->Check1()->setVisible(true);
    player->Slider1()->setVisible(true);
    player->Slider2()->setVisible(true);
}

void restoreAndShow(PlayAudio* player)
{
    player->setWindowState(player->windowState() & ~Qt::WindowMinimized);
    player->show();
}

// The rest of the start-up's auto-start: the open player comes back, or the playlist starts;
// then the window is minimised or given the focus as the tray menu says.
void autoStartAudioPlayer()
{
    if (CommonRoutines::ExitInProgress)
        return;
    if (OrvalenModule::AudioPlayerActive && PlayAudio::existing()) {
        restoreAndShow(PlayAudio::existing());
    } else {
        StartAudioPlaylist(true, false);
        if (OrvalenModule::CurrentPlaylistID == 0)
            return;
    }
    PlayAudio* player = PlayAudio::existing();
    if (!player)
        return;
    showPlayerControls(player);
    if (entryChecked(QStringLiteral("mnuOpenMinimized"))) {
        QCoreApplication::processEvents();
        if (PlayAudio* p = PlayAudio::existing()) {
            p->Header_FormMinimize();
            p->DisplayBalloon();
        }
    } else {
        setEntryEnabled(QStringLiteral("mnuAudio"), false);
        QCoreApplication::processEvents();
        if (PlayAudio* p = PlayAudio::existing())
            p->activateWindow();
    }
}

void askForNewPlaylist()
{
    MsgDefs::AppMessageBox().MsgBox(
        QStringLiteral("You do not have any playlists defined.\r\nDo you wish to create one now?"), 36,
        QStringLiteral("Create New Playlist"));
    // The playlist editor opens here once it exists.
}

// The command line's file branch, until the whole command handling lands: an existing file becomes
// the pending file that the process timer opens; anything else is dropped. True when handled.
bool takeFileArgument()
{
    if (CommonRoutines::ExitInProgress || CommonRoutines::CommandLine.isEmpty())
        return false;
    QString path = CommonRoutines::CommandLine;
    if (path.startsWith(QLatin1Char('"')))
        path.remove(0, 1);
    if (path.endsWith(QLatin1Char('"')))
        path.chop(1);
    Settings::Write(Settings::CommandLine1, QString());
    CommonRoutines::CommandFolder.clear();
    CommonRoutines::CommandFileName.clear();
    const QFileInfo file(path);
    if (!file.exists() || file.isDir()) {
        CommonRoutines::CommandLine.clear();
        return false;
    }
    CommonRoutines::CommandLine = file.absoluteFilePath();
    CommonRoutines::CommandFileName = CommonRoutines::GetFileName(CommonRoutines::CommandLine);
    CommonRoutines::CommandFolder = CommonRoutines::GetFilePath(CommonRoutines::CommandLine);
    if (Menu* menu = Menu::existing())
        menu->ProcessTimer()->start();
    return true;
}

} // namespace

void ProcessAudioCommand()
{
    if (MixerModule::GetSoundDevices() == 0) {
        MsgDefs::AppMessageBox().MsgBox(
            QStringLiteral("Your computer is not configured to play audio files"), 48, QStringLiteral("Sound Setup"));
        return;
    }
    if (CommonRoutines::CommandLine.isEmpty()
        || CommonRoutines::GetFileCategory(CommonRoutines::CommandLine) != QLatin1String("A"))
        return;
    OrvalenModule::CurrentPlaylistID = 0;
    StartTrace::Mark("command processed");
    PlayAudio* player = PlayAudio::instance();
    StartTrace::Mark("audio player loaded");
    if (!player)
        return;
    if (player->Height() > PlayAudio::kSmallLayoutThreshold && player->isMinimized())
        player->setWindowState(player->windowState() & ~Qt::WindowMinimized);
    player->LargeSize = PlayAudio::kSingleSong;
    if (!player->LoadAudio()) {
        if (PlayAudio* p = PlayAudio::existing())
            p->Unload();
        return;
    }
    StartTrace::Mark("audio file playing");
    player = PlayAudio::existing();
    if (!player)
        return;
    player->setWindowState(player->windowState() & ~Qt::WindowMinimized);
    player->show();
    OrvalenModule::AudioPlayerActive = true;
    player->SetSmall(true, true);
    QCoreApplication::processEvents();
    if (PlayAudio* p = PlayAudio::existing()) {
        showPlayerControls(p);
        p->activateWindow();
        QCoreApplication::processEvents();
        if (PushButton* pause = p->button(QStringLiteral("pauseButton")))
            pause->SetFocus();
    }
}

void StartAudioPlaylist(bool quiet, bool loadOnly)
{
    if (CommonRoutines::ExitInProgress)
        return;
    if (MixerModule::GetSoundDevices() == 0) {
        MsgDefs::AppMessageBox().MsgBox(
            QStringLiteral("Your computer is not configured to play audio files"), 48, QStringLiteral("Sound Setup"));
        return;
    }
    OrvalenModule::CurrentPlaylistID = OrvalenModule::GetSelectedAudioPlaylist();
    const AudioPlaylists playlists = readAudioPlaylists(OrvalenModule::CurrentPlaylistID);
    if (!playlists.holdsWanted) {
        OrvalenModule::CurrentPlaylistID = playlists.first;
        if (playlists.first < 1) {
            unloadAudioPlayer();
            if (!quiet)
                askForNewPlaylist();
            return;
        }
        Settings::Write(Settings::AudioPlaylistSelected, QString::number(playlists.first));
        OrvalenModule::SetSelectedAudioPlaylist(playlists.first);
    }
    if (OrvalenModule::AudioPlayerActive && PlayAudio::existing()
        && PlayAudio::existing()->CurrentPlaylist != OrvalenModule::CurrentPlaylistID) {
        unloadAudioPlayer();
        QCoreApplication::processEvents();
    }
    PlayAudio* player = PlayAudio::instance();
    if (!player)
        return;
    player->CurrentPlaylist = OrvalenModule::CurrentPlaylistID;
    player->SetLarge(false);
    if (loadOnly || !PlayAudio::existing())
        return;
    player->GetNextItem(false);
    player = PlayAudio::existing();
    if (!player)
        return;
    player->show();
    if (PushButton* pause = player->button(QStringLiteral("pauseButton")))
        pause->SetFocus();
    player->setWindowState(player->windowState() & ~Qt::WindowMinimized);
    showPlayerControls(player);
    OrvalenModule::AudioPlayerActive = true;
}

void OpenAudioPlayer()
{
    if (CommonRoutines::ExitInProgress)
        return;
    PlayAudio* player = PlayAudio::existing();
    if (OrvalenModule::AudioPlayerActive && player) {
        if (player->CurrentPlaylist != OrvalenModule::CurrentPlaylistID) {
            player->Unload();
            QCoreApplication::processEvents();
            StartAudioPlaylist(false, false);
            if (OrvalenModule::CurrentPlaylistID == 0)
                return;
        } else {
            restoreAndShow(player);
        }
    } else {
        StartAudioPlaylist(false, false);
        if (OrvalenModule::CurrentPlaylistID == 0)
            return;
    }
    player = PlayAudio::existing();
    if (!player)
        return;
    showPlayerControls(player);
    setEntryEnabled(QStringLiteral("mnuAudio"), false);
    QCoreApplication::processEvents();
    if (PlayAudio* p = PlayAudio::existing())
        p->activateWindow();
}

void installAudioPlayer()
{
    MenuServices& svc = Menu::services();
    svc.startAudioPlaylist = &StartAudioPlaylist;
    svc.testCommandLine = &takeFileArgument;
    svc.processCommand = &ProcessAudioCommand;
    svc.autoStartAudioPlayer = &autoStartAudioPlayer;
    // The double click on the tray icon opens the player; the rest stays with the tray's handler.
    svc.trayMouse = [previous = svc.trayMouse](int message) {
        if (message == TrayIcon::WM_LBUTTONDBLCLK)
            OpenAudioPlayer();
        else
            previous(message);
    };
    svc.transportAction = [previous = svc.transportAction](int action) {
        PlayAudio* player = PlayAudio::existing();
        if (action == int(OrvalenModule::TransportAction::Stop) && OrvalenModule::AudioPlayerActive && player)
            player->StopFromShell();
        else
            previous(action);
    };
    // The main form is made after the wiring: its entry is connected once the event loop runs.
    QTimer::singleShot(0, qApp, [] {
        if (QAction* entry = trayEntry(QStringLiteral("mnuAudio")))
            QObject::connect(entry, &QAction::triggered, entry, [] { OpenAudioPlayer(); });
    });

    PlayAudioServices& player = PlayAudio::services();
    player.menuChecked = &entryChecked;
    player.setMenuEnabled = &setEntryEnabled;

    OrvalenModule::AudioPlayerPlaylistHook = [] {
        const PlayAudio* p = PlayAudio::existing();
        return p ? p->CurrentPlaylist : qint64(0);
    };
    OrvalenModule::UnloadAudioPlayerHook = &unloadAudioPlayer;
}
