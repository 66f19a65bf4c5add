#pragma once

// Connects the hotkey window to the main form at start-up: StartHotkeys and StopHotkeys load and
// unload it, its presses run the main form's actions, and the players' window menus read their
// letters from it while it is loaded.
void installHotkeys();
