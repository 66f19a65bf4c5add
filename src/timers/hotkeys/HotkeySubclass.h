#pragma once

#include <QList>
#include <QString>

class GlobalHotKey;

// The dispatch of hotkey presses: every hotkey control has a window of its own (a number the
// program hands out), entered in SubclassedHotkeyWindows when the control loads; the controls
// are kept in HotkeyControls under their window key, in the order they were added. A press
// arrives as the desktop's hotkey message at the control's window and is offered to every
// control of that window.
namespace HotkeySubclass {

inline constexpr quint32 WM_HOTKEY = 0x0312;

struct ApiSubclassedWindow {
    quint32 hWnd = 0;
};

// "hwnd:" followed by the window in decimal.
QString WindowKey(quint32 window);
// A window for a new hotkey control: unique for the run.
quint32 NewHotkeyWindow();

// Enters the window (once) and routes the grab layer's presses to HotkeyWindowProc.
void SubclassHotkeyWindow(quint32 window);
// Removes the window's record and its control; each step that finds nothing is skipped.
void UnsubclassHotkeyWindow(quint32 window);
// The hotkey message: offers (virtual key, modifiers) from lParam to every control of the
// window, in registry order. Every other message is left to the default handling (0).
qint32 HotkeyWindowProc(quint32 window, quint32 message, quint32 wParam, quint32 lParam);
// The text of the last registration's error.
QString GetLastApiErrorText();
quint16 HiWord(quint32 value);
quint16 LoWord(quint32 value);

// The registries, read-only for callers; empty when nothing is registered.
QList<ApiSubclassedWindow> SubclassedHotkeyWindows();
QList<GlobalHotKey*> HotkeyControls();
GlobalHotKey* FindHotkeyControl(const QString& key);
// Adds a control under its window key; a key that is there already keeps its first control.
void AddHotkeyControl(const QString& key, GlobalHotKey* control);

} // namespace HotkeySubclass
