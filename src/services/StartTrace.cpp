#include "StartTrace.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdio>

namespace StartTrace {

namespace {

// Started while the program's static objects are made, after the dynamic linker's work.
struct Clock {
    Clock()
        : on(qEnvironmentVariableIsSet("ORVALEN_START_TRACE"))
    {
        timer.start();
    }
    bool on;
    QElapsedTimer timer;
};

Clock& clock()
{
    static Clock c;
    return c;
}

// Makes the clock start before main(), not at the first step.
[[maybe_unused]] const bool kStarted = (clock(), true);

} // namespace

void Mark(const char* step)
{
    Clock& c = clock();
    if (c.on)
        std::fprintf(stderr, "start %8.2f ms  %s\n", c.timer.nsecsElapsed() / 1e6, step);
}

} // namespace StartTrace
