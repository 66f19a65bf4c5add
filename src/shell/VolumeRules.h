#pragma once

// The four volume steps of the volume hotkeys, on a whole per cent 0..100: each returns the new
// volume, the same one when the step leaves it where it is (then nothing is written).
namespace VolumeRules {

int Down1(int volume);
int Up1(int volume);
// To the next lower multiple of 5: 37 -> 35, 35 -> 30, 3 -> 0.
int Down5(int volume);
// To the next higher multiple of 5: 37 -> 40, 35 -> 40, 97 -> 100.
int Up5(int volume);

} // namespace VolumeRules
