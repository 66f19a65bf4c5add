#pragma once

// Connects the audio player window to the main form at start-up: the playlist start, the
// auto-start, the tray's double click and audio-player entry, the Stop action, and the entries
// of the tray menu the window reads and sets.
void installAudioPlayer();

// The start-up playlist action: chooses the current audio playlist, loads the audio player on
// it in its large layout and, unless `loadOnly`, starts the list and shows the window. `quiet`:
// no offer to create a playlist when there is none.
void StartAudioPlaylist(bool quiet, bool loadOnly);
// The tray menu's audio-player action: opens the player on the current playlist, or brings back
// the one that shows it.
void OpenAudioPlayer();
// The command line's audio file: opened in the single-file layout, or the window goes again when
// the file cannot be played.
void ProcessAudioCommand();
