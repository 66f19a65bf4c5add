#pragma once

#include <cstdint>

class QWindow;

namespace platform::windowhints {

// Brings the shown window to the top of the window manager's stack with the focus, as the
// desktop's task list would (source indication 2 of EWMH): a window manager that weighs an
// application's requests for the focus or the top of the stack against the user's last input
// in another window honours the task list's as the user's own. The activation
// (_NET_ACTIVE_WINDOW), the stacking request (_NET_RESTACK_WINDOW) and the core protocol's raise
// go together, each for a window manager that heeds only one of them. The activation is stamped
// with `stamp`, the X server's time the request stands for, or with the time of now when it is
// 0: one weighed by the time the toolkit would send, that of the program's last input event, is
// long past for a window raised by a timer. A window manager that weighs the stamp against the
// user's last input in the window that has the focus leaves the focus there when that input
// came later. Works on X11; elsewhere it does nothing. False when no request could be sent.
bool bringToTop(QWindow* window, uint32_t stamp = 0);

// Whether a window the user sees stands over the shown window in the window manager's stack
// (_NET_CLIENT_LIST_STACKING): one above it that is mapped, not hidden, and neither a panel, the
// desktop, nor kept above the others by its own state. False where the stack cannot be read,
// and while the window manager does not list the window yet.
bool coveredByAnother(QWindow* window);

// The X server's time now, the clock of its input events' stamps (milliseconds, wrapping); 0
// where it cannot be read.
uint32_t serverTime();

// Who holds the X server's keyboard focus, as seen from `window`.
struct FocusHolder {
    enum Kind {
        Nobody, // no window, the root, or one that belongs to no listed window
        ThisWindow, // `window` (or a window inside it)
        ThisProgram, // another window of this program
        AnotherClient, // a window of another program that the window manager lists
    };
    Kind kind = Nobody;
    // The listed window that holds the focus; 0 for Nobody.
    uint32_t window = 0;
    // The X server's time of the user's last input in that window as its program tells it
    // (_NET_WM_USER_TIME); 0 when it does not.
    uint32_t userTime = 0;
};
// The holder of the keyboard focus now. The window manager gives the focus on a user's click
// before it raises the clicked window, so a look at the stack followed by one at the focus sees
// a window the user raised together with the focus it took. Nobody where it cannot be read.
FocusHolder focusHolder(QWindow* window);

} // namespace platform::windowhints
