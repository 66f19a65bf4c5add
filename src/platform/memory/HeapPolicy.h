#pragma once

#include <cstddef>

namespace platform {

// How much freed memory the C allocator keeps for the next use instead of handing it back to
// the system. By default it gives back whatever lies free above 128 KiB at the top of the heap,
// so every long read (a playlist of thousands of entries makes a string each) faults its pages
// in afresh, which costs more than the read itself. Called once, first thing in the process,
// before any thread of it exists (the arena bound holds for threads made after it).
//
// The same bound holds for all of the program's threads: they share one arena. With an arena of
// their own for each thread (up to eight a processor), every arena kept up to the bound free at
// its top, and a song's streaming threads, its sound server's thread and its synthesizer come and
// go with the song and land on other arenas: a list of MIDI songs grew by megabytes a song until
// dozens of arenas each held their share. Small pieces come from each thread's own cache still.
void keepFreedHeapForReuse();

// The free memory kept at the top of the heap before it is given back.
inline constexpr int kKeptFreeHeapBytes = 16 * 1024 * 1024;

// Gives back the whole free pages inside the heap, keeping its free top as above: what a song's
// pipeline freed lies between what outlives it, and the allocator gives back only from the top.
// Called once a media pipeline has stopped and gone.
void returnFreedHeap();

// Maps the heap the start-up is about to fill in one step. Otherwise each of its pages comes in
// on a fault of its own as it is first touched, a trap into the kernel every time (on a virtual
// machine a way out to the host besides): some 130 pages, a millisecond of the start there.
// Only what the start touches anyway is mapped, so the resident size stays. Called once, first
// thing in main(). False when nothing was mapped: without the kernel's support
// (before Linux 5.14), or under an allocator that does not grow the heap by its break; the pages
// then come in as before.
bool mapStartHeapAtOnce();

// Maps in one step the pages of the `bytes` of memory from `start` on that are about to be
// filled, as their first writes would one by one: each first write traps into the kernel (on a
// virtual machine, a way out to the host besides, tens of microseconds a page on a loaded host),
// which costs a task that fills tens of megabytes more than its own work. What the memory holds
// is not changed. False when nothing was mapped (before Linux 5.14); the pages then come in as
// they are written.
bool mapForWriting(void* start, std::size_t bytes);

// The free heap mapped at the start: what the start fills before the program waits for the user.
inline constexpr std::size_t kStartHeapBytes = 512 * 1024;

} // namespace platform
