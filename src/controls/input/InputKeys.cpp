#include "InputKeys.h"

#include <QKeyEvent>
#include <QList>

namespace InputKeys {

namespace {

constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kEscape = 27;

} // namespace

int KeyAscii(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::AltModifier)
        return 0;
    const int key = event.key();
    switch (key) {
    case Qt::Key_Backspace:
        return kBackspace;
    case Qt::Key_Tab:
        return kTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kEnter;
    case Qt::Key_Escape:
        return kEscape;
    default:
        break;
    }
    if (mods & Qt::ControlModifier)
        return key >= Qt::Key_A && key <= Qt::Key_Z ? key - Qt::Key_A + 1 : 0;
    // A character beyond the first plane comes as two halves; the code point is the character.
    const QList<uint> text = event.text().toUcs4();
    if (text.isEmpty())
        return 0;
    const uint c = text.first();
    // Delete and other keys whose text is a control character type nothing.
    return c < 32 || c == 127 ? 0 : int(c);
}

} // namespace InputKeys
