#include "TimerWiring.h"

#include <QPointer>

#include "Menu.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransRadio.h"
#include "controls/lists/NewMenu.h"
#include "editor/PlayListEditor.h"
#include "players/audio/MenuPopup.h"
#include "players/audio/PlayAudio.h"
#include "players/audio/PlayAudioServices.h"
#include "players/audio/Playlists.h"
#include "players/audio/PlaylistsPopup.h"
#include "players/cd/PlayCD.h"
#include "players/cd/PlayCDServices.h"
#include "services/OrvalenModule.h"
#include "timers/alarm/AlarmServices.h"
#include "timers/sleep/SleepServices.h"
#include "timers/sleep/SleepTimer.h"

#include <QCoreApplication>

namespace {

// The playlist chooser below a timer window's Open button, its right edge at `rightEdge`; it is
// never topmost, and what it opens is marked as opened by a timer window.
void showChooser(qint64 top, qint64 rightEdge, int maxHeight, int maxWidth)
{
    Playlists* popup = Playlists::instance();
    popup->setTop(top);
    popup->Display(maxHeight, maxWidth, false);
    popup->setLeft(rightEdge - popup->NewMenu1()->Width());
    popup->CalledFromAlarm = true;
}

// The timer windows' icon menu: Minimize and Close at the pointer, never topmost.
void showWindowMenu(QWidget* window)
{
    MenuPopup::instance()->Display(window, false);
}

void unloadChooser()
{
    PlaylistsPopup::UnloadExisting();
    if (Playlists* popup = Playlists::existing())
        popup->Unload();
}

// A timer closes the editor only when that needs no question: a ring or the end of a sleep
// period must never wait on a prompt, and unsaved changes are not thrown away unasked.
void unloadUnchangedEditor()
{
    if (PlayListEditor* editor = PlayListEditor::existing(); editor && !editor->HasUnsavedChanges())
        editor->close();
}

// A player that closes while the sleep timer counts down to stop its music turns the timer off,
// bringing a minimised timer window back first.
void stopSleepTimerFor(size_t option)
{
    if (!OrvalenModule::SleepTimerRunning)
        return;
    SleepTimer* timer = SleepTimer::existing();
    if (!timer || !timer->playOption.at(option)->Value())
        return;
    if (timer->isMinimized())
        timer->showNormal();
    if (timer->IsOn())
        timer->sleepButton_Click();
}

void installAlarmPlayers()
{
    AlarmServices& alarm = alarmServices();
    alarm.unloadPlayListEditor = &unloadUnchangedEditor;
    alarm.playAudioPlaylist = [] {
        AudioPlayerServices& audio = Menu::players().audio;
        // The first song's message lets events run, and the window may be unloaded meanwhile.
        const QPointer<QWidget> window = audio.load();
        if (!window)
            return;
        audio.setCurrentPlaylist(OrvalenModule::CurrentPlaylistID);
        audio.setLarge(false);
        audio.getNextItem(false);
        if (!window || audio.window() != window)
            return;
        if (PlayAudio* player = PlayAudio::existing())
            player->CalledFromAlarm = true;
        window->setWindowState(window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        window->show();
        audio.showControls();
        OrvalenModule::AudioPlayerActive = true;
        audio.focusPauseButton();
    };
    alarm.startAudioFileContinuous = [] {
        // Ticking the box loads the player; its click handler turns repeat on and stores it.
        PlayAudio* player = PlayAudio::instance();
        player->Check1()->setValue(1);
        player->CalledFromAlarm = true;
    };
    alarm.playCD = [] {
        Menu::players().cd.loadAudio(false);
        if (PlayCD* player = PlayCD::existing())
            player->CalledFromAlarm = true;
    };
    alarm.showPlaylists = [](int top, int maxHeight, int maxWidth, int rightEdge) {
        showChooser(top, qint64(rightEdge) + 60, maxHeight, maxWidth);
    };
    alarm.unloadPlaylists = &unloadChooser;
    alarm.showMenuPopup = &showWindowMenu;
}

void installSleepPlayers()
{
    SleepServices& sleep = sleepServices();
    sleep.audioPlayerShowsSingleFile = [] {
        const PlayAudio* player = PlayAudio::existing();
        return player && player->LargeSize == PlayAudio::kSingleSong;
    };
    sleep.unloadPlaylistEditor = &unloadUnchangedEditor;
    sleep.unloadPlaylistPopups = &unloadChooser;
    sleep.showWindowMenu = &showWindowMenu;
    sleep.showPlaylistChooser = [](double top, double rightEdge, int maxHeight, int maxWidth) {
        showChooser(qRound64(top), qRound64(rightEdge), maxHeight, maxWidth);
    };
    PlayAudio::services().stopSleepTimerForAudio = [] { stopSleepTimerFor(1); };
    PlayCD::services().stopSleepTimerForCd = [] { stopSleepTimerFor(2); };
}

} // namespace

void installTimerPlayers()
{
    installAlarmPlayers();
    installSleepPlayers();
}
