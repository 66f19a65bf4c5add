#pragma once

#include <functional>

class QDialog;
class QString;
class QWidget;

// How a message box waits for its answer without holding the rest of the program: a box is
// modal to the one window it speaks for, or to none, never to the whole program. A box from
// the tray, a timer or a request from outside that held every window would keep the ringing
// alarm's Snooze and Reset from the user until the box was answered.
namespace CommonRoutines {

// Marks a window that no box may be modal to: it must answer while any box is open (the alarm's
// window, whose ring may come at any moment).
void SetAnswersUnderBoxes(QWidget* window);

// A box called while `popup` (a small window that goes the moment another takes the activation)
// is active speaks for the window that opened it, `opener` (none when null).
void SetBoxesSpeakFor(QWidget* popup, QWidget* opener);

// While one lives, the boxes shown speak for no window of the program: they come from the tray
// menu, a timer or a request from outside, whatever window happens to be active.
class BoxesFromOutsideWindows {
public:
    BoxesFromOutsideWindows();
    ~BoxesFromOutsideWindows();
    BoxesFromOutsideWindows(const BoxesFromOutsideWindows&) = delete;
    BoxesFromOutsideWindows& operator=(const BoxesFromOutsideWindows&) = delete;
    static bool active();
};

// The window a box shown now is modal to, given the window active at the call: that window
// when the box speaks for it, none (null) for a box from outside the windows, a menu, or a
// window that answers under boxes.
QWidget* BoxOwner(QWidget* activeWindow);

// Shows `box` and waits until it ends; its result. Modal to `modalTo` alone when given (the box
// becomes its child window), otherwise to no window. When the user answered the box, the focus
// goes back to `focusBack` (the window active when the box was called), as it would from a
// box the window manager knows as that window's own. The box is not deleted.
int WaitForBox(QDialog* box, QWidget* modalTo, QWidget* focusBack);

// Shows `box` and returns at once, for a box that speaks for no window (the tray, a timer, a
// request from outside): modal to no window and not kept above the windows opened after it, no
// wait of its own for the answer. `answered` gets the box's result once it ended (closed by the
// program's end: as cancelled); the focus then goes as after WaitForBox, or to the latest box
// still open. The box is deleted once it ended. While a box opened with the same `key` is open,
// that box comes to the front instead and `box` is deleted unshown; false then.
bool OpenBox(QDialog* box, QWidget* focusBack, const QString& key, std::function<void(int)> answered);

// Brings the box opened with `key` to the front with the focus; false when none is open.
bool RaiseBox(const QString& key);

// Ends every box that a WaitForBox or an OpenBox waits on, as cancelled (the program's end).
void CloseWaitingBoxes();

// Who comes to the front with the waiting boxes.
enum class BoxesForward {
    // The boxes alone: a window that stood over them (the alarm's ring) has given up the top, and
    // a box under it would be out of the user's reach.
    Alone,
    // Each box with the window it is modal to, un-minimised (a box whose window was minimised
    // went out of sight with it): a command from outside came while a box waits and will act once
    // it is answered (or, for a window's show-or-hide, is dropped), and the user sees what it
    // waits for.
    WithTheirWindows,
};

// Brings the boxes still waiting for an answer to the front, oldest first, the latest with the
// focus. False when no box waits.
bool BringWaitingBoxesForward(BoxesForward how);

// Boxes kept above other windows give the top to `window`, brought to the front as the user's
// own wish; a box takes it back when the user turns to it.
void LowerWaitingBoxes(const QWidget* window);

} // namespace CommonRoutines
