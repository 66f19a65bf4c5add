#pragma once

#include <QtGlobal>

// The shared volume step and mute toggle of the windows' F6, F7 and F8 keys.
namespace CommonRoutines {

// Steps the master volume by one per cent: up for a direction of 1 or more, down otherwise.
// At 100 going up or at 0 going down nothing is written. The CD-audio and wave-output volumes
// move with the master volume.
void StepVolume(qint16 direction);

// Sets the master mute to the opposite of what it reads.
void ToggleMute();

} // namespace CommonRoutines
