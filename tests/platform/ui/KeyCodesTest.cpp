/*
 * Checks the translation of Qt keys, modifiers and mouse buttons into Windows-style numeric codes,
 * by comparing fixed inputs with literal results; no window or event loop is involved.
 */
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "platform/ui/KeyCodes.h"

namespace {

TEST(KeyCodes, QtKeysBecomeTheKeyCodesOfTheWindowsKeyTables)
{
    const struct {
        int key;
        // Part of the input, since the keypad flag alone can change the result: Key_0 gives 48
        // without it and 96 with it, while Enter and Return both give 13.
        Qt::KeyboardModifiers modifiers;
        int code;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, 65},
        {Qt::Key_Z, Qt::ShiftModifier, 90},
        {Qt::Key_0, Qt::NoModifier, 48},
        {Qt::Key_9, Qt::NoModifier, 57},
        {Qt::Key_0, Qt::KeypadModifier, 96},
        {Qt::Key_Plus, Qt::KeypadModifier, 107},
        {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_Return, Qt::NoModifier, 13},
        {Qt::Key_F1, Qt::NoModifier, 112},
        {Qt::Key_F12, Qt::NoModifier, 123},
        {Qt::Key_Left, Qt::NoModifier, 37},
        {Qt::Key_Up, Qt::NoModifier, 38},
        {Qt::Key_Right, Qt::NoModifier, 39},
        {Qt::Key_Down, Qt::NoModifier, 40},
        {Qt::Key_PageUp, Qt::NoModifier, 33},
        {Qt::Key_PageDown, Qt::NoModifier, 34},
        {Qt::Key_Home, Qt::NoModifier, 36},
        {Qt::Key_End, Qt::NoModifier, 35},
        {Qt::Key_Escape, Qt::NoModifier, 27},
        {Qt::Key_Space, Qt::NoModifier, 32},
        {Qt::Key_Delete, Qt::NoModifier, 46},
        {Qt::Key_Tab, Qt::NoModifier, 9},
        // A shifted symbol names the key that carries it.
        {Qt::Key_Exclam, Qt::ShiftModifier, 49},
        {Qt::Key_Colon, Qt::ShiftModifier, 186},
        {Qt::Key_Question, Qt::ShiftModifier, 191},
        {Qt::Key_unknown, Qt::NoModifier, 0},
    };
    for (const auto& c : cases) {
        // The pointer difference is the zero-based index in the table, so the keypad zero reports
        // as case 4.
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.key);
        // The event carries no text, so the result can rest only on the key and its modifiers.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(platform::ui::VirtualKeyCode(event), c.code) << std::hex << c.key;
    }
}

TEST(KeyCodes, ShiftStateAndMouseButtons)
{
    EXPECT_EQ(platform::ui::ShiftState(Qt::NoModifier), 0);
    // The states add up as bits: Shift 1 plus Alt 4 gives 5.
    EXPECT_EQ(platform::ui::ShiftState(Qt::ShiftModifier | Qt::AltModifier), 5);
    // The keypad flag adds nothing, leaving Control's 2.
    EXPECT_EQ(platform::ui::ShiftState(Qt::ControlModifier | Qt::KeypadModifier), 2);
    EXPECT_EQ(platform::ui::MouseButtonCode(Qt::LeftButton), 1);
    // Buttons held together combine too: right 2 plus middle 4.
    EXPECT_EQ(platform::ui::MouseButtonCode(Qt::RightButton | Qt::MiddleButton), 6);
    EXPECT_EQ(platform::ui::MouseButtonCode(Qt::NoButton), 0);
}

} // namespace
