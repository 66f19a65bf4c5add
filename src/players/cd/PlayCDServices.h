#pragma once

#include <QString>
#include <QTimer>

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

    // The check mark of a tray-menu entry (mnuSongChange, mnuOntop).
    std::function<bool(const QString& entry)> menuChecked = [](const QString&) { return false; };

    // The song notice and the volume notice.
    std::function<void()> closePopups = [] { OrvalenModule::ClosePopups(); };
    std::function<void()> unloadSongPopup = [] {};
    // The notice on screen; shown with a text (the volume notice goes, the notice is marked
    // visible); its auto-hide countdown restarted with a new interval; its text replaced
    // without touching the countdown. Until the notice window exists, the shared stand-in's
    // flag and close timer stand for it and a replaced text goes nowhere.
    std::function<bool()> songPopupVisible = [] { return OrvalenModule::SongPopupVisible; };
    std::function<void(const QString& text)> showSongPopup
        = [](const QString& text) { OrvalenModule::CloseSongPopup(text); };
    std::function<void(int intervalMs)> restartSongPopupTimer = [](int intervalMs) {
        if (QTimer* timer = OrvalenModule::WindowHooks().songCloseTimer()) {
            timer->stop();
            timer->setInterval(intervalMs);
            timer->start();
        }
    };
    std::function<void(const QString& text)> setSongPopupText = [](const QString&) {};
    // The notice was opened by a hover over the tray icon; the player clears it.
    std::function<void()> clearSongPopupFromHover = [] {};

    // The play-order pop-up: lists the four order names with `current` marked, under the box at
    // (left, top) in twips, at most maxHeight high and maxWidth wide, topmost when asked; a pick
    // calls `picked` with the order's index. Open while shown; unloaded on request.
    struct SequenceRequest {
        int left = 0;
        int top = 0;
        int maxHeight = 0;
        int maxWidth = 0;
        bool onTop = false;
        int current = 0;
        std::function<void(int order)> picked;
    };
    std::function<void(const SequenceRequest& request)> openSequenceOptions = [](const SequenceRequest&) {};
    std::function<bool()> sequenceOptionsOpen = [] { return false; };
    std::function<void()> unloadSequenceOptions = [] {};

    // The small window menu of the header's icon (Minimize, Close).
    std::function<void(QWidget* owner, bool onTop)> showIconMenu = [](QWidget*, bool) {};

    // The CD title editor: open it at (left, top in twips) over the player, or unload it.
    std::function<void(int left, int top)> openTitleEditor = [](int, int) {};
    std::function<void()> unloadTitleEditor = [] {};

    // The audio player window: only one player is open at a time.
    std::function<void()> unloadAudioPlayer = [] {
        if (OrvalenModule::UnloadAudioPlayerHook)
            OrvalenModule::UnloadAudioPlayerHook();
    };

    // The sleep timer: when it counts down to stop the CD, closing the player stops it.
    std::function<void()> stopSleepTimerForCd = [] {};
};
