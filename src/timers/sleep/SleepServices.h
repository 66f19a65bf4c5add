#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// What the sleep timer and its end countdown reach in the tray menu, the players, the playlist
// editor and the program's exit, which are built elsewhere. The shell installs the real routines
// at start-up; until then each entry does the least its caller needs. Tests replace entries
// with recorders. Messages go to the program's message box (showSleepMessage).
struct SleepServices {
    // The tray menu: the start/stop entry's caption, the sleep entry's enabled state, whether
    // the audio entry is enabled, and the audio entry's action (opens the audio player on the
    // selected playlist, or shows it when it already plays that playlist).
    std::function<void(const QString& caption)> setStartStopCaption = [](const QString&) {};
    std::function<void(bool enabled)> setSleepEntryEnabled = [](bool) {};
    std::function<bool()> audioEntryEnabled = [] { return true; };
    std::function<void()> openAudioPlaylist = [] {};

    // The players and the editor: whether the audio player shows a single file, their unloads,
    // the playlist chooser's pop-ups, and the CD player's load (which takes the disc of
    // CommonRoutines::DriveItem when no command path is pending).
    std::function<bool()> audioPlayerShowsSingleFile = [] { return false; };
    std::function<void()> unloadAudioPlayer = &SleepServices::unloadAudioPlayerThroughHook;
    std::function<void()> unloadCdPlayer = [] {};
    std::function<void()> unloadPlaylistEditor = [] {};
    std::function<void()> unloadPlaylistPopups = [] {};
    std::function<void(bool fromAlarm)> loadCdPlayer = [](bool) {};
    // The playlist chooser below the window's Open button: top and left of the chooser's right
    // edge in twips, its maximum height and width.
    std::function<void(double top, double rightEdge, int maxHeight, int maxWidth)> showPlaylistChooser
        = [](double, double, int, int) {};
    // The small window menu with Minimize and Close at the pointer.
    std::function<void(QWidget* window)> showWindowMenu = [](QWidget*) {};
    // The keys a window leaves to the program's shared handler: Esc closes it, F1 the welcome
    // help, F6 to F8 the volume and mute, Ctrl+F the file search.
    std::function<void(QWidget* window, int keyCode, int shift)> handleFormKeyDown = &SleepServices::sharedKeys;

    // The master mute of the desktop mixer.
    std::function<bool()> getMasterMute = &SleepServices::readMasterMute;
    std::function<void(bool muted)> setMasterMute = &SleepServices::writeMasterMute;

    // The CD drives, in the order the system lists them.
    std::function<QStringList()> cdDrives = &SleepServices::listCdDrives;

    // Ends the program through its closing steps after an accepted shut-down request.
    std::function<void()> exitProgram = &SleepServices::quitApplication;

    static void unloadAudioPlayerThroughHook();
    static void sharedKeys(QWidget* window, int keyCode, int shift);
    static bool readMasterMute();
    static void writeMasterMute(bool muted);
    static QStringList listCdDrives();
    static void quitApplication();
};

SleepServices& sleepServices();

// The program's message box with style 48 (exclamation, OK) and the title "Sleep Timer".
void showSleepMessage(const QString& text);
// The same message from the running timer, which no window waits for: shown without a wait.
void showSleepMessageFromTimer(const QString& text);
