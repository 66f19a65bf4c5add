/*
 * Translates Qt key, modifier and mouse-button values into the plain integers the hosts expect.
 * The event overload only unpacks the key and its keypad flag for the integer overload, which
 * tries the keypad codes first, then the ranges that can be computed, and last a linear search of
 * the table. A result of 0 means no code at every stage. Nothing here keeps state, so the
 * functions can be called in any order.
 */
#include "KeyCodes.h"

#include <QKeyEvent>

namespace platform::ui {

namespace {

// One row of the table. Several Qt keys may share a code, as Tab and Backtab share 9, so the table
// can't be read backwards to a single Qt key.
struct KeyPair {
    int qt;
    int vk;
};

// Keys whose Qt code differs from the virtual-key code. Shifted symbols map to the key that
// carries them on a US keyboard, as a key code names the key rather than the character.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, 8},
    {Qt::Key_Tab, 9},
    {Qt::Key_Backtab, 9},
    {Qt::Key_Clear, 12},
    {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},
    {Qt::Key_Control, 17},
    {Qt::Key_Alt, 18},
    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},
    {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},
    {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},
    {Qt::Key_Select, 41},
    {Qt::Key_Print, 44},
    {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},
    {Qt::Key_Help, 47},
    {Qt::Key_Meta, 91},
    {Qt::Key_Menu, 93},
    {Qt::Key_Sleep, 95},
    {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},
    {Qt::Key_VolumeMute, 173},
    {Qt::Key_VolumeDown, 174},
    {Qt::Key_VolumeUp, 175},
    {Qt::Key_MediaNext, 176},
    {Qt::Key_MediaPrevious, 177},
    {Qt::Key_MediaStop, 178},
    {Qt::Key_MediaPlay, 179},
    {Qt::Key_MediaTogglePlayPause, 179},
    {Qt::Key_Semicolon, 186},
    {Qt::Key_Colon, 186},
    {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},
    {Qt::Key_Comma, 188},
    {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},
    {Qt::Key_Underscore, 189},
    {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},
    {Qt::Key_Slash, 191},
    {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192},
    {Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219},
    {Qt::Key_Backslash, 220},
    {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221},
    {Qt::Key_BraceRight, 221},
    {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
    {Qt::Key_ParenRight, 48},
    {Qt::Key_Exclam, 49},
    {Qt::Key_At, 50},
    {Qt::Key_NumberSign, 51},
    {Qt::Key_Dollar, 52},
    {Qt::Key_Percent, 53},
    {Qt::Key_AsciiCircum, 54},
    {Qt::Key_Ampersand, 55},
    {Qt::Key_Asterisk, 56},
    {Qt::Key_ParenLeft, 57},
};

// Numeric keypad: digits 96-105, * 106, + 107, - 109, . 110, / 111.
int keypadCode(int qtKey)
{
    // Qt numbers the digits consecutively: Key_7 gives 96 + 7 = 103.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 96 + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Asterisk:
        return 106;
    case Qt::Key_Plus:
        return 107;
    case Qt::Key_Minus:
        return 109;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        return 110;
    case Qt::Key_Slash:
        return 111;
    default:
        // Not a failure: the caller goes on to the general lookup, so Enter on the keypad still
        // becomes 13.
        return 0;
    }
}

} // namespace

int VirtualKeyCode(int qtKey, bool keypad)
{
    if (keypad) {
        if (const int code = keypadCode(qtKey))
            return code;
    }
    // Must come after the keypad test, or a keypad 5 would yield 53 instead of 101.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey; // the Qt codes of letters and digits are their ASCII capitals, as are the key codes
    // Counts on F1 to F24 being consecutive in Qt: F5 gives 112 + 4 = 116, F24 gives 135.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    for (const KeyPair& pair : kKeys) {
        if (pair.qt == qtKey)
            return pair.vk;
    }
    return 0;
}

int VirtualKeyCode(const QKeyEvent& event)
{
    return VirtualKeyCode(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

int ShiftState(Qt::KeyboardModifiers modifiers)
{
    // Each modifier has its own bit, so Shift with Ctrl gives 3; Meta and the keypad flag add
    // nothing.
    int state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= 1;
    if (modifiers & Qt::ControlModifier)
        state |= 2;
    if (modifiers & Qt::AltModifier)
        state |= 4;
    return state;
}

int MouseButtonCode(Qt::MouseButtons buttons)
{
    // Left and middle held together give 5; side buttons alone leave 0.
    int code = 0;
    if (buttons & Qt::LeftButton)
        code |= 1;
    if (buttons & Qt::RightButton)
        code |= 2;
    if (buttons & Qt::MiddleButton)
        code |= 4;
    return code;
}

} // namespace platform::ui
