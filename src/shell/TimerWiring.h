#pragma once

// What the alarm clock and the sleep timer reach in the players, the playlist editor and the
// playlist chooser, and what the players tell the sleep timer when they close.
void installTimerPlayers();
