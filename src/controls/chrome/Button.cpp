#include "Button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "CentredCaption.h"
#include "platform/ui/KeyCodes.h"
#include "widgets/PropertyBag.h"
#include "widgets/TwipsGeometry.h"

using platform::ui::ToQColor;

namespace {

// The rim: three arcs per half, each 15 twips further in.
struct RimArc {
    int inset;
    bool lowerRight;
    platform::ui::OleColor normal;
    platform::ui::OleColor pressed;
};

constexpr RimArc kRim[] = {
    {0, true, 0x000000, 0xFFFFFF},
    {15, true, 0x808080, 0xFFFFFF},
    {30, true, 0xC0C0C0, 0xFFFFFF},
    {0, false, 0xFFFFFF, 0x000000},
    {15, false, Button::k3DLight, 0x000000},
    {30, false, Button::k3DLight, 0x000000},
};

QPointF eventTwips(const QMouseEvent* e)
{
    const double tpp = platform::ui::TwipsPerPixel();
    return e->position() * tpp;
}

} // namespace

Button::Button(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Button"));
    setFocusPolicy(Qt::StrongFocus);
    applyBackground();
}

void Button::applyBackground()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(m_backColor));
    setPalette(pal);
    setAutoFillBackground(true);
}

void Button::setEnabledState(bool enabled)
{
    m_enabled = enabled;
    setEnabled(enabled);
    repaint();
}

void Button::setForeColor(OleColor color)
{
    m_foreColor = color;
    repaint();
}

void Button::setButtonColor(OleColor color)
{
    m_buttonColor = color;
    repaint();
}

void Button::setBackColor(OleColor color)
{
    m_backColor = color;
    applyBackground();
    update();
}

void Button::setCaption(const QString& caption)
{
    m_caption = caption;
    repaint();
}

double Button::FaceWidth() const
{
    return std::nearbyint(controls::WidthTwips(this) - 10);
}

double Button::FaceHeight() const
{
    return std::nearbyint(controls::HeightTwips(this) - 10);
}

int Button::Radius() const
{
    const double h = FaceHeight();
    const double w = FaceWidth();
    return int(std::nearbyint(h > w ? h / 2 : w / 2));
}

QPointF Button::CaptionPosition() const
{
    QFont bold = font();
    bold.setBold(true);
    return controls::CentredCaption(this, bold, m_caption, kCaptionMargin);
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double w = FaceWidth();
    const double h = FaceHeight();
    if (w <= 0 || h <= 0)
        return;
    const double tpp = platform::ui::TwipsPerPixel();
    // An ellipse of the aspect H / W whose major semi-axis is `major` twips, in whole pixels and
    // centred in the control: drawn without smoothing on a rectangle of fractions of a pixel, a
    // circle comes out flat on its upper left and round on its lower right, and so looks cut off
    // where it stands next to the window's edge; it also never reaches past the control.
    auto ellipse = [&](double major) {
        const double rx = (h > w ? major * w / h : major) / tpp;
        const double ry = (h > w ? major : major * h / w) / tpp;
        const int insetX = std::max(0, int(std::lround((width() - 1) / 2.0 - rx)));
        const int insetY = std::max(0, int(std::lround((height() - 1) / 2.0 - ry)));
        return QRect(insetX, insetY, width() - 1 - 2 * insetX, height() - 1 - 2 * insetY);
    };
    const int r = Radius();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(ToQColor(0x8000000Fu), 1));
    p.setBrush(ToQColor(m_buttonColor));
    p.drawEllipse(ellipse(r));
    p.setBrush(Qt::NoBrush);
    // Each half of the rim is the whole ellipse's outline, clipped to the half of the control on
    // that side of its diagonal from the upper right to the lower left: an arc is drawn by
    // another rasteriser than an ellipse and would stray a pixel off the face's own edge.
    const QRect all = rect();
    const QPolygon lowerRightHalf(
        {all.topRight() + QPoint(1, -1), all.bottomRight() + QPoint(1, 1), all.bottomLeft() + QPoint(-1, 1)});
    const QRegion lowerRight(lowerRightHalf);
    const QRegion upperLeft = QRegion(all.adjusted(-1, -1, 1, 1)).subtracted(lowerRight);
    for (const RimArc& arc : kRim) {
        const double major = r - arc.inset;
        if (major <= 0)
            continue;
        p.setClipRegion(arc.lowerRight ? lowerRight : upperLeft);
        p.setPen(QPen(ToQColor(m_pressed ? arc.pressed : arc.normal), 1));
        p.drawEllipse(ellipse(major));
    }
    p.setClipping(false);

    if (m_caption.isEmpty())
        return;
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(ToQColor(m_enabled ? m_foreColor : kDisabledText));
    const QPointF at = CaptionPosition();
    // Drawn literally: no "&" mnemonics, no markup.
    p.drawText(
        QPoint(platform::ui::TwipsToPixels(at.x()), platform::ui::TwipsToPixels(at.y()) + QFontMetrics(bold).ascent()),
        m_caption);
}

