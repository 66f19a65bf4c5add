#pragma once

#include <QRectF>
#include <QSizeF>

#include <array>

// Fits the message window to its message and places it on the screen. The window grows with
// its content: wide enough for the longest of title, text and button row, high enough for the
// text (or the icon) and the buttons; the text is never wrapped. All measures are twips.
struct MessageLayoutInput {
    double titleWidth = 0; // the title label, sized to the title
    double textWidth = 0; // the message label, sized to the prompt
    double textHeight = 0;
    double buttonHeight = 375;
    int buttonCount = 0; // 0..3
    bool controlBox = true;
    int textAlignment = 0; // 0 left, 1 right, 2 centred
    bool icon = false; // room for an icon (shown or not)
    double iconWidth = 480;
    double iconHeight = 480;
    int startUpPosition = 2; // 0 at top/left, 1 centred on the owner, 2 centred on the screen
    double top = 0;
    double left = 0;
    QRectF owner; // the owner window's rectangle, for position 1
    QSizeF screen;
    // The screen less its panels; the window is kept inside it, whatever the place asked for.
    // Empty: the whole screen.
    QRectF workArea;
};

struct MessageLayout {
    double width = 0; // of the window, its heading and its body
    double height = 0; // of the window; the body is this less the heading
    double textLeft = 0; // in the body
    double textTop = 0;
    double buttonTop = 0; // in the body
    std::array<double, 4> buttonLeft {};
    double windowLeft = 0; // on the screen
    double windowTop = 0;
    double closeBoxLeft = 0; // in the heading
};

// The heading's height: the body begins here.
inline constexpr double kMessageHeadingHeight = 330;
// Width of one button.
inline constexpr double kMessageButtonWidth = 1095;

MessageLayout LayoutMessage(const MessageLayoutInput& in);
