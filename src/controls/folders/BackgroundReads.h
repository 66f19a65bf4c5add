#pragma once

#include <functional>

// Runs folder reads off the user-interface thread. A folder on a slow or hung mount holds the
// thread that reads it until the kernel gives up, so the reads share a few threads and a hung
// one leaves the others reading; nothing ever waits for these threads, the program's end
// included.
namespace folders {

void runInBackground(std::function<void()> job);

} // namespace folders
