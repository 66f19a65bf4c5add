#pragma once

class QWindow;

namespace platform::windowhints {

// Sets the window manager's opacity property (_NET_WM_WINDOW_OPACITY) of a shown window to
// `level` (0..1), as alpha × 0x01010101. Qt sets the property when a window is created but
// does not update it for a window already shown. Works on X11; elsewhere it does nothing.
void setOpacity(QWindow* window, double level);

} // namespace platform::windowhints
