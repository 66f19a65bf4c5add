#pragma once

class QKeyEvent;

// The character code a key press types, as the text and number boxes filter it: Ctrl with a
// letter gives 1 to 26 (Ctrl+C 3, Ctrl+V 22, Ctrl+X 24), Backspace 8, Tab 9, Enter 13, Esc 27,
// a printable key its character (its code point); keys that type nothing (arrows, Delete, function keys, and
// anything with Alt held) give 0.
namespace InputKeys {

int KeyAscii(const QKeyEvent& event);

} // namespace InputKeys
