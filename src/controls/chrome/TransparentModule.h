#pragma once

#include <QPixmap>

class QWidget;

// The background picture of the transparent controls (slider, check and option controls): each
// shows a copy of what its host window shows under its rectangle, taken at the host's
// activation and resize and whenever the host asks (Refresh), with its own parts drawn over it.
namespace TransparentModule {

// Above 0 from the start to the end of any control's background refresh. While it is, the
// controls ignore the arrival of the keyboard focus: no focus frame, no change of value. A count,
// not a flag: a refresh runs other handlers while it waits for the host to repaint, and one of
// them may refresh another control; that inner refresh ending must not end the outer one, or a
// focus arriving meanwhile would select an option the user never chose.
inline int CaptureInProgress = 0;

// A copy of the rectangle (pixels, in `source`'s coordinates) as the window holding `source`
// paints it: the window's background and every visible control there. `source` leaves itself out
// by painting nothing while it is captured. `client` chose between the client area and the whole
// window where windows had a system frame; the program's windows draw their own, so both are the
// same here.
QPixmap CaptureWindow(QWidget* source, bool client, int left, int top, int width, int height);

} // namespace TransparentModule
