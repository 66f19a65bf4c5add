#pragma once

#include <QColor>
#include <QImage>

class QWidget;

// A window's persistent background image: what is drawn into it stays as the window's
// background and comes back on every repaint, under the window's own painting and its child
// controls. The patterns, the frame bevel and the heading gradient are drawn into it once per
// recolouring instead of on every repaint.
class PersistentImage {
public:
    // The widget's current image, or a null image when it has none.
    static QImage image(const QWidget* widget);
    // The image to draw on: the current one at the widget's size, or, when `clear` is set or
    // there is none, a new one filled with the widget's background colour.
    static QImage canvas(const QWidget* widget, bool clear);
    // Makes `image` the widget's persistent background and repaints it.
    static void set(QWidget* widget, const QImage& image);
    // Drops the image; the widget shows its plain background again.
    static void remove(QWidget* widget);
    // The widget's background colour (its palette's colour for its background role).
    static QColor backColor(const QWidget* widget);
    // Pixel size of the drawing surface: the widget's client area.
    static QSize surfaceSize(const QWidget* widget);
    // Fills the rectangle between two corners given in twips, both corners included, as the
    // old run time filled a box.
    static void fillTwips(QImage& image, double x1, double y1, double x2, double y2, const QColor& colour);
};
