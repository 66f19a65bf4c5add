#pragma once

#include <functional>
#include <optional>

#include "platform/ui/Units.h"

class QEvent;
class QTimer;
class QWidget;

// Window geometry, colour shading and input helpers shared by the program's windows. The
// windows draw their own caption and frame: each is clipped to its client area, framed with a
// drawn bevel, dragged by its drawn caption, and answers arrow keys like Tab.
namespace CommonRoutines {

// Frame metrics in twips, measured once at start-up on the two measuring windows: the first
// pair serves sizable windows, the second all others.
inline int SizeForm1CaptionHeight = 0;
inline int SizeForm1BorderWidth = 0;
inline int SizeForm2CaptionHeight = 0;
inline int SizeForm2BorderWidth = 0;

// Border width of a window, twips: half the difference between its outer and inner width.
int GetFormBorderWidth(const QWidget* form);
// Caption height including the top border, twips.
int GetFormCaptionHeight(const QWidget* form);

// Shows only the window's client area: no system caption and no system border. The caption
// height and border width (twips) are those of a system frame of the window's kind.
void SetFormRegion(QWidget* form, int captionHeight, int borderWidth);

// Clips the window as above and draws the program's frame into its persistent background: a
// raised bevel eight one-pixel steps deep, light at the top and left, dark at the bottom and
// right.
void DrawFormFrame(QWidget* form);

// Lets the window manager move the window with the mouse as if its caption were held; called
// from a mouse press on a borderless window's background, caption or text.
void DragForm(QWidget* form);

// Keeps the window (of any widget) above other windows, or releases it.
void SetTopMost(QWidget* window, bool onTop);

// Brings a shown window to the front and gives it the focus, also when the window manager
// guards the window the user works in against windows that come up by themselves: a ring of
// the alarm is the user's own wish. For a few seconds after, while another window stands over
// it, the request is made again; the window manager may act on a request late, or a window of
// the program may take the focus by itself. From the moment the user turns to another window (a
// click or a key there, or the focus given to another program's window) the window leaves the
// focus and the stack to them: the watch ends, and a further BringToFront before EndFrontWatch
// requests nothing. While the watch runs, a further call watches a few seconds more.
void BringToFront(QWidget* window);

// Ends the window's watch and forgets whether the user turned away: the next BringToFront
// starts afresh.
void EndFrontWatch(QWidget* window);

// Puts a window that has no place of its own in the middle of the primary screen's work area
// (the screen less the panels), at its current size.
void CentreInWorkArea(QWidget* window);

// Whether the mouse pointer is outside the window. A point exactly on the right or bottom edge
// counts as inside.
bool IsCursorOutsideForm(const QWidget* form);

// A window's hover look follows the pointer from the window's enter and leave events (`entered`
// tells which; the end of a press, after which no leave comes, passes whether the pointer is
// inside). `look` compares the pointer with the window's rectangle, applies the look and tells
// whether the pointer is over the window. A leave heard with the pointer still inside the
// rectangle means another window lies over it there (a pop-up, another program's window), whose
// leave this window would not hear: only then, and only on the screen, does `poll` run, its
// ticks calling this again with `entered` false, until the pointer is out of the rectangle or
// back in the window.
void FollowPointerCrossing(QTimer* poll, bool entered, bool onScreen, const std::function<bool()>& look);

// What a window's event tells FollowPointerCrossing: its enter (true), its leave (false), or at
// the end of a press, after which no leave comes, whether the pointer is inside the window;
// nothing for any other event.
std::optional<bool> PointerCrossing(const QWidget* window, const QEvent* event);

// The index of the list-box row under the point (twips, relative to the control), edges
// included; -1 for no row or a control that is not a list box.
int ListItemFromPoint(const QWidget* control, double x, double y);

// Arrow keys move the focus like Tab: Up and Left backwards, Down and Right forwards. Key codes
// are the virtual-key codes 37 to 40; any other key does nothing.
void TabToNextControl(int keyCode);

// Shades a plain RGB colour: adds `amount` to each of red, green and blue and keeps each
// within 0..255. Negative amounts darken, positive ones lighten. A system colour is first
// taken at its current value, so it is shaded like the colour it shows.
platform::ui::OleColor AdjustColor(platform::ui::OleColor color, int amount);

} // namespace CommonRoutines
