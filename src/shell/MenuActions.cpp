// The main form's public actions: transport, jumps, volume and mute, and the window and search
// actions. The players' buttons, system menus, arrow keys and the global hotkeys all end here.
// Each action decides afresh which player it works on: the audio player when it is active, else
// the CD player when it is, else none, and then no player is touched.
#include <QAction>
#include <QApplication>

#include "Menu.h"
#include "VolumeRules.h"
#include "engine/MixerModule.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/StartupTables.h"
#include "uiservices/WindowServices.h"

namespace {

using OrvalenModule::TransportAction;

// A song counts as just started while its elapsed time shows one of these: restart then goes
// to the previous song instead.
bool justStarted(const QString& elapsed)
{
    return elapsed == QLatin1String("00:00") || elapsed == QLatin1String("00:01") || elapsed == QLatin1String("00:02");
}

// Null means the audio player is not active, which sends callers on to their CD branch. activeCd
// tests the same flag again, so with the audio player active the CD player is never picked,
// whatever audio() returns.
AudioTransport* activeAudio()
{
    return OrvalenModule::AudioPlayerActive ? Menu::actions().audio() : nullptr;
}

CdTransport* activeCd()
{
    return !OrvalenModule::AudioPlayerActive && CommonRoutines::CdPlayerActive ? Menu::actions().cd() : nullptr;
}

// The active player's window while it is loaded.
QWidget* activePlayerWindow()
{
    // The audio player is tested first here too, so the window handed back belongs to the player
    // that the transport actions would choose.
    if (OrvalenModule::AudioPlayerActive)
        return Menu::players().audio.window();
    if (CommonRoutines::CdPlayerActive)
        return Menu::players().cd.window();
    return nullptr;
}

// A null window counts as not minimised, so a caller that goes on to use the pointer must test it
// separately.
bool minimised(const QWidget* window)
{
    return window && window->windowState().testFlag(Qt::WindowMinimized);
}

// Shared by play and by resuming from pause, so that the position timer is switched on again in
// both cases.
void audioPlay(AudioTransport& audio)
{
    audio.Play();
    audio.SetPositionTimer(true);
}

const QString kVolumeSuffix = QStringLiteral(" Percent");
const QString kMutedText = QStringLiteral("Muted");
const QString kSearchHeading = QStringLiteral("Playlist Search Criteria");

// The smallest layout of the audio player that still shows the playlist grid.
constexpr int kLargeLayoutFrom = 2;

} // namespace

// The one instance is built on the first call and handed out by reference, so whatever is set in
// it is seen by later callers.
ActionServices& Menu::actions()
{
    static ActionServices s;
    return s;
}

// Takes a plain number so that callers need not know the enum. Without an existing main form the
// action is dropped; no form is created for it.
void MenuServices::toTransportAction(int action)
{
    if (Menu* menu = Menu::existing())
        menu->RunTransportAction(static_cast<TransportAction>(action));
}

void Menu::RunTransportAction(TransportAction action)
{
    switch (action) {
    case TransportAction::Play:
        HotkeyPlay_HotkeyPressed();
        break;
    case TransportAction::Pause:
        HotkeyPause_HotkeyPressed();
        break;
    case TransportAction::Stop:
        HotkeyStop_HotkeyPressed();
        break;
    case TransportAction::Rewind:
        HotkeyRewind_HotkeyPressed();
        break;
    case TransportAction::FastBack:
        HotkeyFastBack_HotkeyPressed();
        break;
    case TransportAction::FastForward:
        HotkeyFastForward_HotkeyPressed();
        break;
    case TransportAction::Next:
        HotkeyNext_HotkeyPressed();
        break;
    }
}

// Runs even when no player was active. Next and moveRow do not come here; they unload the song
// popup instead.
void Menu::transportDone()
{
    ShowSongBalloon();
}

