#include "HeapPolicy.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels refuse it and nothing changes
#endif

// The C allocator's own padding of every growth of the heap.
constexpr int kDefaultTopPad = 128 * 1024;
// Pieces small enough to come from the heap, not from a mapping of their own.
constexpr std::size_t kGrowthPiece = 64 * 1024;
constexpr int kMostPieces = 8;

} // namespace

void keepFreedHeapForReuse()
{
    // Memory that is never touched again is still given back once more than this lies free;
    // what the program has not yet used is not affected, so the start-up footprint stays.
    mallopt(M_TRIM_THRESHOLD, kKeptFreeHeapBytes);
    mallopt(M_ARENA_MAX, 1);
}

void returnFreedHeap()
{
    malloc_trim(kKeptFreeHeapBytes);
}

bool mapStartHeapAtOnce()
{
    // What the heap holds free at its top is mapped but not yet touched: the start fills it
    // first, then the growth. The growth's pieces go back at once and stay free at the top (under
    // the threshold above, nothing is given back).
    const std::size_t freeAtTop = mallinfo2().keepcost;
    char* const before = static_cast<char*>(sbrk(0));
    if (freeAtTop < kStartHeapBytes) {
        mallopt(M_TOP_PAD, int(kStartHeapBytes - freeAtTop));
        void* pieces[kMostPieces] = {};
        int count = 0;
        while (count < kMostPieces && static_cast<char*>(sbrk(0)) == before)
            pieces[count++] = std::malloc(kGrowthPiece);
        for (int i = count - 1; i >= 0; --i)
            std::free(pieces[i]);
        mallopt(M_TOP_PAD, kDefaultTopPad);
    }
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    char* const top = before - freeAtTop;
    const std::uintptr_t misalignment = reinterpret_cast<std::uintptr_t>(top) % page;
    char* const first = misalignment == 0 ? top : top + (page - misalignment);
    char* const end = std::min(static_cast<char*>(sbrk(0)), first + kStartHeapBytes);
    return first < end && madvise(first, std::size_t(end - first), MADV_POPULATE_WRITE) == 0;
}

bool mapForWriting(void* start, std::size_t bytes)
{
    if (!start || bytes == 0)
        return false;
    // From the page that holds the first byte to the end of the one that holds the last: all of
    // them are the caller's memory, and the neighbours' bytes that share those pages are kept.
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(start) % page;
    char* const first = static_cast<char*>(start) - misalignment;
    return madvise(first, misalignment + bytes, MADV_POPULATE_WRITE) == 0;
}

} // namespace platform
