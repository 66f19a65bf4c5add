#pragma once

namespace platform {

// Gives back the memory the process holds without using it now: the free memory of the C
// allocator, and the pages of program files (the libraries' code and read-only data, fonts, the
// caches read from files) that it has read and still maps unchanged. Those pages stay in the
// system's file cache: the next use maps them again without reading the file. For a window that
// goes out of sight while the program goes on working without it (a player minimised while it
// plays), whose drawing and start-up code then lie unused. Changed pages and the memory of any
// other kind are kept.
void trimResidentMemory();

// How long after a window is minimised the memory is trimmed: by then the events the minimising
// brings (the window's hiding and layout, the pop-ups it closes) have been handled, so the trim
// neither holds them up nor changes their order with what comes next.
inline constexpr int kTrimAfterMinimiseMs = 1000;

} // namespace platform
