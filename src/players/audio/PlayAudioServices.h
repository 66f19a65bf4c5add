#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>

#include "uiservices/SystemMonitor.h"

// What the audio player window reaches in the main window and in windows that may come later:
// the tray menu's entries, the shell's transport actions, the current-song notice, the CD
// player, the song search and tag editor windows, the sleep timer, the playlist editor and the
// small pop-ups. Each entry does the least the player needs until the real routine is installed
// at start-up.
struct PlayAudioServices {
    // A load of the window is over (played, failed and told, or given up): a command waiting for
    // it may go on.
    std::function<void()> loadEnded = [] {};
    // The check mark of a tray-menu entry (mnuOntop, mnuMinToTray, mnuSongChange).
    std::function<bool(const QString& entry)> menuChecked = [](const QString&) { return false; };
    // Enables or disables a tray-menu entry (mnuAudio).
    std::function<void(const QString& entry, bool enabled)> setMenuEnabled = [](const QString&, bool) {};
    // The shell's transport actions and jumps, which pick the active player; empty: the window
    // runs its own part of them.
    std::function<void(OrvalenModule::TransportAction)> transportAction;
    std::function<void(int seconds, bool forward)> jump;
    // The letter of a transport hotkey (0 play .. 6 next) while the hotkey window is loaded;
    // empty otherwise (the stored settings then give it).
    std::function<QString(int command)> loadedHotkeyLetter = [](int) { return QString(); };
    // The current-song notice: shown with a text, visible, its closing timer restarted (with a
    // new interval in ms when above 0), its text replaced, unloaded.
    std::function<void(const QString& text)> showSongPopup = [](const QString&) {};
    std::function<bool()> songPopupVisible = [] { return false; };
    std::function<void(int intervalMs)> restartSongPopupTimer = [](int) {};
    std::function<void(const QString& text)> setSongPopupText = [](const QString&) {};
    std::function<void()> unloadSongPopup = [] {};
    // The CD player window goes, so that one player is open at a time.
    std::function<void()> unloadCdPlayer = [] {};
    // The song search window: open, unloaded, and shown borderless at (left, top), `width`
    // wide (all twips).
    std::function<bool()> findSongOpen = [] { return false; };
    std::function<void()> unloadFindSong = [] {};
    std::function<void(int left, int top, int width)> showFindSong = [](int, int, int) {};
    // The tag editor unloads; false when it refused.
    std::function<bool()> unloadTagEditor = [] { return true; };
    // The tag editor on a file: it loads, asks `place` for its top-left from its own size (both
    // twips), widens itself by 60 twips, shows its border when asked, and shows.
    using Placement = std::function<QPoint(const QSize& editorTwips)>;
    std::function<void(const QString& fileName, const Placement& place, bool withBorder)> showTagEditor
        = [](const QString&, const Placement&, bool) {};
    // The sleep timer counts down to play the audio playlist: it is restored and turned off.
    std::function<void()> stopSleepTimerForAudio = [] {};
    // Every other pop-up of the program goes (the song and volume notices).
    std::function<void()> closePopups = [] {};
    // The playlist editor on a playlist (0: a new one); `calledFromAlarm` is handed to it.
    std::function<void(qint64 playlistId, bool calledFromAlarm)> editPlaylist = [](qint64, bool) {};
    // The tray menu's audio-player entry (opens the player on the current playlist).
    std::function<void()> openAudioPlayer = [] {};
    // The focus to the hidden main window (and back, by the caller).
    std::function<void()> focusMainWindow = [] {};
};
