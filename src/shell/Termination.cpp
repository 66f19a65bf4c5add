#include "Termination.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "library/DbAccess.h"
#include "platform/media/MediaModule.h"
#include "platform/registry/RegistryStore.h"
#include "services/CommonRoutines.h"
#include "services/StartTrace.h"
#include "uiservices/BoxWait.h"

namespace Termination {

namespace {

int g_wakeUp[2] = {-1, -1};
// Wakes the thread that stops the data file's checks.
int g_wakeWatcher[2] = {-1, -1};

// The signal of the first request, for the trace of the closing steps; 0 before it.
volatile std::sig_atomic_t g_signal = 0;

// Set while a request ends the process at once (EndAtOnceOnRequest), and how many steps hold
// that end back (HoldEndAtOnce).
volatile std::sig_atomic_t g_endAtOnce = 0;
volatile std::sig_atomic_t g_endHeld = 0;

// The exit code of an end by `signal`, as a shell reports it.
constexpr int kSignalExitBase = 128;

// When the first request came, in ms of the steady clock; 0 before it.
std::atomic<std::int64_t> g_requestedAtMs {0};
// When the first signal came (g_signal), in ms of the steady clock.
std::atomic<std::int64_t> g_signalAtMs {0};
// How long the steps under way may still take once a request came.
constexpr std::int64_t kGraceMs = 250;

std::int64_t steadyMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now); // safe in a signal handler
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void noteRequestTime()
{
    std::int64_t none = 0;
    g_requestedAtMs.compare_exchange_strong(none, std::max<std::int64_t>(steadyMs(), 1));
}

// Modal boxes can stack (a message over a window); more than this many is a window that
// keeps reopening itself.
constexpr int kMaxBoxesClosed = 32;

void onSignal(int signal)
{
    if (g_endAtOnce != 0 && g_endHeld == 0)
        ::_exit(kSignalExitBase + signal);
    const int savedErrno = errno;
    if (g_signal == 0) {
        g_signalAtMs = steadyMs();
        g_signal = signal;
    }
    CommonRoutines::TerminationRequested = 1;
    noteRequestTime();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wakeUp[1], &byte, 1);
    [[maybe_unused]] const ssize_t w = ::write(g_wakeWatcher[1], &byte, 1);
    errno = savedErrno;
}

// How often a check that begins after the grace is looked for.
constexpr int kWatchStepMs = 20;

// Set once the program's own thread has begun to act on a request (its closing steps run).
std::atomic<bool> g_actedOn {false};
// How long a signal's request may wait for the program's thread to act on it, and how much longer
// a write that must not be cut may hold the end after that.
constexpr std::int64_t kActBoundMs = 1000;
constexpr std::int64_t kHeldWriteBoundMs = 500;
// How long the closing steps may take from the signal once they act on it, and with a write that
// must not be cut under way: the end comes within 2 s whatever a step waits for (a song's open, a
// pipeline's stop, a mount).
constexpr std::int64_t kClosingBoundMs = 1400;
constexpr std::int64_t kClosingHeldBoundMs = 1850;
// The bounds above hold on a machine with a core to spare. End-to-end tests that look at what the
// closing steps leave behind, run beside many times more tasks than cores, stretch them with
// ORVALEN_TEST_END_BOUND_SCALE=N (up to 20); set once before the watch starts.
std::int64_t g_boundScale = 1;

// The program's thread never came to a signal's request: it is held inside a call that does not
// come back (a library waiting on a thread of its own, a file system that does not answer). The
// process ends as the signal would have ended it. The data file is whole by its transactions and
// the settings by their whole writes and journal lines; nothing here takes a lock another thread
// may hold, so this cannot be held in turn. `line` names the signal by "NN".
[[noreturn]] void endWithLine(char* line, int signal)
{
    char* digits = std::strstr(line, "NN");
    digits[0] = char('0' + (signal / 10) % 10);
    digits[1] = char('0' + signal % 10);
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line, std::strlen(line));
    ::_exit(kSignalExitBase + signal);
}

[[noreturn]] void endUnanswered(int signal)
{
    char line[] = "orvalen: the end asked for by signal NN was not acted on within 1 s; ending now\n";
    endWithLine(line, signal);
}

// The closing steps began but are still under way past their bound.
[[noreturn]] void endUnfinished(int signal)
{
    char line[] = "orvalen: the end asked for by signal NN did not finish within its bound; ending now\n";
    endWithLine(line, signal);
}

// The data file's check is one long step of SQLite that no interrupt check reaches, and the
// thread under it (the start's, or the one checking ahead of it while the start waits) cannot
// hear the request: this thread stops it once the grace is over, and keeps stopping any check
// begun after that until the program has ended. It also ends the process when a signal's request
// is not acted on in time (endUnanswered).
void watchChecks()
{
    char byte = 0;
    while (::read(g_wakeWatcher[0], &byte, 1) < 0 && errno == EINTR) { }
    for (;;) {
        if (GraceOver())
            DbAccess::InterruptFileChecks();
        const int signal = g_signal;
        // The closing steps under way on another road (Exit, the sleep timer) act on it too.
        if (signal != 0 && g_signalAtMs.load() != 0) {
            const std::int64_t waited = (steadyMs() - g_signalAtMs.load()) / g_boundScale;
            if (!g_actedOn.load() && !CommonRoutines::ExitInProgress) {
                if (waited >= kActBoundMs + kHeldWriteBoundMs || (waited >= kActBoundMs && g_endHeld == 0))
                    endUnanswered(signal);
            } else if (waited >= kClosingHeldBoundMs || (waited >= kClosingBoundMs && g_endHeld == 0)) {
                // Acted on is not ended: the watch stays until the process is gone.
                endUnfinished(signal);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kWatchStepMs));
    }
}

