#pragma once

#include <chrono>
#include <functional>

// Runs folder reads off the user-interface thread. A folder on a slow or hung mount holds the
// thread that reads it until the kernel gives up, so the reads share a few threads and a hung
// one leaves the others reading; nothing waits for these threads while the program runs.
namespace folders {

void runInBackground(std::function<void()> job);

// Waits up to `bound` until no read runs or waits to run; true when none does. A read still
// going after the program's own objects are gone would use the library's shared data as it is
// destroyed, so the end waits for the reads (the application object's own end waits a little
// on its own) or leaves them behind with the process.
bool waitForReads(std::chrono::milliseconds bound);

} // namespace folders
