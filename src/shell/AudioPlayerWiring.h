#pragma once

// Connects the audio player window to the main form at start-up: the main form's audio-player
// interface, the entries of the tray menu the window reads and sets, the Stop action, and the
// playlist hooks of the library.
void installAudioPlayer();
