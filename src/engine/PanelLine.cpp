/*
 * Draws a straight line as its own widget: setEnds turns the twip ends into the widget's
 * rectangle, and paintEvent picks the stroke from the stored ends.
 */
#include "PanelLine.h"

#include <QPainter>

#include <algorithm>

#include "platform/ui/Units.h"

using platform::ui::TwipsToPixels;

PanelLine::PanelLine(QWidget* parent, const char* name, double x1, double y1, double x2, double y2, QColor colour)
    : QWidget(parent)
    , m_x1(x1)
    , m_y1(y1)
    , m_x2(x2)
    , m_y2(y2)
    , m_colour(colour)
{
    setObjectName(QLatin1String(name));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setEnds(x1, y1, x2, y2);
}

void PanelLine::setEnds(double x1, double y1, double x2, double y2)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    const int left = TwipsToPixels(std::min(x1, x2));
    const int top = TwipsToPixels(std::min(y1, y2));
    const int right = TwipsToPixels(std::max(x1, x2));
    const int bottom = TwipsToPixels(std::max(y1, y2));
    // At least one pixel each way, or a level or upright line would have an empty rectangle.
    setGeometry(left, top, std::max(1, right - left), std::max(1, bottom - top));
    // A flipped slope can keep the same geometry, which alone causes no repaint.
    update();
}

void PanelLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_x1 == m_x2 || m_y1 == m_y2) {
        p.fillRect(rect(), m_colour);
        return;
    }
    p.setPen(m_colour);
    // With y growing downwards, (0,0)-(30,30) and its reverse both give 900: top left to bottom
    // right.
    const bool falling = (m_x2 - m_x1) * (m_y2 - m_y1) > 0;
    if (falling)
        p.drawLine(0, 0, width() - 1, height() - 1);
    else
        p.drawLine(0, height() - 1, width() - 1, 0);
}
