/*
 * Gives a widget a background image by hanging a named child object on it that holds the image
 * and, as an event filter, paints it ahead of the widget. Callers draw on the image from canvas
 * and pass it to set; until then the widget still shows the old one. The holder belongs to the
 * widget and dies with it.
 */
#include "PersistentImage.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "platform/ui/Units.h"

namespace {

const char* const kHolderName = "orvalen_persistent_image";

// Paints the image first on each paint event of its widget, so that the widget's own painting
// and its children come on top of it.
class ImageHolder : public QObject {
public:
    explicit ImageHolder(QWidget* widget)
        : QObject(widget)
        , m_widget(widget)
    {
        setObjectName(QLatin1String(kHolderName));
        widget->installEventFilter(this);
    }

    QImage image;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint && !image.isNull()) {
            QPainter painter(m_widget);
            painter.drawImage(0, 0, image);
        }
        // False lets the paint event go on to the widget, which then draws over the image.
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

ImageHolder* holderOf(const QWidget* widget)
{
    // The search stops at direct children because a child widget may carry a holder of its own
    // under the same name.
    return widget ? widget->findChild<ImageHolder*>(QLatin1String(kHolderName), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

QImage PersistentImage::image(const QWidget* widget)
{
    const ImageHolder* holder = holderOf(widget);
    return holder ? holder->image : QImage();
}

QImage PersistentImage::canvas(const QWidget* widget, bool clear)
{
    const QSize size = surfaceSize(widget);
    QImage current = image(widget);
    if (!clear && !current.isNull() && current.size() == size)
        return current;
    // At least 1 by 1, because a QPainter cannot draw on a null image. After a resize the old
    // picture is copied unscaled to the top left: growing from 200 to 300 pixels wide leaves 100
    // columns in the background colour.
    QImage fresh(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    fresh.fill(backColor(widget));
    if (!clear && !current.isNull()) {
        QPainter painter(&fresh);
        painter.drawImage(0, 0, current);
    }
    return fresh;
}

void PersistentImage::set(QWidget* widget, const QImage& image)
{
    if (!widget)
        return;
    ImageHolder* holder = holderOf(widget);
    if (!holder)
        holder = new ImageHolder(widget);
    holder->image = image;
    widget->update();
}

void PersistentImage::remove(QWidget* widget)
{
    // Deleting the holder also takes its event filter off the widget; deleting null does nothing.
    delete holderOf(widget);
    if (widget)
        widget->update();
}

QColor PersistentImage::backColor(const QWidget* widget)
{
    return widget ? widget->palette().color(widget->backgroundRole()) : QColor(Qt::black);
}

QSize PersistentImage::surfaceSize(const QWidget* widget)
{
    return widget ? widget->size() : QSize();
}

void PersistentImage::fillTwips(QImage& image, double x1, double y1, double x2, double y2, const QColor& colour)
{
    const int left = platform::ui::TwipsToPixels(std::min(x1, x2));
    const int right = platform::ui::TwipsToPixels(std::max(x1, x2));
    const int top = platform::ui::TwipsToPixels(std::min(y1, y2));
    const int bottom = platform::ui::TwipsToPixels(std::max(y1, y2));
    // A QRect made from two points includes both, so pixels 0 to 10 fill 11 columns. Neighbouring
    // bands therefore share an edge line, which the later one paints over. Clipping keeps the fill
    // inside the image.
    const QRect r = QRect(QPoint(left, top), QPoint(right, bottom)).intersected(image.rect());
    if (r.isEmpty())
        return;
    QPainter painter(&image);
    painter.fillRect(r, colour);
}
