#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>

// Positions and sizes stay in twips (1/1440 inch) in every interface and setting, and colours
// stay 32-bit OLE colours (0x00BBGGRR; a value with the top bit set names a system colour).
// These are the one place where they meet pixels and QColor.
namespace platform::ui {

// Twips per pixel on the primary screen: 1440 / logical DPI (15 at 96 DPI).
double TwipsPerPixel();
// Pixels rounded halves to even, as the old run time rounded.
int TwipsToPixels(double twips);
double PixelsToTwips(double pixels);
QRect TwipsToPixels(const QRect& twips);
QSize TwipsToPixels(const QSize& twips);
QPoint TwipsToPixels(const QPoint& twips);

using OleColor = quint32;

inline constexpr OleColor kSystemColorFlag = 0x80000000u;

// RGB(r, g, b) = r + 256 g + 65536 b.
constexpr OleColor Rgb(int r, int g, int b)
{
    return OleColor(r & 0xff) | (OleColor(g & 0xff) << 8) | (OleColor(b & 0xff) << 16);
}
constexpr int RedOf(OleColor c)
{
    return int(c & 0xff);
}
constexpr int GreenOf(OleColor c)
{
    return int((c >> 8) & 0xff);
}
constexpr int BlueOf(OleColor c)
{
    return int((c >> 16) & 0xff);
}

// The colour to paint with; a system colour (top bit set, index in the low byte) is taken from
// the application palette.
QColor ToQColor(OleColor c);
OleColor FromQColor(const QColor& c);

// The contrast of two colours as WCAG reckons it, from 1 (the same) to 21 (black and white).
double Contrast(const QColor& a, const QColor& b);
// The colour to draw a text in on `back`: `wanted` where the two stand apart by 3:1 (the ratio
// asked of large text), else black or white, whichever stands out more.
OleColor ReadableOn(OleColor back, OleColor wanted);

} // namespace platform::ui
