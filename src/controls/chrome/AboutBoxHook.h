#pragma once

#include <functional>

// The about-box entry of the transparent controls (DisplayAboutBox): the options subsystem that
// owns the about window installs what showing it modally means; until then the entry does
// nothing.
namespace controls {

void SetAboutBoxHook(std::function<void()> hook);
void ShowAboutBox();

} // namespace controls
