#pragma once

#include "platform/ui/Units.h"

class QWidget;

// Whole-window translucency. A window is made translucent by switching on its layered style and
// then giving it layered attributes: an opacity (alpha 0 invisible .. 255 opaque) or a colour
// key (pixels of that colour are left out). Here the opacity is the window manager's
// _NET_WM_WINDOW_OPACITY, which shows under a compositing manager, and the colour key is a
// shape mask taken from the window's current picture.
//
// Nothing happens where CommonRoutines::LayeredWindowsSupported is false: every routine returns
// false.
namespace Translucent {

// Makes the window of `window` layered with opacity `alpha`; true when the opacity was applied.
// The window acted on is the one GetTopLevelParent names.
bool MakeWindowTranslucent(QWidget* window, quint8 alpha);

// Makes that window opaque again and drops its layered style; true when the style was dropped.
bool RemoveTranslucency(QWidget* window);

// The window the two routines act on: `widget` itself when its parent (for a window, its owner)
// is not visible; otherwise the last of its visible ancestors. A window owned by the hidden
// main window is therefore its own top level.
QWidget* GetTopLevelParent(QWidget* widget);

// The layered style and attributes below the two routines and TranslucentForm. Attributes can
// only be given to a window whose layered style is on; a widget that is not a window refuses
// both, as does every call without support.
inline constexpr int LWA_COLORKEY = 1;
inline constexpr int LWA_ALPHA = 2;

bool SetLayeredStyle(QWidget* window, bool layered);
bool IsLayered(const QWidget* window);
bool SetLayeredWindowAttributes(QWidget* window, platform::ui::OleColor colorKey, quint8 alpha, int flags);
// The alpha the window shows, 255 for a window that is not translucent.
int LayeredAlpha(const QWidget* window);

} // namespace Translucent
