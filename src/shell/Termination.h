#pragma once

// Termination requests (SIGTERM, SIGINT, SIGHUP) at any moment of the program's life: during start-up,
// under a modal message, or while running. The signal handler only marks the request and
// wakes the event loop; there every open menu and modal box is closed as cancelled and every
// event loop is left, so the start-up or the running program unwinds to main(), which runs
// the closing steps without questions.
namespace Termination {

// Installs the handlers and the thread that receives the signals (they are blocked in every
// other thread); first thing in the process, before any other thread exists, so that no request
// is lost to the default action. Requests before the event loop runs wait for it.
void InstallSignalHandlers();
// Watches for requests on the event loop; once QApplication exists.
void WatchForRequests();

// True once a request came (readable at any time, also inside long steps without an event loop).
bool Requested();

// True once a request came more than a moment ago: long steps over large files (their check,
// copy or write) give up then, while the closing steps' short ones still run to their end.
bool GraceOver();

// Names the request's signal in the trace of the closing steps, once.
void TraceRoad();

// What a request does on the event loop: closes popups and modal boxes as cancelled and makes
// every event loop return, including ones opened later, until the program has ended.
void Request();

// From the call with true on, a request ends the process at once, in the signal handler itself,
// with the code of an end by that signal (128 + its number): for a start that only hands its
// command over, which holds nothing that needs closing and must not go on to take over once the
// running copy has gone. A request that came before ends the process in the call. False: a
// request runs the closing steps again (the start has become the running copy).
void EndAtOnceOnRequest(bool atOnce);

// While one lives, an end at once waits: for a write that must not be cut in its middle (a
// settings file's temporary copy would be left behind). A request that came meanwhile ends the
// process as the last one goes.
class HoldEndAtOnce {
public:
    HoldEndAtOnce();
    ~HoldEndAtOnce();
    HoldEndAtOnce(const HoldEndAtOnce&) = delete;
    HoldEndAtOnce& operator=(const HoldEndAtOnce&) = delete;
};

// The display went away: Qt ends the process as soon as the closing steps return, with no event
// loop left to unwind. The closing steps' long ones give up after the same grace as after a
// request, so that the end does not wait on a large data file or a busy disk.
void DisplayLost();

} // namespace Termination