void Button::mousePressEvent(QMouseEvent* e)
{
    if (!m_enabled)
        return;
    m_pressed = true;
    repaint();
    const QPointF t = eventTwips(e);
    Q_EMIT MouseDown(platform::ui::MouseButtonCode(e->button()), platform::ui::ShiftState(e->modifiers()), float(t.x()),
        float(t.y()));
}

void Button::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF t = eventTwips(e);
    Q_EMIT MouseMove(platform::ui::MouseButtonCode(e->buttons()), platform::ui::ShiftState(e->modifiers()),
        float(t.x()), float(t.y()));
}

void Button::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_enabled)
        return;
    m_pressed = false;
    repaint();
    const QPointF t = eventTwips(e);
    Q_EMIT MouseUp(platform::ui::MouseButtonCode(e->button()), platform::ui::ShiftState(e->modifiers()), float(t.x()),
        float(t.y()));
    // A click is a press and a release on the control; the host may have disabled it meanwhile.
    if (m_enabled && rect().contains(e->position().toPoint()))
        Q_EMIT Click();
}

void Button::keyPressEvent(QKeyEvent* e)
{
    if (m_enabled && m_hasFocus && platform::ui::VirtualKeyCode(*e) == 13) {
        Q_EMIT Click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Button::focusInEvent(QFocusEvent* e)
{
    m_hasFocus = true;
    QWidget::focusInEvent(e);
}

void Button::focusOutEvent(QFocusEvent* e)
{
    m_hasFocus = false;
    QWidget::focusOutEvent(e);
}

void Button::ReadProperties(const QVariantMap& bag)
{
    using controls::BagRead;
    m_caption = BagRead(bag, QStringLiteral("Caption"), objectName()).toString();
    m_enabled = BagRead(bag, QStringLiteral("Enabled"), true).toBool();
    setEnabled(m_enabled);
    m_buttonColor = BagRead(bag, QStringLiteral("ButtonColor"), kDefaultButtonColor).toUInt();
    // The saved background is not read back: hosts assign their own colour at run time.
    m_backColor = kDefaultBackColor;
    applyBackground();
    m_foreColor = BagRead(bag, QStringLiteral("ForeColor"), kDefaultForeColor).toUInt();
    update();
}

void Button::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    BagWrite(bag, QStringLiteral("Caption"), m_caption, objectName());
    BagWrite(bag, QStringLiteral("Enabled"), m_enabled, true);
    BagWrite(bag, QStringLiteral("ButtonColor"), m_buttonColor, kDefaultButtonColor);
    BagWrite(bag, QStringLiteral("BackColor"), m_backColor, kDefaultBackColor);
    BagWrite(bag, QStringLiteral("ForeColor"), m_foreColor, kDefaultForeColor);
}
