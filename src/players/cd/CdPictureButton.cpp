/*
 * Paints a push button entirely from vector shapes, so it scales with the widget and needs no
 * image files. The setters store a value and ask for a repaint; paintEvent then combines that
 * state with the pressed, focused and enabled flags of the base class. It works from back to
 * front: face, focus frame, then glyph. The glyph is laid out in fractions of a small centred
 * square, and each helper draws with the pen and brush that are current when it is called.
 */
#include "CdPictureButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

CdPictureButton::CdPictureButton(Glyph glyph, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
{
    // Both Tab and a click give the button the focus, which paintEvent shows as a dotted inner
    // frame.
    setFocusPolicy(Qt::StrongFocus);
}

void CdPictureButton::setPicture(Glyph glyph)
{
    // An unchanged glyph schedules no repaint, so callers may set it repeatedly at little cost.
    if (m_glyph == glyph)
        return;
    m_glyph = glyph;
    update();
}

QSize CdPictureButton::sizeHint() const
{
    return {33, 24};
}

namespace {

// The flat side fills one edge of the box and the tip touches the middle of the opposite edge, so
// callers place and stretch the triangle through the box alone.
QPolygonF triangle(const QRectF& box, bool right)
{
    if (right)
        return QPolygonF({box.topLeft(), QPointF(box.right(), box.center().y()), box.bottomLeft()});
    return QPolygonF({box.topRight(), QPointF(box.left(), box.center().y()), box.bottomRight()});
}

// The body takes the caller's pen and brush. Afterwards the brush is cleared and, when muted, the
// pen is red, so anything drawn later must set its own.
void drawSpeaker(QPainter& p, const QRectF& g, bool muted)
{
    const double w = g.width();
    const double h = g.height();
    QPolygonF body({QPointF(g.left(), g.top() + h * 0.35), QPointF(g.left() + w * 0.25, g.top() + h * 0.35),
        QPointF(g.left() + w * 0.55, g.top()), QPointF(g.left() + w * 0.55, g.bottom()),
        QPointF(g.left() + w * 0.25, g.top() + h * 0.65), QPointF(g.left(), g.top() + h * 0.65)});
    p.drawPolygon(body);
    p.setBrush(Qt::NoBrush);
    if (muted) {
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(QPointF(g.left() + w * 0.68, g.top() + h * 0.25), QPointF(g.right(), g.bottom() - h * 0.25));
        p.drawLine(QPointF(g.left() + w * 0.68, g.bottom() - h * 0.25), QPointF(g.right(), g.top() + h * 0.25));
        return;
    }
    // Qt counts arc angles in sixteenths of a degree from three o'clock, so -50 with a span of 100
    // opens evenly above and below the horizontal. The arcs end at 80 and 100 percent of the
    // glyph's width.
    p.drawArc(QRectF(g.left() + w * 0.35, g.top() + h * 0.2, w * 0.45, h * 0.6), -50 * 16, 100 * 16);
    p.drawArc(QRectF(g.left() + w * 0.3, g.top(), w * 0.7, h), -50 * 16, 100 * 16);
}

} // namespace

void CdPictureButton::setFaceColor(const QColor& color)
{
    if (m_face == color)
        return;
    m_face = color;
    update();
}

void CdPictureButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget: 33 by 24 gives a frame of 32 by 23.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool down = isDown();
    // Pressed, the gradient runs from dark to light instead of light to dark, which makes the face
    // look sunken.
    QLinearGradient face(r.topLeft(), r.bottomLeft());
    face.setColorAt(0, down ? QColor(150, 150, 150) : QColor(245, 245, 245));
    face.setColorAt(1, down ? QColor(205, 205, 205) : QColor(185, 185, 185));
    p.setPen(QPen(QColor(90, 90, 90), 1));
    if (m_face.isValid())
        p.setBrush(down ? m_face.darker(120) : m_face);
    else
        p.setBrush(face);
    p.drawRoundedRect(r, 3, 3);
    if (hasFocus()) {
        p.setPen(QPen(QColor(60, 60, 60), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 2, 2);
    }

    // The shorter side sets the size, so a wide button does not stretch its glyph: a frame of 32
    // by 23 gives a square of 11.5.
    const double side = std::min(r.width(), r.height()) * 0.5;
    QRectF g(0, 0, side, side);
    g.moveCenter(r.center() + (down ? QPointF(1, 1) : QPointF()));
    const QColor ink = isEnabled() ? QColor(30, 30, 30) : QColor(150, 150, 150);
    p.setPen(QPen(ink, 1.2));
    p.setBrush(ink);
    const double w = g.width();
    const double bar = w * 0.22;
    // There is no default branch: a Glyph added without a case here would leave the face empty.
    switch (m_glyph) {
    case Glyph::Play:
        // The box spans 15 to 95 percent of the square, moving the triangle slightly right because
        // its weight lies at the flat side.
        p.drawPolygon(triangle(g.adjusted(w * 0.15, 0, -w * 0.05, 0), true));
        break;
    case Glyph::Pause:
        p.drawRect(QRectF(g.left() + w * 0.15, g.top(), bar, g.height()));
        p.drawRect(QRectF(g.right() - w * 0.15 - bar, g.top(), bar, g.height()));
        break;
    case Glyph::Stop:
        p.drawRect(g.adjusted(w * 0.08, w * 0.08, -w * 0.08, -w * 0.08));
        break;
    case Glyph::Restart:
        p.drawRect(QRectF(g.left(), g.top(), bar * 0.7, g.height()));
        p.drawPolygon(triangle(g.adjusted(bar, 0, 0, 0), false));
        break;
    case Glyph::FastBack:
        p.drawPolygon(triangle(QRectF(g.left(), g.top(), w / 2, g.height()), false));
        // The second triangle starts at the centre line, so its tip touches the flat side of the
        // first.
        p.drawPolygon(triangle(QRectF(g.center().x(), g.top(), w / 2, g.height()), false));
        break;
    case Glyph::FastForward:
        p.drawPolygon(triangle(QRectF(g.left(), g.top(), w / 2, g.height()), true));
        p.drawPolygon(triangle(QRectF(g.center().x(), g.top(), w / 2, g.height()), true));
        break;
    case Glyph::Next:
        p.drawPolygon(triangle(g.adjusted(0, 0, -bar, 0), true));
        p.drawRect(QRectF(g.right() - bar * 0.7, g.top(), bar * 0.7, g.height()));
        break;
    case Glyph::Eject:
        p.drawPolygon(QPolygonF({QPointF(g.left(), g.top() + g.height() * 0.6), QPointF(g.center().x(), g.top()),
            QPointF(g.right(), g.top() + g.height() * 0.6)}));
        p.drawRect(QRectF(g.left(), g.bottom() - g.height() * 0.22, w, g.height() * 0.22));
        break;
    case Glyph::Speaker:
    case Glyph::Muted:
        drawSpeaker(p, g, m_glyph == Glyph::Muted);
        break;
    case Glyph::ArrowUp:
    case Glyph::ArrowDown: {
        const bool up = m_glyph == Glyph::ArrowUp;
        // Both arrows share this flattened box, 60 percent as high as it is wide; only top and
        // bottom swap.
        const QRectF a = g.adjusted(0, w * 0.2, 0, -w * 0.2);
        p.drawPolygon(QPolygonF({QPointF(a.left(), up ? a.bottom() : a.top()),
            QPointF(a.center().x(), up ? a.top() : a.bottom()), QPointF(a.right(), up ? a.bottom() : a.top())}));
        break;
    }
    }
}
