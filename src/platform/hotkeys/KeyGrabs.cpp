#include "KeyGrabs.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "platform/session/DesktopSession.h"
#include "platform/windowhints/XcbSupport.h"

namespace platform::hotkeys {

namespace {

using platform::windowhints::xcbsupport::Reply;

// A Wayland compositor passes the keyboard to XWayland as to any other client of its own: many
// (GNOME's, weston) only while an X11 window has the keyboard focus, and a grab on XWayland's
// root window hears nothing else.
constexpr char kWaylandFocusNotice[] = "orvalen: in a Wayland session the desktop may pass keys to X11 programs only "
                                       "while an X11 window has the keyboard focus; the global hotkeys then act only "
                                       "while one has it";

// The lock modifiers a press may carry without changing which hotkey it is: CapsLock and NumLock
// (Mod2 on every usual key map).
constexpr uint16_t kLockMods = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
constexpr uint16_t kComboMods = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr std::array<uint16_t, 4> kLockVariants {
    0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* s) const { xcb_key_symbols_free(s); }
};

struct Grab {
    Registration registration;
    xcb_keycode_t keycode = 0;
    uint16_t xmods = 0;
};

class PressFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;
};

// A registration of an open batch whose answers have not been read yet.
struct PendingGrab {
    Grab grab;
    std::array<xcb_void_cookie_t, kLockVariants.size()> cookies {};
};

struct State {
    QList<Grab> grabs;
    bool batchOpen = false;
    QList<PendingGrab> pending;
    xcb_connection_t* pendingConnection = nullptr;
    PressHandler handler;
    std::unique_ptr<PressFilter> filter;
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols;
    xcb_connection_t* symbolsConnection = nullptr;
    int lastError = 0;
    bool noDisplayReported = false;
    xcb_connection_t* testConnection = nullptr;
};

State& state()
{
    static State s;
    return s;
}

xcb_connection_t* connection()
{
    if (xcb_connection_t* own = state().testConnection)
        return own;
    return windowhints::xcbsupport::connection();
}

uint16_t xModifiers(quint32 modifiers)
{
    uint16_t x = 0;
    if (modifiers & kModAlt)
        x |= XCB_MOD_MASK_1;
    if (modifiers & kModControl)
        x |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kModShift)
        x |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kModWin)
        x |= XCB_MOD_MASK_4;
    return x;
}

int fail(int code)
{
    state().lastError = code;
    return code;
}

xcb_window_t rootWindow(xcb_connection_t* c)
{
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// The key map is read once per connection and refreshed when the server says it changed.
xcb_keycode_t keycodeFor(xcb_connection_t* c, quint32 keysym)
{
    State& s = state();
    if (!s.symbols || s.symbolsConnection != c) {
        s.symbols.reset(xcb_key_symbols_alloc(c));
        s.symbolsConnection = c;
    }
    if (!s.symbols)
        return 0;
    std::unique_ptr<xcb_keycode_t, windowhints::xcbsupport::FreeDeleter> codes(
        xcb_key_symbols_get_keycode(s.symbols.get(), keysym));
    return codes ? codes.get()[0] : xcb_keycode_t(0);
}

void ungrabVariants(xcb_connection_t* c, xcb_window_t root, xcb_keycode_t keycode, uint16_t xmods)
{
    for (const uint16_t lock : kLockVariants)
        xcb_ungrab_key(c, keycode, root, uint16_t(xmods | lock));
}

// Waits until the display has carried out every request sent so far. A refused key's variants are
// given back before the refusal is reported: the display serves its clients in no fixed order,
// so without this another program trying the key at once could still find it half held.
void waitForDisplay(xcb_connection_t* c)
{
    Reply<xcb_get_input_focus_reply_t> done(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Presses are handed on from the event loop, as the desktop posts its hotkey message: the action
// may open windows or reload the hotkeys, which must not happen inside the X event dispatch.
void deliver(const Registration& r)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [r] {
            if (const PressHandler& handler = state().handler)
                handler(r.window, r.id, r.modifiers, r.virtualKey);
        },
        Qt::QueuedConnection);
}

bool PressFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    State& s = state();
    if (type == XCB_MAPPING_NOTIFY) {
        if (s.symbols)
            xcb_refresh_keyboard_mapping(s.symbols.get(), reinterpret_cast<xcb_mapping_notify_event_t*>(event));
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    const uint16_t mods = key->state & kComboMods & ~kLockMods;
    for (const Grab& g : std::as_const(s.grabs)) {
        if (g.keycode == key->detail && g.xmods == mods) {
            if (type == XCB_KEY_PRESS)
                deliver(g.registration);
            return true;
        }
    }
    return false;
}

// The first error among the answers to the four grabs of one registration; 0 when all were taken.
int firstError(xcb_connection_t* c, const std::array<xcb_void_cookie_t, kLockVariants.size()>& cookies)
{
    int error = 0;
    for (const xcb_void_cookie_t cookie : cookies) {
        Reply<xcb_generic_error_t> e(xcb_request_check(c, cookie));
        if (e && !error)
            error = e->error_code;
    }
    return error;
}

void installPressFilter()
{
    State& s = state();
    if (!s.filter) {
        s.filter = std::make_unique<PressFilter>();
        QCoreApplication::instance()->installNativeEventFilter(s.filter.get());
        // Said with the first key held: only where the hotkeys are on, and once.
        if (session::isWaylandSession())
            std::fprintf(stderr, "%s\n", kWaylandFocusNotice);
    }
}

void reportNoDisplayOnce()
{
    State& s = state();
    if (s.noDisplayReported)
        return;
    s.noDisplayReported = true;
    std::fprintf(stderr, "%s\n", qPrintable(noHotkeysNotice(QGuiApplication::platformName())));
}

} // namespace

