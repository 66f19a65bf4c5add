#include "OutsideCommands.h"

#include <QCoreApplication>

#include <algorithm>
#include <deque>
#include <utility>

#include "CommonRoutines.h"

namespace {

// A key held down under a box repeats for as long as the box stays: what comes past this many
// kept commands is dropped rather than played back for minutes once the box is answered.
constexpr std::size_t kMostKept = 200;

struct Kept {
    const void* key; // null: kept however often it comes
    std::function<void()> command;
};

struct Gate {
    int depth = 0;
    bool runPosted = false;
    std::deque<Kept> kept;
};

Gate& gate()
{
    static Gate g;
    return g;
}

void runKept();

// From the event loop, not from the end of the wait itself: the code that waited is still on
// the stack there, and finishes first.
void postRun()
{
    Gate& g = gate();
    if (g.runPosted || g.kept.empty() || !QCoreApplication::instance())
        return;
    g.runPosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &runKept, Qt::QueuedConnection);
}

void runKept()
{
    Gate& g = gate();
    g.runPosted = false;
    // A wait opened since the post (this may be delivered inside it): its end posts again.
    while (g.depth == 0 && !g.kept.empty()) {
        // Once the program's end has begun (a kept Exit among them, or a signal), what was kept
        // would open players and songs again under the closing steps: it is dropped.
        if (CommonRoutines::ExitInProgress) {
            g.kept.clear();
            return;
        }
        const std::function<void()> command = std::move(g.kept.front().command);
        g.kept.pop_front();
        command();
    }
}

void keep(const void* key, std::function<void()> command)
{
    Gate& g = gate();
    if (key && std::any_of(g.kept.begin(), g.kept.end(), [key](const Kept& k) { return k.key == key; }))
        return;
    if (g.kept.size() >= kMostKept)
        return;
    g.kept.push_back({key, std::move(command)});
}

// Commands kept and not yet run go first: a command that comes between a wait's end and their
// run waits behind them.
void admit(const void* key, std::function<void()> command)
{
    if (!command)
        return;
    Gate& g = gate();
    if (g.depth == 0 && g.kept.empty()) {
        command();
        return;
    }
    keep(key, std::move(command));
    if (g.depth == 0)
        postRun();
}

} // namespace

namespace OutsideCommands {

Wait::Wait()
{
    ++gate().depth;
}

Wait::~Wait()
{
    if (--gate().depth == 0)
        postRun();
}

bool Waiting()
{
    return gate().depth > 0;
}

void Run(std::function<void()> command)
{
    admit(nullptr, std::move(command));
}

void RunOnce(const void* key, std::function<void()> command)
{
    admit(key, std::move(command));
}

void DoEvents(QEventLoop::ProcessEventsFlags flags)
{
    const Wait wait;
    QCoreApplication::processEvents(flags);
}

} // namespace OutsideCommands
