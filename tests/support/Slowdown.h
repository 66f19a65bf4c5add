#pragma once

#include <QtGlobal>

namespace testsupport {

// How many times slower than an idle machine this run may go: ORVALEN_TEST_SLOWDOWN, 1 when
// unset (the sanitizer suite sets 6).
inline int slowdown()
{
    const int factor = qEnvironmentVariableIntValue("ORVALEN_TEST_SLOWDOWN");
    return factor > 1 ? factor : 1;
}

// A wait or wall-time bound of `ms` on an idle machine, grown by the slowdown; a run without
// ORVALEN_TEST_SLOWDOWN keeps `ms` as it is. (wallBound in MediaFixtures.h assumes a loaded
// machine, three times slower, when nothing is set.)
inline qint64 slowed(qint64 ms)
{
    return ms * slowdown();
}

} // namespace testsupport
