#pragma once

// Connects the song information and song search windows at start-up: what they reach of the
// audio player and the main form, the player's hooks that open and close them, and the main
// form's free-floating search.
void installSongWindows();