void closeBoxes()
{
    for (int i = 0; i < kMaxBoxesClosed; ++i) {
        QWidget* top = QApplication::activePopupWidget();
        if (!top)
            top = QApplication::activeModalWidget();
        if (!top)
            break;
        // A box closed from outside ends as cancelled; one that refuses to close is hidden,
        // which ends its modal wait all the same.
        QPointer<QWidget> box(top);
        box->close();
        if (box && box->isVisible())
            box->hide();
    }
    // Boxes modal to one window or to none are no application's modal widget.
    CommonRoutines::CloseWaitingBoxes();
}

// The signals that ask for the program's end. SIGHUP (the terminal closed, some log-outs) ends it
// as SIGTERM does, through the closing steps.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t endSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndSignals)
        sigaddset(&set, signal);
    return set;
}

// Takes the signals on a thread that never does anything else. A handler runs on whichever thread
// the kernel picks, and only once that thread returns from the kernel: the window's thread asleep
// in a file system that does not answer (a network mount whose network went) never ran it, and
// the watch that ends an unanswered request never heard of it.
void receiveSignals(sigset_t set)
{
    for (;;) {
        const int signal = ::sigwaitinfo(&set, nullptr);
        if (signal > 0)
            onSignal(signal);
    }
}

void startReceiving()
{
    // Blocked here, first thing in the process, every thread started later inherits the mask and
    // leaves the signals to the receiving thread. Programs started from those threads would
    // inherit it too (Qt keeps the mask in what it starts): every start of the program goes
    // through platform/process, which gives them the default signals, and so does a fork of a
    // library's; the plug-in scanner's guard unblocks them in its own start.
    const sigset_t set = endSignals();
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return;
    std::thread(&receiveSignals, set).detach();
}

} // namespace

void InstallSignalHandlers()
{
    if (g_wakeUp[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_wakeUp) != 0)
        g_wakeUp[0] = g_wakeUp[1] = -1;
    const bool watching = ::pipe2(g_wakeWatcher, O_CLOEXEC) == 0;
    if (watching)
        ::fcntl(g_wakeWatcher[1], F_SETFL, O_NONBLOCK);
    // The handler stays for a thread that unblocks the signals on its own (a library's); every
    // thread of ours leaves them to the receiving thread.
    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int signal : kEndSignals)
        sigaction(signal, &sa, nullptr);
    startReceiving();
    if (const char* scale = std::getenv("ORVALEN_TEST_END_BOUND_SCALE"))
        g_boundScale = std::clamp<std::int64_t>(std::atoll(scale), 1, 20);
    if (watching)
        std::thread(&watchChecks).detach();
    // A large settings file is read and written in pieces, and the data file's statements ask
    // now and then: a request ends such a step soon instead of after the whole file.
    platform::RegistryStore::setInterruptCheck(&Requested);
    DbAccess::SetInterruptCheck(&GraceOver);
    // A wait for the media module, GStreamer's start or a file's open is given up at once: such
    // a step can take as long as GStreamer's first start on a new account (its plug-in registry
    // built), and the signal is acted on only once the event loop is reached again.
    platform::media::setEndCheck(&Requested);
}

void WatchForRequests()
{
    if (g_wakeUp[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(g_wakeUp[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char bytes[16];
        while (::read(g_wakeUp[0], bytes, sizeof bytes) > 0) { }
        Request();
    });
}

bool Requested()
{
    return CommonRoutines::TerminationRequested != 0;
}

bool GraceOver()
{
    if (!Requested())
        return false;
    noteRequestTime();
    return steadyMs() - g_requestedAtMs.load() > kGraceMs;
}

namespace {

// Marks the end for every step that checks for it, and wakes the watcher that stops a data-file
// check under way once the grace is over.
void markEnding()
{
    CommonRoutines::TerminationRequested = 1;
    noteRequestTime();
    const char byte = 1;
    [[maybe_unused]] const ssize_t w = ::write(g_wakeWatcher[1], &byte, 1);
    // The program is ending: long steps that check the exit flag (a player walking past a
    // playlist's missing files, a search) stop at their next check instead of running to
    // their end before the event loop is reached again.
    CommonRoutines::ExitInProgress = true;
}

} // namespace

void TraceRoad()
{
    // Every road that acts on a request names itself here first.
    g_actedOn = true;
    static bool traced = false;
    if (traced)
        return;
    traced = true;
    if (g_signal == SIGTERM)
        StartTrace::Mark("closing road: SIGTERM");
    else if (g_signal == SIGINT)
        StartTrace::Mark("closing road: SIGINT");
    else if (g_signal == SIGHUP)
        StartTrace::Mark("closing road: SIGHUP");
    else
        StartTrace::Mark("closing road: termination request");
}

void Request()
{
    TraceRoad();
    markEnding();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    closeBoxes();
    // Leaves every running event loop, and keeps later ones from waiting, until main() is
    // back at the top.
    QCoreApplication::exit(0);
}

namespace {

void endNowIfAsked()
{
    if (g_endAtOnce != 0 && g_endHeld == 0 && g_signal != 0)
        ::_exit(kSignalExitBase + g_signal);
}

} // namespace

void EndAtOnceOnRequest(bool atOnce)
{
    g_endAtOnce = atOnce ? 1 : 0;
    endNowIfAsked();
}

HoldEndAtOnce::HoldEndAtOnce()
{
    g_endHeld = g_endHeld + 1;
}

HoldEndAtOnce::~HoldEndAtOnce()
{
    g_endHeld = g_endHeld - 1;
    endNowIfAsked();
}

void DisplayLost()
{
    markEnding();
}

} // namespace Termination
