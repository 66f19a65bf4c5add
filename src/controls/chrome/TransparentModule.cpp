/*
 * Pictures what a window shows under one of its widgets by having the window render itself.
 */
#include "TransparentModule.h"

#include <QWidget>

namespace TransparentModule {

QPixmap CaptureWindow(QWidget* source, bool /*client*/, int left, int top, int width, int height)
{
    if (!source || width <= 0 || height <= 0)
        return QPixmap();
    QWidget* window = source->window();
    // The region is in window coordinates; its top left corner lands at the picture's origin.
    const QRect area(source->mapTo(window, QPoint(left, top)), QSize(width, height));
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    window->render(&picture, QPoint(), QRegion(area), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return picture;
}

} // namespace TransparentModule
