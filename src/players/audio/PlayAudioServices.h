#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the audio player window reaches in the main window and in windows that may come later:
// the tray menu's entries, the shell's transport actions, the current-song notice, the CD
// player, the song search and tag editor windows, the sleep timer, the playlist editor and the
// small pop-ups. Each entry does the least the player needs until the real routine is installed
// at start-up.
struct PlayAudioServices {
    // The check mark of a tray-menu entry (mnuOntop, mnuMinToTray, mnuSongChange).
    std::function<bool(const QString& entry)> menuChecked = [](const QString&) { return false; };
    // Enables or disables a tray-menu entry (mnuAudio).
    std::function<void(const QString& entry, bool enabled)> setMenuEnabled = [](const QString&, bool) {};
    // The shell's Next and Stop actions; empty: the window runs its own part of them.
    std::function<void()> nextAction;
    std::function<void()> stopAction;
    // The current-song notice: shown with a text, visible, its closing timer restarted (with a
    // new interval in ms when above 0), its text replaced, unloaded.
    std::function<void(const QString& text)> showSongPopup = [](const QString&) {};
    std::function<bool()> songPopupVisible = [] { return false; };
    std::function<void(int intervalMs)> restartSongPopupTimer = [](int) {};
    std::function<void(const QString& text)> setSongPopupText = [](const QString&) {};
    std::function<void()> unloadSongPopup = [] {};
    // The CD player window goes, so that one player is open at a time.
    std::function<void()> unloadCdPlayer = [] {};
    // The song search window: open, and unloaded.
    std::function<bool()> findSongOpen = [] { return false; };
    std::function<void()> unloadFindSong = [] {};
    // The song search window opened over the player at (left, top), `width` wide (twips).
    std::function<void(qint64 left, qint64 top, qint64 width)> openFindSong = [](qint64, qint64, qint64) {};
    // The tag editor loaded on a file (null when there is none), for the player to place by its
    // size; then shown, with its border lines in the small layouts.
    std::function<QWidget*(const QString& fileName)> loadTagEditor
        = [](const QString&) { return static_cast<QWidget*>(nullptr); };
    std::function<void(QWidget* editor, bool borderVisible)> showTagEditor = [](QWidget*, bool) {};
    // The tag editor unloads; false when it refused.
    std::function<bool()> unloadTagEditor = [] { return true; };
    // The sleep timer counts down to play the audio playlist: it is restored and turned off.
    std::function<void()> stopSleepTimerForAudio = [] {};
    // The player's pop-ups (play order, playlists, playlist actions, icon menu) and every other
    // pop-up of the program go.
    std::function<void()> unloadPlayerPopups = [] {};
    std::function<void()> closePopups = [] {};
    // The icon's Minimize/Close pop-up, at the window, topmost when asked.
    std::function<void(bool onTop)> showIconMenu = [](bool) {};
    // The playlist editor on a playlist (0: a new one).
    std::function<void(qint64 playlistId)> editPlaylist = [](qint64) {};
    // The focus to the hidden main window (and back, by the caller).
    std::function<void()> focusMainWindow = [] {};
};
