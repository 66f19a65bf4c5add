#pragma once

// A trace of the start-up and of the closing steps with timestamps, for finding where the time
// to the tray icon, or to the end, goes.
// With ORVALEN_START_TRACE set, each step prints one line on stderr: the milliseconds since the
// program's libraries were loaded (before main()), and the step's name. Otherwise it costs a
// flag test.
namespace StartTrace {

void Mark(const char* step);

} // namespace StartTrace
