#pragma once

#include <QString>

#include <functional>

#include "library/CurrentPlaylist.h"
#include "uiservices/SystemMonitor.h"
#include "uiservices/WindowServices.h"

class QWidget;

// What the CD player reaches in the shell and in windows of its own subsystem or others that
// may not exist yet. Each entry does the least the player needs until the real routine is
// installed at start-up (shell/ServiceWiring): the transport buttons then still drive the disc
// through the player's own part of the actions, and everything else is left undone.
struct PlayCDServices {
    // The main form's transport actions and jumps (they pick the active player). Empty: the
    // player runs its own part of them.
    std::function<void(OrvalenModule::TransportAction)> transportAction;
    std::function<void(int seconds)> jumpBackward;
    std::function<void(int seconds)> jumpForward;

    // Tray menu marks and entries: keep players on top, minimise players to the tray, the CD
    // player's own entry (enabled when the player hides in the tray), and the main form's focus.
    std::function<bool()> keepOnTop = [] { return false; };
    std::function<bool()> minimizeToTray = [] { return false; };
    std::function<void(bool enabled)> enableCdEntry = [](bool) {};
    std::function<void()> focusMainForm = [] {};

    // The letter of each of the seven transport hotkeys while the hotkey window is loaded, in
    // the order of the system-menu commands; empty otherwise (the settings then give them).
    std::function<QString(int command)> loadedHotkeyLetter = [](int) { return QString(); };

    // The song notice and the volume notice: show the player's notice, close both, or close
    // only the song notice.
    std::function<void()> displayBalloon = [] {};
    std::function<void()> closePopups = [] { OrvalenModule::ClosePopups(); };
    std::function<void()> unloadSongPopup = [] {};

    // The play-order pop-up: open it under the play-order box (left, top in twips) or unload it.
    std::function<void(int left, int top)> openSequenceOptions = [](int, int) {};
    std::function<void()> unloadSequenceOptions = [] {};

    // The small window menu of the header's icon (Minimize, Close).
    std::function<void(QWidget* owner, bool onTop)> showIconMenu = [](QWidget*, bool) {};

    // The CD title editor: open it at (left, top, width in twips) over the player, or unload it.
    std::function<void(int left, int top, int width)> openTitleEditor = [](int, int, int) {};
    std::function<void()> unloadTitleEditor = [] {};

    // The audio player window: only one player is open at a time.
    std::function<void()> unloadAudioPlayer = [] {
        if (OrvalenModule::UnloadAudioPlayerHook)
            OrvalenModule::UnloadAudioPlayerHook();
    };

    // The sleep timer: when it counts down to stop the CD, closing the player stops it.
    std::function<void()> stopSleepTimerForCd = [] {};
};
