#include "HeapPolicy.h"

#include <malloc.h>

namespace platform {

void keepFreedHeapForReuse()
{
    // Memory that is never touched again is still given back once more than this lies free;
    // what the program has not yet used is not affected, so the start-up footprint stays.
    mallopt(M_TRIM_THRESHOLD, kKeptFreeHeapBytes);
}

} // namespace platform
