#pragma once

#include <QString>

#include <functional>

// The music library holds no window. What it has to tell the user (a tag save on a busy file,
// the question before a playlist is deleted, a data file that cannot be opened) goes through
// this hook, which the program points at its message box at start-up.
namespace LibraryMessages {

// Takes the box's prompt, style flags and title; returns the answer (the button's result code).
using Shower = std::function<int(const QString& prompt, int flags, const QString& title)>;
inline Shower Show;

// Shows a message through the hook; without one nothing is shown and the answer is 0, which no
// button gives, so a question counts as not confirmed.
inline int Tell(const QString& prompt, int flags, const QString& title)
{
    return Show ? Show(prompt, flags, title) : 0;
}

} // namespace LibraryMessages