void Menu::HotkeyPlay_HotkeyPressed()
{
    if (AudioTransport* audio = activeAudio())
        audioPlay(*audio);
    else if (CdTransport* cd = activeCd())
        cd->Run(TransportAction::Play);
    transportDone();
}

void Menu::HotkeyPause_HotkeyPressed()
{
    if (AudioTransport* audio = activeAudio()) {
        constexpr int kPaused = 1;
        // Pause is a toggle: state 1 resumes through audioPlay, and any other state, not just
        // playing, takes the pausing branch.
        if (audio->PlayState() == kPaused) {
            audioPlay(*audio);
        } else {
            audio->SetPositionTimer(false);
            audio->Pause();
        }
    } else if (CdTransport* cd = activeCd()) {
        cd->Run(TransportAction::Pause);
    }
    transportDone();
}

void Menu::HotkeyStop_HotkeyPressed()
{
    if (AudioTransport* audio = activeAudio())
        audio->Stop();
    else if (CdTransport* cd = activeCd())
        cd->Run(TransportAction::Stop);
    transportDone();
}

void Menu::HotkeyRewind_HotkeyPressed()
{
    if (AudioTransport* audio = activeAudio()) {
        // The displayed text decides, not the slider: at "00:02" this goes to the previous song,
        // at "00:03" it moves the current one back to 0.
        if (justStarted(audio->CurrentTime()))
            audio->GetPrevItem();
        else
            audio->SetValue(0);
    } else if (CdTransport* cd = activeCd()) {
        cd->Run(TransportAction::Rewind);
    }
    transportDone();
}

void Menu::HotkeyFastBack_HotkeyPressed()
{
    if (AudioTransport* audio = activeAudio()) {
        // The step back is cut off at the start: from 3 with a large change of 5 the result is -2,
        // so 0 is set.
        const int back = audio->Value() - audio->LargeChange();
        audio->SetValue(back > 0 ? back : 0);
        // Setting the slider value is followed by an explicit position change, which reads the
        // value back so that both agree.
        audio->SetCurrentPosition(audio->Value());
    } else if (CdTransport* cd = activeCd()) {
        cd->Run(TransportAction::FastBack);
    }
    transportDone();
}

void Menu::HotkeyFastForward_HotkeyPressed()
{
    if (AudioTransport* audio = activeAudio()) {
        // The step ahead is cut off at the end: from 170 with a large change of 15 and a maximum
        // of 180, 185 becomes 180.
        const int ahead = audio->Value() + audio->LargeChange();
        audio->SetValue(ahead < audio->Max() ? ahead : audio->Max());
        audio->SetCurrentPosition(audio->Value());
    } else if (CdTransport* cd = activeCd()) {
        cd->Run(TransportAction::FastForward);
    }
    transportDone();
}

void Menu::HotkeyNext_HotkeyPressed()
{
    actions().unloadSongPopup();
    if (AudioTransport* audio = activeAudio()) {
        // Outside playlist mode there is no next item to fetch, so the slider goes to its maximum
        // instead.
        if (audio->AudioPlaylistMode())
            audio->GetNextItem();
        else
            audio->SetValue(audio->Max());
    } else if (CdTransport* cd = activeCd()) {
        cd->Run(TransportAction::Next);
    }
}

// Rows and tracks count from 1 and do not wrap: a step of -1 from row 1 gives 0 and is ignored, as
// is a step past the last one. The popup is unloaded even then. For a CD the step plays the new
// track, while for audio it only sets the row.
void Menu::moveRow(int step)
{
    actions().unloadSongPopup();
    if (AudioTransport* audio = activeAudio()) {
        const int row = audio->Row() + step;
        if (row >= 1 && row <= audio->Rows())
            audio->SetRow(row);
    } else if (CdTransport* cd = activeCd()) {
        const int track = cd->CurrentTrack() + step;
        if (track >= 1 && track <= cd->NmbrTracks())
            cd->PlayTrack(track);
    }
}

void Menu::HotKeyArrowLeft_HotkeyPressed()
{
    moveRow(-1);
}

