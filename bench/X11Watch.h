#pragma once

// A bare X client beside the program under a benchmark's private display: it presses keys
// through XTEST (no helper process to start between the press and the clock, as xdotool would
// be) and hears the X server map top-level windows (the root's children: a window manager's
// frames, or a window itself where none runs), so that a window's appearance is timed as the
// display has it, without asking the program.

#include <QElapsedTimer>

#include <cstdlib>
#include <memory>

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace bench {

class X11Watch {
public:
    explicit X11Watch(const QString& display)
        : m_c(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_c);
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_c);
        m_ok = true;
    }
    ~X11Watch()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_c);
    }
    X11Watch(const X11Watch&) = delete;
    X11Watch& operator=(const X11Watch&) = delete;

    bool ok() const { return m_ok; }

    // Forgets the maps heard so far: what follows is what the next press brings.
    void drain()
    {
        roundTrip();
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c))
            std::free(e);
    }

    // Presses and releases the key of `keysym`, with Alt held when asked, and flushes at once.
    void press(xcb_keysym_t keysym, bool alt = false)
    {
        const xcb_keycode_t key = keycode(keysym);
        const xcb_keycode_t altKey = keycode(kAlt);
        if (alt)
            xcb_test_fake_input(m_c, XCB_KEY_PRESS, altKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (alt)
            xcb_test_fake_input(m_c, XCB_KEY_RELEASE, altKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
    }

    // Milliseconds on `since` at which a top-level window that is no pop-up (menus and tool tips
    // are override-redirect) was mapped, heard within `timeoutMs` of it; -1 when none was.
    double untilMapped(const QElapsedTimer& since, qint64 timeoutMs)
    {
        while (since.elapsed() < timeoutMs) {
            xcb_generic_event_t* e = xcb_poll_for_event(m_c);
            if (!e) {
                if (xcb_connection_has_error(m_c))
                    return -1;
                // The connection's descriptor wakes the wait as soon as the server writes.
                waitReadable(5);
                continue;
            }
            const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY
                && !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
            std::free(e);
            if (mapped)
                return since.nsecsElapsed() / 1e6;
        }
        return -1;
    }

private:
    static constexpr xcb_keysym_t kAlt = 0xffe9;

    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    // A round trip: every event the server sent before it is in the queue afterwards.
    void roundTrip() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    void waitReadable(int ms) const
    {
        pollfd fd {xcb_get_file_descriptor(m_c), POLLIN, 0};
        poll(&fd, 1, ms);
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
    bool m_ok = false;
};

} // namespace bench
