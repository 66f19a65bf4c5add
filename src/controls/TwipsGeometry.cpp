/*
 * Translates between a widget's whole-pixel geometry and the twips its host works in; a setter for
 * one value leaves the others as they are.
 */
#include "TwipsGeometry.h"

#include <QWidget>

#include "platform/ui/Units.h"

namespace controls {

using platform::ui::PixelsToTwips;
using platform::ui::TwipsToPixels;

void MoveTwips(QWidget* widget, double left, double top, double width, double height)
{
    // Each value is rounded on its own: at 15 twips to the pixel, left 22 and width 22 give 1 and
    // 1, so the right edge is at 2 although 44 twips alone round to 3.
    widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

void SetLeftTwips(QWidget* widget, double left)
{
    widget->move(TwipsToPixels(left), widget->y());
}

void SetTopTwips(QWidget* widget, double top)
{
    widget->move(widget->x(), TwipsToPixels(top));
}

void SetWidthTwips(QWidget* widget, double width)
{
    widget->resize(TwipsToPixels(width), widget->height());
}

void SetHeightTwips(QWidget* widget, double height)
{
    widget->resize(widget->width(), TwipsToPixels(height));
}

double LeftTwips(const QWidget* widget)
{
    return PixelsToTwips(widget->x());
}

double TopTwips(const QWidget* widget)
{
    return PixelsToTwips(widget->y());
}

double WidthTwips(const QWidget* widget)
{
    return PixelsToTwips(widget->width());
}

double HeightTwips(const QWidget* widget)
{
    return PixelsToTwips(widget->height());
}

} // namespace controls
