#pragma once

#include <QString>

#include <functional>

#include "uiservices/SystemMonitor.h"
#include "uiservices/WindowServices.h"

class QWidget;

// What the main form's public actions (transport, jumps, volume, window and search actions) work
// on in the player windows and the notices. The players install their side at start-up; until a
// window is installed its entries do the least: there is no player, no notice and no search.

// The audio player's members the transport actions use: its media control, position timer,
// position slider and playlist grid. Assigning the slider's value moves the media; assigning the
// row plays that row.
class AudioTransport {
public:
    virtual ~AudioTransport() = default;
    // AudioPlayer1.PlayState: 0 stopped, 1 paused, 2 playing, 3 idle, 4 anything else.
    virtual int PlayState() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Timer off, slider at 0, the stop under PressedStop with one turn of the event loop inside.
    virtual void Stop() = 0;
    virtual void SetPositionTimer(bool on) = 0;
    // AudioPlayer1.CurrentTime, "mm:ss".
    virtual QString CurrentTime() const = 0;
    virtual int Value() const = 0;
    virtual int Max() const = 0;
    virtual int LargeChange() const = 0;
    virtual void SetValue(int seconds) = 0;
    virtual void SetCurrentPosition(int seconds) = 0;
    virtual int Row() const = 0;
    virtual int Rows() const = 0;
    virtual void SetRow(int row) = 0;
    virtual bool AudioPlaylistMode() const = 0;
    virtual void GetPrevItem() = 0;
    virtual void GetNextItem() = 0;
    virtual bool Minimized() const = 0;
};

// The CD player's side of the same actions. The player runs its own part of the seven transport
// actions and the jumps by its disc's play order; the row moves need its track numbers.
class CdTransport {
public:
    virtual ~CdTransport() = default;
    virtual void Run(OrvalenModule::TransportAction action) = 0;
    // Nothing while the window is minimised.
    virtual void Jump(int seconds, bool forward) = 0;
    virtual int CurrentTrack() const = 0;
    virtual int NmbrTracks() const = 0;
    // PreviousTrack = 0, then the track grid's row: the disc plays that track.
    virtual void PlayTrack(int track) = 0;
};

// The window actions' part of the players, the notices and the song search.
struct ActionServices {
    // The active player's transport side while its window is loaded, else null.
    std::function<AudioTransport*()> audio = [] { return static_cast<AudioTransport*>(nullptr); };
    std::function<CdTransport*()> cd = [] { return static_cast<CdTransport*>(nullptr); };

    // The audio player: its layout (PlayAudio.LargeSize), its minimise action, its keep-on-top
    // record, its search button.
    std::function<int()> audioLargeSize = [] { return 0; };
    std::function<void()> minimizeAudio = [] {};
    std::function<void()> audioSearchButton = [] {};
    // The CD player's minimise action and its title editor.
    std::function<void()> minimizeCd = [] {};
    std::function<void()> unloadCdTitleEditor = [] {};
    // A player window's keep-on-top record (ItsOnTop); null for another window.
    std::function<bool*(QWidget* player)> itsOnTop = [](QWidget*) { return static_cast<bool*>(nullptr); };

    // The current-song notice unloads (nothing when it is not loaded).
    std::function<void()> unloadSongPopup = [] {
        if (const auto& unload = OrvalenModule::WindowHooks().unloadSongPopup)
            unload();
    };
    // The volume notice: VolumePopup.Popup with the text at its default place, and, while it is
    // shown, its text replaced with its close timer started again (same window, same place).
    std::function<void(const QString& text)> popupVolume = [](const QString&) {};
    std::function<void(const QString& text)> replaceVolumeText = [](const QString&) {};

    // The song search (FindSong) free-floating at (left, top) twips, headed by `heading`, with
    // its border shown; the focus to it; the search and the tag editor unloaded.
    std::function<void(const QString& heading, int left, int top)> openFreeSearch = [](const QString&, int, int) {};
    std::function<void()> focusSearch = [] {};
    std::function<void()> unloadSearch = [] {};
    std::function<void()> unloadTagEditor = [] {};
};

// The alarm clock, the sleep timer, the hidden hotkey window and the tray's two-line notice, as
// the tray entries reach them.
struct TimerServices {
    // The alarm clock: shown in normal state with its day boxes and play options, loaded without
    // showing (the loaded window runs the alarm), unloaded.
    std::function<void()> showAlarm = [] {};
    std::function<void()> loadAlarm = [] {};
    std::function<void()> unloadAlarm = [] {};
    // The sleep timer window while it is loaded, else null; shown and given the focus on its
    // switch; its switch; its switch's caption ("Turn &On" while the timer is off); unloaded.
    std::function<QWidget*()> sleepWindow = [] { return static_cast<QWidget*>(nullptr); };
    std::function<void()> showSleep = [] {};
    std::function<void()> sleepButtonClick = [] {};
    std::function<QString()> sleepButtonCaption = [] { return QString(); };
    std::function<void()> unloadSleep = [] {};
    // The hidden hotkey window: loading it registers the global hotkeys, unloading releases them.
    std::function<void()> loadHotkeys = [] {};
    std::function<void()> unloadHotkeys = [] {};
    // The notice beside the tray with only its first two lines (VolumeMessage loaded with
    // VolumeMessageFromTray set), shown non-modal; and unloaded.
    std::function<void(const QString& first, const QString& second)> showTrayMessage
        = [](const QString&, const QString&) {};
    std::function<void()> unloadTrayMessage = [] {};
};

// The windows the Exit entry and the closing steps close in their order.
struct ExitServices {
    // The playlist editor and the options window close through their own closing, which may
    // refuse (CommonRoutines::UnloadCancelled is then set); each gets the focus back after a
    // refusal.
    std::function<void()> unloadPlaylistEditor = [] {};
    std::function<void()> focusPlaylistEditor = [] {};
    std::function<void()> unloadOptions = [] {};
    std::function<void()> focusOptions = [] {};
    // The about box and the players' small pop-ups (playlist chooser and its menu, play-order
    // pop-up, drop-down lists), closed before the other windows.
    std::function<void()> unloadPopups = [] {};
};
