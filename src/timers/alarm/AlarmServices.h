#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the alarm clock reaches in other windows: the players, the playlist editor, the
// speaker-volume notice, the playlist chooser, the window menu and the tray menu's alarm entry.
// The shell installs the real routines at start-up (shell/ServiceWiring); until a window exists
// its entry does the least its caller needs, so the alarm still rings with its built-in sound.
struct AlarmServices {
    // Unload the CD player, the playlist editor and the audio player. The editor is closed
    // without a question: one with unsaved changes stays open, so a ring never waits on a
    // prompt.
    std::function<void()> unloadPlayCD = [] {};
    std::function<void()> unloadPlayListEditor = [] {};
    std::function<void()> unloadPlayAudio = [] {};

    // The playlist ring: the audio player's large layout on the current playlist, started by its
    // play order, marked as opened by the alarm, shown with the focus on its pause button.
    std::function<void()> playAudioPlaylist = [] {};
    // The file ring: ticks the audio player's continuous-play box (which loads the player and
    // stores ContinuousPlayAudio "True") and marks the player as opened by the alarm.
    std::function<void()> startAudioFileContinuous;
    // Runs the pending command line (the file ring's file opens in the audio player).
    std::function<void()> testCommandLine = [] {};
    // The CD ring: the CD player loads and starts the disc of CommonRoutines::DriveItem and is
    // marked as opened by the alarm.
    std::function<void()> playCD = [] {};

    // The speaker-volume reminder: shown modeless with the focus, and unloaded.
    std::function<void()> showVolumeMessage = [] {};
    std::function<void()> unloadVolumeMessage = [] {};

    // The playlist chooser below the Open button: `top` its top, at most `maxHeight` high and
    // `maxWidth` wide, not topmost; its left is then `rightEdge` minus its width plus 60 (all
    // twips). It is marked as opened by a timer window. `unloadPlaylists` closes it and its
    // follow-up menu.
    std::function<void(int top, int maxHeight, int maxWidth, int rightEdge)> showPlaylists = [](int, int, int, int) {};
    std::function<void()> unloadPlaylists = [] {};

    // The small window menu (Minimize, Close) at the pointer; empty: the caption bar's own menu,
    // which raises the same two events.
    std::function<void(QWidget* owner)> showMenuPopup;

    // The tray menu's alarm switch caption ("Turn On Alarm Clock" / "Turn Off Alarm Clock").
    std::function<void(const QString& caption)> setTrayAlarmCaption = [](const QString&) {};
};

AlarmServices& alarmServices();
