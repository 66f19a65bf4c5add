/*
 * Joins the seconds and nanoseconds of the calling thread's CPU clock into one count.
 */
#include "ThreadClock.h"

#include <ctime>

namespace platform {

qint64 threadCpuNs()
{
    timespec now {};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace platform
