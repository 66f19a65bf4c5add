#pragma once

#include <QtGlobal>

namespace platform {

// The processor time the calling thread has had so far, in nanoseconds: unlike a wall clock it
// does not run on while the thread waits for a turn on a busy machine, so work paced by it costs
// the same there as on a quiet one. 0 where the system cannot tell.
qint64 threadCpuNs();

} // namespace platform
