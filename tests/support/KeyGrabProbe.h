#pragma once

// A second X client that tries the program's hotkeys: a passive grab on the root window is
// refused with BadAccess while another client holds the same key and modifiers. Used by the
// hotkey tests and the end-to-end runs (link xcb and xcb-keysyms).

#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace testsupport {

class KeyGrabProbe {
public:
    static constexpr uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    static constexpr uint16_t kLockVariants[4]
        = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    static constexpr int kBadAccess = 10;

    explicit KeyGrabProbe(const QByteArray& display)
    {
        m_c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_c);
        m_ok = m_symbols != nullptr;
    }
    ~KeyGrabProbe()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_c);
    }
    KeyGrabProbe(const KeyGrabProbe&) = delete;
    KeyGrabProbe& operator=(const KeyGrabProbe&) = delete;

    bool ok() const { return m_ok; }

    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    // The X error of grabbing (modifiers, keysym) now: 0 when the grab was taken (and it is
    // released again unless `keep`), kBadAccess when another client holds it.
    int tryGrab(uint16_t modifiers, xcb_keysym_t keysym, bool keep = false)
    {
        const xcb_keycode_t code = keycode(keysym);
        xcb_generic_error_t* e = xcb_request_check(
            m_c, xcb_grab_key_checked(m_c, 0, m_root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int error = e ? e->error_code : 0;
        std::free(e);
        if (error == 0 && !keep) {
            xcb_ungrab_key(m_c, code, m_root, modifiers);
            xcb_flush(m_c);
        }
        return error;
    }

    // How many of the four lock variants of (modifiers, keysym) another client holds: 4 for a
    // hotkey of the program, 0 for a free key.
    int heldVariants(uint16_t modifiers, xcb_keysym_t keysym)
    {
        int held = 0;
        for (const uint16_t lock : kLockVariants)
            held += tryGrab(uint16_t(modifiers | lock), keysym) == kBadAccess ? 1 : 0;
        return held;
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_key_symbols_t* m_symbols = nullptr;
    xcb_window_t m_root = 0;
    bool m_ok = false;
};

} // namespace testsupport
