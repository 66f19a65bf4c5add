#pragma once

#include <QString>

#include "IWindowsHook.h"

// The hook manager of the user-interface thread. Any number of clients register for a hook
// type; the manager puts one hook of that type in place when the first client arrives (an
// application-wide event filter), calls every client of the type for each notification in
// registration order, and removes the hook when the last client of the type leaves.
//
// Notifications exist for the mouse hook (mouse buttons, moves and the wheel over any widget of
// the program) and the keyboard hook (key presses and releases). The other supported types can
// be registered, but this platform has no message stream for them, so their clients are never
// called. The client list holds plain pointers: a client detaches before it is destroyed.
namespace MouseHook {

inline constexpr int WH_MSGFILTER = -1;
inline constexpr int WH_KEYBOARD = 2;
inline constexpr int WH_GETMESSAGE = 3;
inline constexpr int WH_CALLWNDPROC = 4;
inline constexpr int WH_MOUSE = 7;
inline constexpr int WH_SHELL = 10;
inline constexpr int WH_FOREGROUNDIDLE = 11;
inline constexpr int WH_CALLWNDPROCRET = 12;

// Message numbers the mouse hook reports.
inline constexpr int WM_MOUSEMOVE = 0x200;
inline constexpr int WM_LBUTTONDOWN = 0x201;
inline constexpr int WM_LBUTTONUP = 0x202;
inline constexpr int WM_LBUTTONDBLCLK = 0x203;
inline constexpr int WM_RBUTTONDOWN = 0x204;
inline constexpr int WM_RBUTTONUP = 0x205;
inline constexpr int WM_RBUTTONDBLCLK = 0x206;
inline constexpr int WM_MBUTTONDOWN = 0x207;
inline constexpr int WM_MBUTTONUP = 0x208;
inline constexpr int WM_MBUTTONDBLCLK = 0x209;
inline constexpr int WM_MOUSEWHEEL = 0x20A;

inline constexpr int HC_ACTION = 0;
inline constexpr int WHEEL_DELTA = 120;

// The error number of a refused hook, and of a hook type outside -1..14.
inline constexpr qint32 kHookError = qint32(0x80040419u);
inline constexpr qint32 kSubscriptOutOfRange = 9;

struct HookError {
    qint32 number = 0;
    QString source;
    QString description;
};

// Registers `client` for `eType`. Returns true when the client is registered and the hook is in
// place; false with `error` filled (when given) for a type outside -1..14, an unsupported type
// ("Unsupported Hook Type.") or a hook that cannot be put in place. A refused call changes
// nothing.
bool AttachHook(IWindowsHook* client, int eType, HookError* error = nullptr);

// Unregisters `client` for `eType` and removes the type's hook when no client of it is left.
// Returns false with `error` for a type outside -1..14.
bool DetachHook(IWindowsHook* client, int eType, HookError* error = nullptr);

// For tests and diagnostics: whether the hook of `eType` is in place, and the number of client
// entries (it only grows; freed entries are reused).
bool HookInstalled(int eType);
int ClientCount();

} // namespace MouseHook
