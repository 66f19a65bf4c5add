/*
 * Works out where the parts of a message box go, in one pass that keeps no state. The width comes
 * first, as the widest need among title, button row and text, capped by the screen. The text's
 * left edge and the buttons are then placed from that width, and the height follows from where the
 * buttons end up. Only then can the window be positioned and moved inside the work area, since
 * that takes both final sizes.
 */
#include "MessageBoxLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTitleMargin = 300;
constexpr double kCloseBoxRoom = 270;
constexpr double kButtonGap = 105;
constexpr double kButtonPitch = kMessageButtonWidth + kButtonGap; // 1200
constexpr double kButtonRowMargin = 570; // beside the button row, and below the buttons
constexpr double kTextMargin = 150; // text left without icon; text top
constexpr double kIconLeft = 120;
constexpr double kIconTextGap = 150;
constexpr double kTextRightRoom = 255;
constexpr double kRightAlignedMargin = 270;
constexpr double kCentredSnap = 15;
constexpr double kCentredShift = 30;
constexpr double kScreenMargin = 240;
constexpr double kTextButtonGap = 180;
constexpr double kIconTop = 180;
constexpr double kCloseBoxFromRight = 360;

} // namespace

MessageLayout LayoutMessage(const MessageLayoutInput& in)
{
    MessageLayout out;
    const int n = in.buttonCount;

    const double titleNeed = in.titleWidth + kTitleMargin + (in.controlBox ? kCloseBoxRoom : 0);
    // n buttons have n - 1 gaps between them: three take 3 * 1095 + 2 * 105 = 3495.
    const double row = n * kMessageButtonWidth + (n - 1) * kButtonGap;
    const double buttonNeed = row + kButtonRowMargin;
    const double textLeft = in.icon ? in.iconWidth + kIconLeft + kIconTextGap : kTextMargin;
    const double textNeed = in.textWidth + textLeft + kTextRightRoom;

    double w = 0;
    if (textNeed > titleNeed && textNeed > buttonNeed)
        w = textNeed;
    else if (buttonNeed <= titleNeed)
        w = titleNeed;
    else
        w = buttonNeed;
    // Capped before anything is placed, so the alignment, the buttons and the window position all
    // use the reduced width.
    if (in.screen.width() - kScreenMargin < w)
        w = in.screen.width() - kScreenMargin;
    out.width = w;

    switch (in.textAlignment) {
    case 1: {
        // Falls back to the plain left edge when the text is too wide, so that it never starts
        // over the icon.
        const double x = w - in.textWidth - kRightAlignedMargin;
        out.textLeft = x > textLeft ? x : textLeft;
        break;
    }
    case 2: {
        // Rounded, taken down to a multiple of 15, then moved 30 left: a width of 5000 and a text
        // of 2345 give 1327.5, 1328, 1320 and at last 1290.
        double x = std::nearbyint((w - in.textWidth) / 2);
        x -= std::fmod(x, kCentredSnap);
        x -= kCentredShift;
        out.textLeft = x > textLeft ? x : textLeft;
        break;
    }
    default:
        out.textLeft = textLeft;
        break;
    }

    // A text shorter than the icon is centred against it, and the icon's height places the
    // buttons: icon 480 and text 200 give a text top of 305 and a button top of 810.
    if (in.icon && in.textHeight < in.iconHeight) {
        out.textTop = (in.iconHeight - in.textHeight) / 2 + kIconTop - 15;
        out.buttonTop = in.iconHeight + kIconTop + kTextMargin;
    } else {
        out.textTop = kTextMargin;
        out.buttonTop = kTextMargin + in.textHeight + kTextButtonGap;
    }

    // Every slot gets a place, also those past buttonCount, which continue to the right of the
    // centred row.
    out.buttonLeft[0] = (w - row) / 2;
    for (size_t i = 1; i < out.buttonLeft.size(); ++i)
        out.buttonLeft[i] = out.buttonLeft[i - 1] + kButtonPitch;

    out.height = in.buttonHeight + out.buttonTop + kButtonRowMargin;

    switch (in.startUpPosition) {
    case 0:
        out.windowTop = in.top;
        out.windowLeft = in.left;
        break;
    case 1:
        out.windowTop = in.owner.top() + (in.owner.height() - out.height) / 2;
        out.windowLeft = in.owner.left() + (in.owner.width() - w) / 2;
        break;
    default:
        out.windowTop = (in.screen.height() - out.height) / 2;
        out.windowLeft = (in.screen.width() - w) / 2;
        break;
    }
    // A message the user cannot read whole is no message: a box centred on a window at the
    // screen's edge, or asked for past the panels, is moved inside the work area (its left and
    // top edges first where it is larger than the area).
    const QRectF area = in.workArea.isEmpty() ? QRectF(QPointF(0, 0), in.screen) : in.workArea;
    // The maximum is taken last, so the left edge wins when the box is wider than the area.
    out.windowLeft = std::max(area.left(), std::min(out.windowLeft, area.right() - w));
    out.windowTop = std::max(area.top(), std::min(out.windowTop, area.bottom() - out.height));
    out.closeBoxLeft = w - kCloseBoxFromRight;
    return out;
}
