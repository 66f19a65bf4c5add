#pragma once

#include "platform/ui/Units.h"

// Window geometry, colour shading and input helpers shared by the program's windows.
namespace CommonRoutines {

// Shades a plain RGB colour: adds `amount` to each of red, green and blue and keeps each
// within 0..255. Negative amounts darken, positive ones lighten. A system colour is first
// taken at its current value, so it is shaded like the colour it shows.
platform::ui::OleColor AdjustColor(platform::ui::OleColor color, int amount);

} // namespace CommonRoutines
