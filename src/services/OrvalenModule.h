#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Shared state of the program's main module. Routines are declared by topic in their own
// headers, all in this namespace.
namespace OrvalenModule {

// The current audio playlist and the in-memory list of audio playlists, ordered by name.
inline qint64 CurrentPlaylistID = 0;
inline qint64 LoadedPlaylistID = 0;
inline QStringList PlaylistNames;
inline QList<qint64> PlaylistIDs;
inline int PlaylistCount = 0;

// Active audio player.
inline bool AudioPlayerActive = false;

// Colour theme (0..5 built in, 6 = the custom colours) and background pattern.
inline int ColorTheme = 0;
inline int ColorPattern = 2;

// The settings were defined (False on the very first run).
inline bool SettingsDefined = false;

// Default music folder.
inline QString MyMusicFolder;

// The drop-down lists of the combo box and of the genre picker: whether one is open, and the
// item index the control and its list hand each other both ways. Only those controls and their
// lists write them.
inline bool ComboListShown = false;
inline int ComboListIndex = 0;
inline bool MusicStylesShown = false;
inline int MusicStylesIndex = 0;

// The sleep window is open: set from its first activation to its unload.
inline bool SleepTimerRunning = false;
// The master mute as it was before the sleep timer turned it off; the sleep timer and its end
// countdown put it back.
inline bool SavedMasterMute = false;

// The CD drive choice is open: from its load until it unloads.
inline bool CdDriveSelectOpen = false;

} // namespace OrvalenModule
