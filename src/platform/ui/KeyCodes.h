#pragma once

#include <Qt>

class QKeyEvent;

// Key events reach the hosts of our controls as the virtual-key codes and shift states the
// windows' key tables are written in: letters 65-90, digits 48-57, F1 = 112, the arrows 37-40,
// Page Up 33, Page Down 34, Enter 13, Esc 27, and a shift state of 1 Shift + 2 Ctrl + 4 Alt.
namespace platform::ui {

// The key code of a Qt key; 0 for a key that has none. `keypad` selects the numeric-keypad
// codes (96-111) for digits and operators.
int VirtualKeyCode(int qtKey, bool keypad = false);
int VirtualKeyCode(const QKeyEvent& event);

int ShiftState(Qt::KeyboardModifiers modifiers);

// Mouse buttons as the hosts know them: 1 left, 2 right, 4 middle (a sum when several are held).
int MouseButtonCode(Qt::MouseButtons buttons);

} // namespace platform::ui
