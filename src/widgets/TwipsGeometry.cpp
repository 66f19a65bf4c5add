/*
 * Reads and writes a widget's place and size in twips on top of Qt's pixel geometry. The
 * single-value setters read the whole rectangle, change one value and hand it to setTwips, which
 * stores the twips and then applies the rounded pixels through SetGeometryNow. The getters return
 * the stored twips while these still match the widget's pixels, and otherwise convert the pixels.
 */
#include "TwipsGeometry.h"

#include <QCoreApplication>
#include <QRectF>
#include <QResizeEvent>
#include <QVariant>
#include <QWidget>

#include "platform/ui/Units.h"

namespace controls {

using platform::ui::PixelsToTwips;
using platform::ui::TwipsToPixels;

namespace {

// The twips a host gave, kept beside the widget: a pixel holds 15 twips at 96 DPI, so a size of
// 1000 twips would otherwise read back as 1005. A size set in pixels (by a layout) wins.
constexpr char kTwipsProperty[] = "orvalenTwipsGeometry";

QRectF storedTwips(const QWidget* widget)
{
    const QVariant stored = widget->property(kTwipsProperty);
    if (stored.isValid()) {
        const QRectF r = stored.toRectF();
        // One mismatch drops the whole rectangle: after a layout moves a widget of 1000 twips (67
        // pixels), its width reads 1005 too.
        if (TwipsToPixels(r.width()) == widget->width() && TwipsToPixels(r.height()) == widget->height()
            && TwipsToPixels(r.left()) == widget->x() && TwipsToPixels(r.top()) == widget->y())
            return r;
    }
    return QRectF(PixelsToTwips(widget->x()), PixelsToTwips(widget->y()), PixelsToTwips(widget->width()),
        PixelsToTwips(widget->height()));
}

void setTwips(QWidget* widget, const QRectF& twips)
{
    // Stored before the geometry changes, so a resize handler that asks for the size already gets
    // the exact twips.
    widget->setProperty(kTwipsProperty, twips);
    SetGeometryNow(widget,
        QRect(TwipsToPixels(twips.left()), TwipsToPixels(twips.top()), TwipsToPixels(twips.width()),
            TwipsToPixels(twips.height())));
}

} // namespace

void SetGeometryNow(QWidget* widget, const QRect& pixels)
{
    const QSize old = widget->size();
    widget->setGeometry(pixels);
    // A visible widget gets its event from setGeometry itself; an unchanged size sends none.
    if (!widget->isVisible() && widget->size() != old) {
        QResizeEvent resize(widget->size(), old);
        QCoreApplication::sendEvent(widget, &resize);
    }
}

void MoveTwips(QWidget* widget, double left, double top, double width, double height)
{
    setTwips(widget, QRectF(left, top, width, height));
}

void SetLeftTwips(QWidget* widget, double left)
{
    QRectF r = storedTwips(widget);
    // moveLeft keeps the width; setLeft would keep the right edge and change the width instead.
    r.moveLeft(left);
    setTwips(widget, r);
}

void SetTopTwips(QWidget* widget, double top)
{
    QRectF r = storedTwips(widget);
    r.moveTop(top);
    setTwips(widget, r);
}

void SetWidthTwips(QWidget* widget, double width)
{
    QRectF r = storedTwips(widget);
    r.setWidth(width);
    setTwips(widget, r);
}

void SetHeightTwips(QWidget* widget, double height)
{
    QRectF r = storedTwips(widget);
    r.setHeight(height);
    setTwips(widget, r);
}

double LeftTwips(const QWidget* widget)
{
    return storedTwips(widget).left();
}

double TopTwips(const QWidget* widget)
{
    return storedTwips(widget).top();
}

double WidthTwips(const QWidget* widget)
{
    return storedTwips(widget).width();
}

double HeightTwips(const QWidget* widget)
{
    return storedTwips(widget).height();
}

} // namespace controls
