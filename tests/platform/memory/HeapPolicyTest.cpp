// The start's heap mapped in one step: what the start then allocates and fills comes in without
// a fault a page, and no more than that share of the heap is made resident.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

#include "platform/memory/HeapPolicy.h"

namespace {

long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

} // namespace

TEST(StartHeap, WhatTheStartFillsNeedsNoFaultAPage)
{
    platform::keepFreedHeapForReuse();
    if (!platform::mapStartHeapAtOnce())
        GTEST_SKIP() << "no heap grown by its break (a sanitizer's allocator), or a kernel without the mapping call";
    // Four fifths of the share, in the small pieces a start makes (strings, list rows).
    constexpr std::size_t kPiece = 256;
    constexpr std::size_t kPieces = platform::kStartHeapBytes * 4 / 5 / kPiece;
    std::vector<void*> pieces;
    pieces.reserve(kPieces);
    const long before = minorFaults();
    for (std::size_t i = 0; i < kPieces; ++i) {
        pieces.push_back(std::malloc(kPiece));
        std::memset(pieces.back(), 1, kPiece);
    }
    const long faults = minorFaults() - before;
    for (void* p : pieces)
        std::free(p);
    // Without the mapping each of the ~100 pages is a fault of its own.
    EXPECT_LT(faults, 10);
}
