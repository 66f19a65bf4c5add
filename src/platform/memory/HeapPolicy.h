#pragma once

namespace platform {

// How much freed memory the C allocator keeps for the next use instead of handing it back to
// the system. By default it gives back whatever lies free above 128 KiB at the top of the heap,
// so every long read (a playlist of thousands of entries makes a string each) faults its pages
// in afresh, which costs more than the read itself. Called once, first thing in main().
void keepFreedHeapForReuse();

// The free memory kept at the top of the heap before it is given back.
inline constexpr int kKeptFreeHeapBytes = 16 * 1024 * 1024;

} // namespace platform