QString noHotkeysNotice(const QString& platformName)
{
    const QString off = QStringLiteral("; the global hotkeys are off for this run");
    // A Wayland client gets keys only while one of its windows has the focus, whatever X display
    // DISPLAY may name beside it: the program is not on that display.
    if (platformName.startsWith(QLatin1String("wayland")))
        return QStringLiteral("orvalen: running as a Wayland client, which cannot take keys from the whole desktop")
            + off;
    if (platformName.isEmpty() || platformName == QLatin1String("xcb"))
        return QStringLiteral("orvalen: no X11 display") + off;
    return QStringLiteral("orvalen: running on the \"%1\" platform, not on an X11 display").arg(platformName) + off;
}

quint32 keysymForVirtualKey(quint32 virtualKey)
{
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return virtualKey - 'A' + 'a';
    if (virtualKey >= '0' && virtualKey <= '9')
        return virtualKey;
    switch (virtualKey) {
    case 33:
        return 0xff55; // Prior (PageUp)
    case 34:
        return 0xff56; // Next (PageDown)
    case 37:
        return 0xff51; // Left
    case 38:
        return 0xff52; // Up
    case 39:
        return 0xff53; // Right
    case 40:
        return 0xff54; // Down
    default:
        return 0;
    }
}

int registerHotKey(quint32 window, quint32 id, quint32 modifiers, quint32 virtualKey)
{
    State& s = state();
    for (const Grab& g : std::as_const(s.grabs)) {
        const Registration& r = g.registration;
        if ((r.window == window && r.id == id) || (r.modifiers == modifiers && r.virtualKey == virtualKey))
            return fail(kAlreadyRegistered);
    }
    xcb_connection_t* c = connection();
    if (!c) {
        reportNoDisplayOnce();
        return fail(kNoDisplay);
    }
    const quint32 keysym = keysymForVirtualKey(virtualKey);
    const xcb_keycode_t keycode = keysym ? keycodeFor(c, keysym) : xcb_keycode_t(0);
    const xcb_window_t root = rootWindow(c);
    if (!keycode || root == XCB_WINDOW_NONE)
        return fail(kNoSuchKey);
    const uint16_t xmods = xModifiers(modifiers);
    // All four requests go out before the first answer is awaited: one round trip, not four.
    std::array<xcb_void_cookie_t, kLockVariants.size()> cookies {};
    for (size_t i = 0; i < kLockVariants.size(); ++i)
        cookies[i] = xcb_grab_key_checked(
            c, 0, root, uint16_t(xmods | kLockVariants[i]), keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const Grab grab {Registration {window, id, modifiers, virtualKey}, keycode, xmods};
    if (s.batchOpen) {
        // Checked when the batch closes; the connection is the one every grab of it went to.
        s.pendingConnection = c;
        s.pending.append(PendingGrab {grab, cookies});
    } else if (const int error = firstError(c, cookies)) {
        // Only this client's grabs are released: another program's hold on a variant stays.
        ungrabVariants(c, root, keycode, xmods);
        waitForDisplay(c);
        return fail(error);
    }
    installPressFilter();
    s.grabs.append(grab);
    s.lastError = 0;
    return 0;
}

void openGrabBatch()
{
    state().batchOpen = true;
}

QList<Refusal> closeGrabBatch()
{
    State& s = state();
    s.batchOpen = false;
    const QList<PendingGrab> pending = std::exchange(s.pending, {});
    xcb_connection_t* c = std::exchange(s.pendingConnection, nullptr);
    QList<Refusal> refused;
    // The grabs went to a connection that a test may have replaced since: their answers are
    // then gone with it, and nothing is held there any more.
    if (!c || c != connection())
        return refused;
    const xcb_window_t root = rootWindow(c);
    for (const PendingGrab& p : pending) {
        const int error = firstError(c, p.cookies);
        if (!error)
            continue;
        ungrabVariants(c, root, p.grab.keycode, p.grab.xmods);
        // A registration let go before the batch closed has released its grabs already.
        const Registration& r = p.grab.registration;
        const auto held = std::find_if(s.grabs.cbegin(), s.grabs.cend(), [&p](const Grab& g) {
            return g.registration.window == p.grab.registration.window && g.registration.id == p.grab.registration.id
                && g.keycode == p.grab.keycode && g.xmods == p.grab.xmods;
        });
        if (held == s.grabs.cend())
            continue;
        s.grabs.erase(held);
        s.lastError = error;
        refused.append(Refusal {r.window, r.id, error});
    }
    if (!refused.isEmpty())
        waitForDisplay(c);
    return refused;
}

bool unregisterHotKey(quint32 window, quint32 id)
{
    State& s = state();
    for (qsizetype i = 0; i < s.grabs.size(); ++i) {
        const Grab g = s.grabs.at(i);
        if (g.registration.window != window || g.registration.id != id)
            continue;
        s.grabs.removeAt(i);
        if (xcb_connection_t* c = connection()) {
            ungrabVariants(c, rootWindow(c), g.keycode, g.xmods);
            xcb_flush(c);
        }
        return true;
    }
    return false;
}

int lastError()
{
    return state().lastError;
}

QString errorText(int code)
{
    switch (code) {
    case 0:
        return QString();
    case kBadAccess:
        return QStringLiteral("The key combination is already grabbed by another program");
    case kAlreadyRegistered:
        return QStringLiteral("The key combination is already registered by this program");
    case kNoDisplay:
        return QStringLiteral("There is no X11 display to register the key combination on");
    case kNoSuchKey:
        return QStringLiteral("The key has no key code on this display");
    default:
        return QStringLiteral("The X server refused the key combination (error %1)").arg(code);
    }
}

QString combinationText(quint32 modifiers, quint32 virtualKey)
{
    QString text;
    if (modifiers & kModWin)
        text += QStringLiteral("Win+");
    if (modifiers & kModShift)
        text += QStringLiteral("Shift+");
    if (modifiers & kModControl)
        text += QStringLiteral("Ctrl+");
    if (modifiers & kModAlt)
        text += QStringLiteral("Alt+");
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
        return text + QChar(char16_t(virtualKey));
    switch (virtualKey) {
    case 33:
        return text + QStringLiteral("PageUp");
    case 34:
        return text + QStringLiteral("PageDown");
    case 37:
        return text + QStringLiteral("Left");
    case 38:
        return text + QStringLiteral("Up");
    case 39:
        return text + QStringLiteral("Right");
    case 40:
        return text + QStringLiteral("Down");
    default:
        return text + QStringLiteral("key %1").arg(virtualKey);
    }
}

void setPressHandler(PressHandler handler)
{
    state().handler = std::move(handler);
}

QList<Registration> registrations()
{
    QList<Registration> list;
    for (const Grab& g : std::as_const(state().grabs))
        list.append(g.registration);
    return list;
}

bool useDisplayForTests(const QByteArray& display)
{
    State& s = state();
    if (s.testConnection) {
        s.symbols.reset();
        s.symbolsConnection = nullptr;
        xcb_disconnect(s.testConnection);
        s.testConnection = nullptr;
    }
    if (display.isEmpty())
        return true;
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    s.testConnection = c;
    return true;
}

} // namespace platform::hotkeys
