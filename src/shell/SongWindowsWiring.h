#pragma once

// Connects the song information and song search windows at start-up: what they reach of the
// audio player and the main form, the player's hooks that open and close them, and the tray's
// playlist search.
void installSongWindows();

// The playlist search (hotkey and tray entry): beside the player when it is shown, else the
// free-floating search, loading the player minimised first when it is not the active player.
void PlaylistSearch();