void Menu::HotKeyArrowRight_HotkeyPressed()
{
    moveRow(1);
}

// The seconds are added to the slider value unscaled, so the slider must count in seconds. Both
// ends are clamped: 8 back by 10 gives 0, and a forward jump stops at the maximum. A minimised
// audio player ignores jumps; the CD player gets no such test here.
void Menu::jump(int seconds, bool forward)
{
    if (AudioTransport* audio = activeAudio()) {
        if (audio->Minimized())
            return;
        const int v = audio->Value();
        if (forward)
            audio->SetValue(v + seconds < audio->Max() ? v + seconds : audio->Max());
        else
            audio->SetValue(v - seconds < 1 ? 0 : v - seconds);
        audio->SetCurrentPosition(audio->Value());
    } else if (CdTransport* cd = activeCd()) {
        cd->Jump(seconds, forward);
    }
}

void Menu::JumpBackward(int seconds)
{
    jump(seconds, false);
}

void Menu::JumpForward(int seconds)
{
    jump(seconds, true);
}

// ---- volume and mute ----

void Menu::showVolume(const QString& text)
{
    // A popup already on screen only has its text replaced, so repeated key presses do not open
    // another one.
    ActionServices& a = actions();
    if (OrvalenModule::VolumePopupVisible)
        a.replaceVolumeText(text);
    else
        a.popupVolume(text);
}

// The rule maps the current master volume to the new one, and the other two channels are set to
// that same number rather than stepped from their own. If the master reads 50 and the rule gives
// 49, all three become 49 and the popup says "49 Percent".
void Menu::stepVolumeTo(int (*rule)(int volume))
{
    // A read that fails counts as 0: the down steps then leave the mixer alone.
    const int volume = MixerModule::GetMixerValue(MixerModule::MasterVolume);
    const int next = rule(volume);
    // At a limit, where the rule returns its input, nothing is written, so differing CD and wave
    // levels stay as they are; the popup still appears.
    if (next != volume) {
        MixerModule::SetMixerValue(MixerModule::MasterVolume, next);
        MixerModule::SetMixerValue(MixerModule::CdVolume, next);
        MixerModule::SetMixerValue(MixerModule::WaveVolume, next);
    }
    actions().unloadSongPopup();
    showVolume(QString::number(next) + kVolumeSuffix);
}

void Menu::HotKeyVolDown_HotkeyPressed()
{
    stepVolumeTo(&VolumeRules::Down1);
}

void Menu::HotKeyVolUp_HotkeyPressed()
{
    stepVolumeTo(&VolumeRules::Up1);
}

void Menu::HotKeyVolDown2_HotkeyPressed()
{
    stepVolumeTo(&VolumeRules::Down5);
}

void Menu::HotKeyVolUp2_HotkeyPressed()
{
    stepVolumeTo(&VolumeRules::Up5);
}

void Menu::HotKeyMute_HotkeyPressed()
{
    // Only the master switch changes. The volume levels are not touched, so unmuting can read the
    // level back from the mixer and show it.
    if (MixerModule::GetMixerSwitch(MixerModule::MasterMute)) {
        MixerModule::SetMixerSwitch(MixerModule::MasterMute, false);
        showVolume(QString::number(MixerModule::GetMixerValue(MixerModule::MasterVolume)) + kVolumeSuffix);
    } else {
        MixerModule::SetMixerSwitch(MixerModule::MasterMute, true);
        showVolume(kMutedText);
    }
}

// ---- window and search actions ----

