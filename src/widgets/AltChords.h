#pragma once

// Keys pressed with Alt held are commands, never text: Alt and a letter presses the control whose
// caption underlines that letter, and where no enabled control does (a disabled button, a letter
// no caption has), the key goes on to the control with the focus, where a line edit or a combo
// box would type the letter. One application-wide event filter takes the text out of every such
// key before any window or control sees it; the key itself (code and modifiers) still arrives,
// so window-level keys and access keys work as before.
namespace AltChords {

// Puts the filter in place for the application's life; again does nothing.
void Install();

} // namespace AltChords
