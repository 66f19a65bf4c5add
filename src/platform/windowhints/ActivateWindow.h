#pragma once

class QWindow;

namespace platform::windowhints {

// Asks the window manager to raise the shown window and give it the focus (EWMH
// _NET_ACTIVE_WINDOW), stamped with the X server's time of now. A window manager that keeps
// windows from stealing the focus weighs a request by its time against the user's last input in
// the window that has the focus: the time the toolkit would send is that of the program's last
// input event, which for a window raised by a timer (the alarm) is long past, and the request
// is then refused, leaving the window behind the one the user works in. Works on X11; elsewhere
// it does nothing. False when no request could be sent.
bool activate(QWindow* window);

} // namespace platform::windowhints
