#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <csignal>

// Shared state of the common routines. The routines themselves are declared by topic in
// their own headers (paths, tables, folder search, random order, geometry, drives, volume),
// all in this namespace.
namespace CommonRoutines {

// Exiting: set while the program unloads its own windows; a window that refuses to close sets
// UnloadCancelled. Read also by the thread that answers second starts (they wait for an ending
// copy to go rather than hand it a command it would never act on).
inline std::atomic<bool> ExitInProgress = false;
inline bool UnloadCancelled = false;
// Set by the termination signal's handler the moment a request comes, before the event loop
// hears of it: a long step that runs without yielding (a playlist of 100,000 rows put into a
// grid) checks it to cut itself short.
inline volatile std::sig_atomic_t TerminationRequested = 0;

// Set to stop a folder search in progress; read by the walk on its own thread.
inline std::atomic<bool> SearchCancelled = false;

// Active CD player (the audio player's flag is OrvalenModule::AudioPlayerActive).
inline bool CdPlayerActive = false;

// Translucency: whether the platform can show translucent windows, the level in per cent and
// its alpha 0..255, and the three switches.
inline bool LayeredWindowsSupported = true;
inline int TranslucentLevel = 75;
inline int TranslucentAlpha = 191;
// The alpha of a level in per cent: level × 255 / 100 rounded halves to even (30 gives 76,
// 50 gives 128). The product is exact in binary for every whole level, so the halves are real.
inline int TranslucentAlphaFor(int level)
{
    return int(std::nearbyint(level * 255.0 / 100.0));
}
inline bool TranslucentPopups = true;
inline bool TranslucentPlayers = true;
inline bool TranslucentOther = true;
// True while the options window's colour sample is loaded: level changes are applied to it live.
inline bool ColorSampleShown = false;

// The command line and the file a player is asked to load.
inline QString CommandLine;
inline QString CommandFolder;
inline QString CommandFileName;

// Program folder (no trailing separator) and the program's path.
inline QString AppFolder;
inline QString ExePath;

// Help balloons on, and the splash window.
inline bool ShowPopupHelp = false;
inline bool ShowSplash = true;

} // namespace CommonRoutines
