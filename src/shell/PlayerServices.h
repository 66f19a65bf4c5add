#pragma once

#include <QPoint>
#include <QSize>

#include <functional>

class QWidget;

// What the main form drives in the player windows and in the other windows its tray menu opens.
// Those windows live in the windows layer and are installed at start-up; until one is, its entries
// do the least: there is no window, so nothing is loaded, shown or played.

// The audio player window (PlayAudio).
struct AudioPlayerServices {
    // The window while it is loaded, else null.
    std::function<QWidget*()> window = [] { return static_cast<QWidget*>(nullptr); };
    // Loads the window without showing it; null when there is no window to load.
    std::function<QWidget*()> load = [] { return static_cast<QWidget*>(nullptr); };
    std::function<void()> unload = [] {};
    // Makes the window's controls ahead for a load expected soon; lets go of them when unused.
    std::function<void()> prepare = [] {};
    std::function<void()> dropPrepared = [] {};
    // The playlist the window shows (PlayAudio.CurrentPlaylist), 0 while it shows none.
    std::function<qint64()> currentPlaylist = [] { return qint64(0); };
    std::function<void(qint64 playlistId)> setCurrentPlaylist = [](qint64) {};
    std::function<void(bool directSize)> setLarge = [](bool) {};
    std::function<void(bool directSize, bool singleSong)> setSmall = [](bool, bool) {};
    std::function<void(int size)> setLargeSize = [](int) {};
    // Chooses the next row by the play order and plays it unless skipPlay.
    std::function<void(bool skipPlay)> getNextItem = [](bool) {};
    // Opens and plays CommonRoutines::CommandLine; false when it cannot be opened. The open runs
    // away from the window's thread: `whenLoaded` is told from the event loop whether the song
    // plays, unless a newer load, a stop or the window's close gave the load up first.
    std::function<bool(std::function<void(bool loaded)> whenLoaded)> loadAudio = [](auto) { return false; };
    // Makes the continuous-play box and both sliders visible again.
    std::function<void()> showControls = [] {};
    std::function<void()> focusPauseButton = [] {};
    // A window the alarm clock opened (PlayAudio.CalledFromAlarm): forgets that mark and presses
    // its play button; otherwise nothing.
    std::function<void()> playIfCalledFromAlarm = [] {};
    // Stops the file under PressedStop, so it ends "Stopped" and the playlist does not move on.
    std::function<void()> stopPlaying = [] {};
    // The window's song notice, shown when its own rule allows.
    std::function<void()> displayBalloon = [] {};
};

// The CD player window (PlayCD).
struct CdPlayerServices {
    std::function<QWidget*()> window = [] { return static_cast<QWidget*>(nullptr); };
    std::function<void()> unload = [] {};
    // Loads the window and the disc of the current CD drive (or the pending .cda path) and plays.
    std::function<void(bool playNow)> loadAudio = [](bool) {};
    std::function<void()> showControls = [] {};
    std::function<void()> displayBalloon = [] {};
    // A disc has been loaded into the window (PlayCD.CDInitialized).
    std::function<bool()> cdInitialized = [] { return false; };
};

// The other windows the tray menu opens.
struct OpenerServices {
    // The playlist editor, shown non-modal on the playlist to edit (0: a new one), with its
    // CalledFromAlarm flag set after showing, and given the focus.
    std::function<void(qint64 playlistToEdit, bool calledFromAlarm)> openPlaylistEditor = [](qint64, bool) {};
    // The file search window, shown non-modal with its result list cleared; false when there is
    // none (the search entry is then not left disabled).
    std::function<bool()> openFileSearch = [] { return false; };
    // The drive-choice dialog, modal, its top-left placed by `place` (given its size, both in
    // twips); it sets CommonRoutines::DriveItem on OK and modCDAudio::DriveSelectCancelled.
    using Placement = std::function<QPoint(const QSize& twips)>;
    std::function<void(const Placement& place)> chooseCdDrive = &OpenerServices::firstCdDrive;

    // What the dialog does when the user does nothing: OK on the first drive listed.
    static void firstCdDrive(const Placement& place);
};

struct PlayerServices {
    AudioPlayerServices audio;
    CdPlayerServices cd;
    OpenerServices open;
};
