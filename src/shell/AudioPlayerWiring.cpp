#include "AudioPlayerWiring.h"

#include <QAction>

#include "Menu.h"
#include "PlayerServices.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "library/CurrentPlaylist.h"
#include "players/audio/MenuPopup.h"
#include "players/audio/PlayAudio.h"
#include "players/cd/PlayCD.h"
#include "services/OrvalenModule.h"
#include "timers/hotkeys/Hotkeys.h"
#include "uiservices/SystemMonitor.h"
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

void unloadAudioPlayer()
{
    if (PlayAudio* player = PlayAudio::existing())
        player->Unload();
}

} // namespace

void installAudioPlayer()
{
    AudioPlayerServices& audio = Menu::players().audio;
    audio.window = [] { return static_cast<QWidget*>(PlayAudio::existing()); };
    audio.load = [] { return static_cast<QWidget*>(PlayAudio::instance()); };
    audio.unload = &unloadAudioPlayer;
    audio.currentPlaylist = [] {
        const PlayAudio* p = PlayAudio::existing();
        return p ? p->CurrentPlaylist : qint64(0);
    };
    audio.setCurrentPlaylist = [](qint64 id) {
        if (PlayAudio* p = PlayAudio::instance())
            p->CurrentPlaylist = id;
    };
    audio.setLarge = [](bool directSize) {
        if (PlayAudio* p = PlayAudio::instance())
            p->SetLarge(directSize);
    };
    audio.setSmall = [](bool directSize, bool singleSong) {
        if (PlayAudio* p = PlayAudio::instance())
            p->SetSmall(directSize, singleSong);
    };
    audio.setLargeSize = [](int size) {
        if (PlayAudio* p = PlayAudio::instance())
            p->LargeSize = size;
    };
    audio.getNextItem = [](bool skipPlay) {
        if (PlayAudio* p = PlayAudio::existing())
            p->GetNextItem(skipPlay);
    };
    audio.loadAudio = [] {
        PlayAudio* p = PlayAudio::instance();
        return p && p->LoadAudio();
    };
    audio.showControls = [] {
        if (PlayAudio* p = PlayAudio::existing()) {
            p->Check1()->setVisible(true);
            p->Slider1()->setVisible(true);
            p->Slider2()->setVisible(true);
        }
    };
    audio.focusPauseButton = [] {
        if (PlayAudio* p = PlayAudio::existing()) {
            if (PushButton* pause = p->button(QStringLiteral("pauseButton")))
                pause->SetFocus();
        }
    };
    audio.stopPlaying = [] {
        if (PlayAudio* p = PlayAudio::existing())
            p->StopFromShell();
    };
    audio.displayBalloon = [] {
        if (PlayAudio* p = PlayAudio::existing())
            p->DisplayBalloon();
    };

    // The shell's transport actions run the audio player's part while it is the active player.
    MenuServices& svc = Menu::services();
    svc.transportAction = [previous = svc.transportAction](int action) {
        PlayAudio* player = PlayAudio::existing();
        if (OrvalenModule::AudioPlayerActive && player)
            player->RunTransportAction(static_cast<OrvalenModule::TransportAction>(action));
        else
            previous(action);
    };

    PlayAudioServices& player = PlayAudio::services();
    player.menuChecked = &entryChecked;
    player.setMenuEnabled = &setEntryEnabled;
    player.transportAction
        = [](OrvalenModule::TransportAction action) { Menu::services().transportAction(int(action)); };
    player.editPlaylist = [](qint64 playlistId, bool calledFromAlarm) {
        Menu::players().open.openPlaylistEditor(playlistId, calledFromAlarm);
    };
    player.openAudioPlayer = [] {
        if (Menu* menu = Menu::existing())
            menu->mnuAudio_Click();
    };
    player.loadedHotkeyLetter = &Hotkeys::LoadedLetter;
    // The caption-bar icon's small menu of the CD player is the players' shared one.
    PlayCD::services().showIconMenu = [](QWidget* owner, bool onTop) { MenuPopup::instance()->Display(owner, onTop); };

    OrvalenModule::AudioPlayerPlaylistHook = [] {
        const PlayAudio* p = PlayAudio::existing();
        return p ? p->CurrentPlaylist : qint64(0);
    };
    OrvalenModule::UnloadAudioPlayerHook = &unloadAudioPlayer;
}
