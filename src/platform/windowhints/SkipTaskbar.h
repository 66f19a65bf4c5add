#pragma once

class QWindow;

namespace platform::windowhints {

// Takes the window out of the desktop's task list (the EWMH skip-taskbar state) or puts it back.
// Works on X11; elsewhere it does nothing.
void setSkipTaskbar(QWindow* window, bool skip);

// Whether the window carries the skip-taskbar state (false where it cannot be read).
bool skipsTaskbar(QWindow* window);

} // namespace platform::windowhints
