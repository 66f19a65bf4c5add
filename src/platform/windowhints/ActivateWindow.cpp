#include "ActivateWindow.h"

#include <QWindow>

#include <xcb/xcb.h>

#include "XcbSupport.h"

namespace platform::windowhints {

namespace {

using namespace xcbsupport;

struct ConnectionDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// The X server's time of now. The server stamps a property change with it, and only the client
// that watches the window hears of the change: a connection of our own, so that the event does
// not end up in the toolkit's queue. 0 (the time of "now" in requests) when it cannot be read.
xcb_timestamp_t serverTimeNow()
{
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> c(xcb_connect(nullptr, nullptr));
    if (!c || xcb_connection_has_error(c.get()))
        return XCB_CURRENT_TIME;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    if (!screen)
        return XCB_CURRENT_TIME;
    const xcb_window_t probe = xcb_generate_id(c.get());
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, probe, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // Appending nothing changes nothing but still tells the watcher when.
    xcb_change_property(c.get(), XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c.get());
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (Reply<xcb_generic_event_t> event {xcb_wait_for_event(c.get())}) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            time = reinterpret_cast<xcb_property_notify_event_t*>(event.get())->time;
            break;
        }
    }
    xcb_destroy_window(c.get(), probe);
    return time;
}

} // namespace

bool activate(QWindow* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle() || !window->isVisible())
        return false;
    const xcb_atom_t activeWindow = atom(c, "_NET_ACTIVE_WINDOW");
    if (activeWindow == XCB_ATOM_NONE)
        return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return false;
    // Source 1 = an application; then its time, and the window that has the focus now (none
    // known here).
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = activeWindow;
    event.data.data32[0] = 1;
    event.data.data32[1] = serverTimeNow();
    event.data.data32[2] = XCB_NONE;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return true;
}

} // namespace platform::windowhints
