/*
 * Adds, removes or looks up one atom in a window's _NET_WM_STATE over Qt's own X connection. A
 * change takes one of two routes: for a visible window it is requested by a message to the root
 * window, for any other the property is rewritten directly. Both public calls give up early
 * without a connection or a native window.
 */
#include "SkipTaskbar.h"

#include <QGuiApplication>
#include <QList>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

#include "XcbSupport.h"

namespace platform::windowhints {

namespace {

using namespace xcbsupport;

QList<xcb_atom_t> stateAtoms(xcb_connection_t* c, xcb_window_t window, xcb_atom_t netWmState)
{
    return propertyItems(c, window, netWmState, XCB_ATOM_ATOM);
}

} // namespace

void setSkipTaskbar(QWindow* window, bool skip)
{
    xcb_connection_t* c = connection();
    // The handle is checked before winId(), which would create the native window if there were
    // none.
    if (!c || !window || !window->handle())
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (netWmState == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;

    if (window->isVisible()) {
        // A mapped window's state belongs to the window manager: ask it (EWMH _NET_WM_STATE
        // client message, 1 = add, 0 = remove, source 1 = an application).
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = netWmState;
        event.data.data32[0] = skip ? 1 : 0;
        event.data.data32[1] = skipTaskbar;
        event.data.data32[3] = 1;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&event));
        xcb_flush(c);
        return;
    }
    // An unmapped window carries its wish in the property, which the window manager reads when
    // the window is mapped.
    QList<xcb_atom_t> atoms = stateAtoms(c, id, netWmState);
    // The replace below writes the whole list, so the other states read here are carried over;
    // removing first keeps the atom from standing twice when it was already set.
    atoms.removeAll(skipTaskbar);
    if (skip)
        atoms.append(skipTaskbar);
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()), atoms.constData());
    xcb_flush(c);
}

bool skipsTaskbar(QWindow* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle())
        return false;
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    // Just after a request for a visible window this can still give the old state, until the
    // window manager has acted.
    return stateAtoms(c, xcb_window_t(window->winId()), atom(c, "_NET_WM_STATE")).contains(skipTaskbar);
}

} // namespace platform::windowhints
