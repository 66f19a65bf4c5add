#include "TrayHostWatch.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdlib>

#include <xcb/xcb.h>

#include "platform/windowhints/XcbSupport.h"

namespace platform {

using namespace windowhints::xcbsupport;

struct TrayHostWatch::Private {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t selection = XCB_ATOM_NONE;
    xcb_atom_t manager = XCB_ATOM_NONE;
    xcb_window_t owner = XCB_WINDOW_NONE;
    QSocketNotifier* notifier = nullptr;

    ~Private()
    {
        if (connection)
            xcb_disconnect(connection);
    }
};

TrayHostWatch::TrayHostWatch(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    d->connection = c;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    d->root = screens.data->root;
    d->selection = atom(c, QByteArray("_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber)).constData());
    d->manager = atom(c, "MANAGER");

    // The root window first: a host that starts between this and the look at the owner below
    // still announces itself to us.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, d->root, XCB_CW_EVENT_MASK, &mask);
    followOwner();

    d->notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &TrayHostWatch::readEvents);
    // The replies above may have brought events along, which the socket no longer announces.
    readEvents();
}

TrayHostWatch::~TrayHostWatch() = default;

bool TrayHostWatch::isWatching() const
{
    return d->notifier && d->notifier->isEnabled();
}

bool TrayHostWatch::hostPresent() const
{
    return d->owner != XCB_WINDOW_NONE;
}

// Looks up the selection's owner and asks to hear of its end. An owner that is gone before we
// could ask counts as none: its successor, if any, announces itself on the root window.
bool TrayHostWatch::followOwner()
{
    xcb_connection_t* c = d->connection;
    d->owner = XCB_WINDOW_NONE;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, d->selection), nullptr));
    if (!reply || reply->owner == XCB_WINDOW_NONE)
        return false;
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_change_window_attributes_checked(c, reply->owner, XCB_CW_EVENT_MASK, &mask)));
    if (error)
        return false;
    d->owner = reply->owner;
    return true;
}

void TrayHostWatch::readEvents()
{
    xcb_connection_t* c = d->connection;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
        Reply<xcb_generic_event_t> event(raw);
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(raw);
            if (message->type == d->manager && message->format == 32 && message->data.data32[1] == d->selection
                && followOwner())
                Q_EMIT hostArrived();
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(raw);
            if (d->owner == XCB_WINDOW_NONE || destroyed->window != d->owner)
                break;
            // Another host may have taken the selection before the old one's window went.
            if (followOwner())
                Q_EMIT hostArrived();
            else
                Q_EMIT hostGone();
            break;
        }
        default:
            break;
        }
    }
    if (xcb_connection_has_error(c))
        d->notifier->setEnabled(false);
}

} // namespace platform
