/*
 * Writes a window's opacity to the X server as one 32-bit value, bounding the level first.
 */
#include "WindowOpacity.h"

#include <QWindow>

#include <cmath>

#include "XcbSupport.h"

namespace platform::windowhints {

void setOpacity(QWindow* window, double level)
{
    xcb_connection_t* c = xcbsupport::connection();
    if (!c || !window || !window->handle())
        return;
    const double bounded = level < 0 ? 0 : (level > 1 ? 1 : level);
    const quint32 alpha = quint32(std::nearbyint(bounded * 255.0));
    // Repeats the alpha byte four times: level 0.5 gives 127.5, rounded to 128 (0x80), so
    // 0x80808080; level 1 gives 0xFFFFFFFF.
    const quint32 value = alpha * 0x01010101u;
    const xcb_atom_t opacity = xcbsupport::atom(c, "_NET_WM_WINDOW_OPACITY");
    if (opacity == XCB_ATOM_NONE)
        return;
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), opacity, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(c);
}

} // namespace platform::windowhints