void Menu::HotKeyPlaylist_HotkeyPressed()
{
    ActionServices& a = actions();
    if (m_entries.value(QStringLiteral("mnuAudio"))->isEnabled()) {
        // An inactive player, or one in a layout without the grid, is opened through the menu
        // action. A large minimised one is restored below, and a large visible one falls through
        // to be minimised, which makes the key a toggle. A disabled menu entry also leads straight
        // to minimising.
        if (!OrvalenModule::AudioPlayerActive || a.audioLargeSize() < kLargeLayoutFrom) {
            mnuAudio_Click();
            return;
        }
        QWidget* window = players().audio.window();
        if (minimised(window)) {
            // Only the minimised bit is cleared, so a maximised window comes back maximised.
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->show();
            OutsideCommands::DoEvents();
            players().audio.showControls();
            return;
        }
    }
    a.unloadSearch();
    a.unloadTagEditor();
    a.minimizeAudio();
}

void Menu::HotKeyPlayCD_HotkeyPressed()
{
    QWidget* window = players().cd.window();
    // A visible CD player is minimised, after its title editor is unloaded; in all other cases the
    // key tries to open or restore it.
    if (CommonRoutines::CdPlayerActive && window && !minimised(window)) {
        actions().unloadCdTitleEditor();
        actions().minimizeCd();
        return;
    }
    // The entry's enabled state is read next and decides between opening and restoring, so the
    // menu is brought up to date first.
    UpdateTrayMenu();
    if (m_entries.value(QStringLiteral("mnuCD"))->isEnabled()) {
        mnuCD_Click();
    } else if (CommonRoutines::CdPlayerActive && window) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        focusWindow(window);
    }
}

void Menu::HotKeyOnTop_HotkeyPressed()
{
    QWidget* window = activePlayerWindow();
    if (!window || minimised(window))
        return;
    // The result points at the window's own flag, which is flipped in place; null means there is
    // no flag for this window and nothing changes.
    bool* itsOnTop = actions().itsOnTop(window);
    if (!itsOnTop)
        return;
    const bool onTop = !*itsOnTop;
    CommonRoutines::SetTopMost(window, onTop);
    *itsOnTop = onTop;
}

void Menu::openFreeSearch()
{
    actions().openFreeSearch(kSearchHeading, int(OrvalenModule::FindSongLeft), int(OrvalenModule::FindSongTop));
}

void Menu::HotKeyPlaylistSearch_HotkeyPressed()
{
    if (CommonRoutines::ExitInProgress)
        return;
    ActionServices& a = actions();
    AudioPlayerServices& audio = players().audio;
    // With the player active, its own search button serves unless the window is minimised; then
    // the free-standing search opens. With it inactive, the player is first loaded in its small
    // layout, shown and minimised, so that the search has a loaded player behind it.
    if (OrvalenModule::AudioPlayerActive) {
        if (minimised(audio.window()))
            openFreeSearch();
        else
            a.audioSearchButton();
        return;
    }
    QWidget* window = audio.load();
    if (!window)
        return;
    OutsideCommands::DoEvents();
    audio.setLarge(false);
    // The window is asked for again because the events just run may have unloaded it.
    if (QWidget* still = audio.window())
        still->show();
    OutsideCommands::DoEvents();
    a.minimizeAudio();
    // From here on the actions above choose the audio player, even if the CD player is active too.
    OrvalenModule::AudioPlayerActive = true;
    openFreeSearch();
    OutsideCommands::DoEvents();
    a.focusSearch();
}

void Menu::mnuSearchPlaylist_Click()
{
    HotKeyPlaylistSearch_HotkeyPressed();
}

void Menu::HotKeyShowBalloon_HotkeyPressed()
{
    ShowSongBalloon();
}

void Menu::HotKeyAlarmClock_HotkeyPressed()
{
    // A missing entry yields null, and the key then does nothing. Triggering the entry runs the
    // same code as choosing it in the menu.
    if (QAction* entry = m_entries.value(QStringLiteral("mnuAlarmStartStop")))
        entry->trigger();
}

void Menu::HotKeySleepTimer_HotkeyPressed()
{
    if (QAction* entry = m_entries.value(QStringLiteral("mnuSleepStartStop")))
        entry->trigger();
}

void Menu::HotKeyOptions_HotkeyPressed()
{
    mnuAllOptions_Click();
}
