#pragma once

class QEvent;
class QObject;

// What a hook client is told about one notification: the event, the object it is going to,
// and for the mouse hook the wheel movement in 1/120 notches (positive away from the user).
struct HookNotification {
    QObject* receiver = nullptr;
    QEvent* event = nullptr;
    int wheelDelta = 0;
};

// A client of the hook manager (MouseHook). HookProc is called for every notification of the
// hook type the client registered for; setting bConsume stops the notification there: later
// clients are not called and, for the mouse and keyboard hooks, the event is not delivered.
class IWindowsHook {
public:
    virtual ~IWindowsHook() = default;

    // nCode is 0 (an action); wParam the message number (mouse hook) or the key code (keyboard
    // hook). The result is not used.
    virtual long HookProc(int nCode, int wParam, const HookNotification& lParam, bool& bConsume)
    {
        (void)nCode;
        (void)wParam;
        (void)lParam;
        bConsume = false;
        return 0;
    }
};
