#include "Termination.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "services/CommonRoutines.h"

namespace Termination {

namespace {

int g_wakeUp[2] = {-1, -1};

// Modal boxes can stack (a message over a window); more than this many is a window that
// keeps reopening itself.
constexpr int kMaxBoxesClosed = 32;

void onSignal(int)
{
    const int savedErrno = errno;
    CommonRoutines::TerminationRequested = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wakeUp[1], &byte, 1);
    errno = savedErrno;
}

void closeBoxes()
{
    for (int i = 0; i < kMaxBoxesClosed; ++i) {
        QWidget* top = QApplication::activePopupWidget();
        if (!top)
            top = QApplication::activeModalWidget();
        if (!top)
            return;
        // A box closed from outside ends as cancelled; one that refuses to close is hidden,
        // which ends its modal wait all the same.
        QPointer<QWidget> box(top);
        box->close();
        if (box && box->isVisible())
            box->hide();
    }
}

} // namespace

void InstallSignalHandlers()
{
    if (g_wakeUp[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_wakeUp) != 0)
        g_wakeUp[0] = g_wakeUp[1] = -1;
    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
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

void Request()
{
    CommonRoutines::TerminationRequested = 1;
    // The program is ending: long steps that check the exit flag (a player walking past a
    // playlist's missing files, a search) stop at their next check instead of running to
    // their end before the event loop is reached again.
    CommonRoutines::ExitInProgress = true;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    closeBoxes();
    // Leaves every running event loop, and keeps later ones from waiting, until main() is
    // back at the top.
    QCoreApplication::exit(0);
}

} // namespace Termination
