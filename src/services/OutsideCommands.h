#pragma once

#include <QEventLoop>

#include <functional>

// Commands that come from outside the window the user works in (a global hotkey, a second
// start's request, a timer's action, a tray entry) never run inside a wait on the window's
// thread: a window's own modal box, or a yield to the event loop in the middle of a window's
// work. What they do (open a song, unload a player) would otherwise run in the middle of work
// that is not finished, under the code that waits. While a wait is open they are kept, in the
// order they came, and run from the event loop once the outermost wait is over and the work
// that waited has returned. What is still kept once the program's end has begun
// (CommonRoutines::ExitInProgress) never runs.
//
// Window's thread only.
namespace OutsideCommands {

// A wait on the window's thread, open while it lives. Waits nest; the kept commands run after
// the outermost one.
class Wait {
public:
    Wait();
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
};

// Whether a wait is open now.
bool Waiting();

// Runs `command` now when no wait is open; otherwise keeps it for the end of the waits.
void Run(std::function<void()> command);

// As Run, but a command still kept under the same `key` is not kept a second time: for a
// request whose later copies add nothing (a tick, "look at the hand-over again").
void RunOnce(const void* key, std::function<void()> command);

// The event loop's waiting events handled now, outside commands kept meanwhile. For the few
// places that must let a repaint or an answer through before their next step and cannot yet
// leave that step to the event loop.
void DoEvents(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

} // namespace OutsideCommands
