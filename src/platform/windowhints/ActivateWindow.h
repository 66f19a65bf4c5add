#pragma once

class QWindow;

namespace platform::windowhints {

// Brings the shown window to the top of the window manager's stack with the focus, as the
// desktop's task list would (source indication 2 of EWMH): a window manager that weighs an
// application's requests for the focus or the top of the stack against the user's last input
// in another window honours the task list's as the user's own. The activation
// (_NET_ACTIVE_WINDOW), the stacking request (_NET_RESTACK_WINDOW) and the core protocol's raise
// go together, each for a window manager that heeds only one of them. The activation is stamped
// with the X server's time of now: one weighed by the time the toolkit would send, that of the
// program's last input event, is long past for a window raised by a timer. Works on X11;
// elsewhere it does nothing. False when no request could be sent.
bool bringToTop(QWindow* window);

// Whether a window the user sees stands over the shown window in the window manager's stack
// (_NET_CLIENT_LIST_STACKING): one above it that is mapped, not hidden, and neither a panel, the
// desktop, nor kept above the others by its own state. False where the stack cannot be read,
// and while the window manager does not list the window yet.
bool coveredByAnother(QWindow* window);

} // namespace platform::windowhints
