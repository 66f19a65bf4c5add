#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "services/OrvalenModule.h"

// Which audio playlist is the current one, kept in the data file's ControlRecord row and in
// the setting AudioPlaylistSelected, and the deletion of a playlist.
namespace OrvalenModule {

// True after the user confirmed a deletion that was carried out, False after the user
// declined one or the deletion failed.
inline bool PlaylistDeleting = false;

// Installed at start-up by the windows that this layer may not call directly: the main form's
// reload of its playlist list, the playlist the audio player shows, and the unload of the
// audio player window.
inline std::function<void()> LoadPlaylistsHook;
inline std::function<qint64()> AudioPlayerPlaylistHook;
inline std::function<void()> UnloadAudioPlayerHook;

// The current audio playlist's identifier (never fails: the first audio playlist, or 1).
qint64 GetSelectedAudioPlaylist();
// The same, but a choice the control record does not hold yet is not written there: it comes
// back in `toStore` for StoreSelectedAudioPlaylist, which the start-up calls once its icon is in
// the tray (the record's first write waits for the disk several times).
qint64 GetSelectedAudioPlaylist(std::optional<qint64>* toStore);
// Writes the choice as the control record unless a record exists by now (another step made it
// meanwhile); false when the database refused.
bool StoreSelectedAudioPlaylist(qint64 playlistId);
// The first audio playlist by name, or 1 when there is none.
qint64 FirstAudioPlaylistID();
// Stores the identifier in the control record; false when the database refused.
bool SetSelectedAudioPlaylist(qint64 playlistId);
// Asks, then deletes the playlist's entries and header together.
void DeletePlaylist(qint64 playlistId, const QString& playlistName);

} // namespace OrvalenModule
