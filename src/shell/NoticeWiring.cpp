/*
 * Connects the notice windows to the code that uses them, by filling the callback tables of the
 * shared window hooks, both players, the main form's actions, the tray's timer switches and the
 * alarm clock. Installing opens no notice: a window is looked up or made when a callback runs.
 * Callbacks that open a notice make it if need be, while those that change the song notice's text
 * or timing act only on one that exists.
 */
#include "NoticeWiring.h"

#include <QLabel>
#include <QTimer>

#include "ActionServices.h"
#include "Menu.h"
#include "engine/MixerModule.h"
#include "players/audio/PlayAudio.h"
#include "players/cd/PlayCD.h"
#include "players/notices/SongPopup.h"
#include "players/notices/VolumeMessage.h"
#include "players/notices/VolumePopup.h"
#include "services/OrvalenModule.h"
#include "timers/alarm/AlarmServices.h"
#include "uiservices/WindowServices.h"

namespace {

// Null while no song notice exists, so callers test the result. It is looked up afresh on each
// call, as the notice may have been unloaded since the last one.
QTimer* songCloseTimer()
{
    SongPopup* notice = SongPopup::existing();
    return notice ? notice->Timer3() : nullptr;
}

} // namespace

// None of the functions stored here captures anything, so no table holds a pointer to a window
// that may be gone.
void installNotices()
{
    OrvalenModule::WindowServiceHooks& hooks = OrvalenModule::WindowHooks();
    hooks.songPopup = [](const QString& text) { SongPopup::instance()->Popup(text); };
    hooks.unloadSongPopup = &SongPopup::UnloadIfLoaded;
    hooks.songCloseTimer = &songCloseTimer;
    hooks.unloadVolumePopup = &VolumePopup::UnloadIfLoaded;

    // The notice's unloading stops the active player's timer that rewrites its text.
    SongPopup::PlayerNoticeTimerOff() = [] {
        if (OrvalenModule::AudioPlayerActive) {
            if (PlayAudio* player = PlayAudio::existing())
                player->Timer(3)->stop();
        }
    };

    PlayAudioServices& audio = PlayAudio::services();
    audio.showSongPopup = &OrvalenModule::CloseSongPopup;
    audio.songPopupVisible = [] { return OrvalenModule::SongPopupVisible; };
    audio.restartSongPopupTimer = [](int intervalMs) {
        if (QTimer* timer = songCloseTimer()) {
            timer->stop();
            // Zero or less keeps the interval the timer already has: 3000 gives the notice three
            // more seconds, 0 a full run of its previous interval.
            if (intervalMs > 0)
                timer->setInterval(intervalMs);
            timer->start();
        }
    };
    // Text that arrives while no notice exists is dropped; it does not open one.
    audio.setSongPopupText = [](const QString& text) {
        if (SongPopup* notice = SongPopup::existing())
            notice->SetSongTitle(text);
    };
    audio.unloadSongPopup = &SongPopup::UnloadIfLoaded;
    PlayCDServices& cd = PlayCD::services();
    cd.unloadSongPopup = &SongPopup::UnloadIfLoaded;
    cd.setSongPopupText = [](const QString& text) {
        if (SongPopup* notice = SongPopup::existing())
            notice->SetSongTitle(text);
    };

    // The main form's volume and mute actions: a new notice, or the shown one's text replaced
    // and its close timer started again where it stands.
    ActionServices& actions = Menu::actions();
    actions.popupVolume = [](const QString& text) { VolumePopup::instance()->Popup(text); };
    actions.replaceVolumeText = [](const QString& text) {
        VolumePopup* notice = VolumePopup::existing();
        if (!notice) {
            VolumePopup::instance()->Popup(text);
            return;
        }
        // The mute switch is read at this moment, so the text goes with the mixer's present state.
        notice->VolumeMsg()->setText(VolumePopup::TextFor(text, MixerModule::GetMixerSwitch(MixerModule::MasterMute)));
        // Starting a running timer begins its interval again, so repeated volume steps keep one
        // notice open.
        notice->Timer1()->start();
    };

    // The tray's alarm and sleep switches: the reminder in its short two-line form.
    TimerServices& timers = Menu::timers();
    timers.showTrayMessage = [](const QString& first, const QString& second) {
        VolumeMessage::UnloadIfLoaded();
        // Set after the old message is unloaded and before the new one is loaded, so the loading
        // already finds it true.
        OrvalenModule::VolumeMessageFromTray = true;
        VolumeMessage* message = VolumeMessage::Load();
        message->Label(1)->setText(first);
        message->Label(2)->setText(second);
        message->Display();
    };
    timers.unloadTrayMessage = &VolumeMessage::UnloadIfLoaded;

    AlarmServices& alarm = alarmServices();
    // Unlike the tray's message, this sets neither the labels nor the tray flag.
    alarm.showVolumeMessage = [] { VolumeMessage::Load()->Display(); };
    alarm.unloadVolumeMessage = &VolumeMessage::UnloadIfLoaded;
}
