#include "ActivateWindow.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <initializer_list>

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

// The EWMH source indication of a pager or task list acting for the user.
constexpr uint32_t kSourcePager = 2;

// A request to the window manager about `window` (an EWMH client message to the root).
void sendToWindowManager(
    xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type, std::initializer_list<uint32_t> data)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (const uint32_t item : data)
        event.data.data32[i++] = item;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
}

bool hasAny(const QList<uint32_t>& items, std::initializer_list<xcb_atom_t> atoms)
{
    return std::any_of(
        atoms.begin(), atoms.end(), [&items](xcb_atom_t a) { return a != XCB_ATOM_NONE && items.contains(a); });
}

} // namespace

bool bringToTop(QWindow* window, uint32_t stamp)
{
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle() || !window->isVisible())
        return false;
    const xcb_atom_t activeWindow = atom(c, "_NET_ACTIVE_WINDOW");
    const xcb_window_t root = rootOf(c);
    if (activeWindow == XCB_ATOM_NONE || root == XCB_WINDOW_NONE)
        return false;
    const xcb_window_t id = xcb_window_t(window->winId());
    // Naming the window that has the focus now.
    const QList<uint32_t> active = propertyItems(c, root, activeWindow, XCB_ATOM_WINDOW);
    sendToWindowManager(c, root, id, activeWindow,
        {kSourcePager, stamp != XCB_CURRENT_TIME ? stamp : serverTimeNow(),
            active.isEmpty() ? uint32_t(XCB_NONE) : active.first()});
    // Above every sibling (none named).
    if (const xcb_atom_t restack = atom(c, "_NET_RESTACK_WINDOW"); restack != XCB_ATOM_NONE)
        sendToWindowManager(c, root, id, restack, {kSourcePager, XCB_NONE, XCB_STACK_MODE_ABOVE});
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
    return true;
}

bool coveredByAnother(QWindow* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle() || !window->isVisible())
        return false;
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t stacking = atom(c, "_NET_CLIENT_LIST_STACKING");
    if (root == XCB_WINDOW_NONE || stacking == XCB_ATOM_NONE)
        return false;
    // Bottom first.
    const QList<uint32_t> stack = propertyItems(c, root, stacking, XCB_ATOM_WINDOW);
    const qsizetype own = stack.indexOf(uint32_t(window->winId()));
    if (own < 0)
        return false;
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const auto higherLayer = {atom(c, "_NET_WM_STATE_ABOVE"), atom(c, "_NET_WM_STATE_HIDDEN")};
    const auto notAWindow = {atom(c, "_NET_WM_WINDOW_TYPE_DOCK"), atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP"),
        atom(c, "_NET_WM_WINDOW_TYPE_NOTIFICATION")};
    for (qsizetype i = own + 1; i < stack.size(); ++i) {
        const xcb_window_t other = stack[i];
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, other), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (hasAny(propertyItems(c, other, state, XCB_ATOM_ATOM), higherLayer)
            || hasAny(propertyItems(c, other, type, XCB_ATOM_ATOM), notAWindow))
            continue;
        return true;
    }
    return false;
}

uint32_t serverTime()
{
    return connection() ? serverTimeNow() : uint32_t(XCB_CURRENT_TIME);
}

FocusHolder focusHolder(QWindow* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle())
        return {};
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const xcb_window_t root = rootOf(c);
    // 0 is None, 1 PointerRoot: the focus follows the pointer, on no window of its own.
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == 1 || focus->focus == root)
        return {};
    QList<uint32_t> own;
    for (QWindow* w : QGuiApplication::allWindows()) {
        if (w->handle())
            own.append(uint32_t(w->winId()));
    }
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const QList<uint32_t> listed
        = clientList == XCB_ATOM_NONE ? QList<uint32_t>() : propertyItems(c, root, clientList, XCB_ATOM_WINDOW);
    // From the focused window up to the first window that is ours or listed: a client may give
    // the focus to a window inside its own.
    xcb_window_t w = focus->focus;
    for (int depth = 0; depth < 64 && w != XCB_WINDOW_NONE && w != root; ++depth) {
        if (w == xcb_window_t(window->winId()))
            return {FocusHolder::ThisWindow, w};
        if (own.contains(w))
            return {FocusHolder::ThisProgram, w};
        if (listed.contains(w)) {
            // A program may keep the time on a window of its own, named on the listed one.
            const QList<uint32_t> timeWindow
                = propertyItems(c, w, atom(c, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
            const QList<uint32_t> userTime = propertyItems(
                c, timeWindow.isEmpty() ? w : timeWindow.first(), atom(c, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL);
            return {FocusHolder::AnotherClient, w, userTime.isEmpty() ? 0 : userTime.first()};
        }
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree)
            break;
        w = tree->parent;
    }
    return {};
}

} // namespace platform::windowhints
