/*
 * Draws a rounded balloon whose tail points at a screen position. Font and content must be set
 * before pointAt, which measures the body, picks the tail's side, places the window and cuts its
 * mask. paintEvent then draws the same outline from the stored m_tailOnTop and m_tailX. Both
 * measure through bodySize, so a later change of font or content needs another pointAt, or mask
 * and drawing no longer agree.
 */
#include "BalloonWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kPadding = 8;
constexpr int kIconSize = 16;
constexpr int kIconGap = 7;
constexpr int kTitleGap = 4;
constexpr int kMaxTextWidth = 280;
constexpr int kTailHeight = 10;
constexpr int kTailWidth = 16;
constexpr int kRadius = 6;
// The tip sits under the pointer's arrow rather than on its point.
constexpr int kBelowPointer = 18;

const QColor kFace(255, 255, 225);
const QColor kBorder(118, 118, 118);
const QColor kIconBlue(47, 111, 208);

QFont titleFont(const QFont& base)
{
    QFont f = base;
    f.setBold(true);
    return f;
}

} // namespace

BalloonWindow::BalloonWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The same window is hidden and shown again, so closing it must not destroy it.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void BalloonWindow::setContent(const QString& title, const QString& text, bool infoIcon)
{
    m_title = title;
    m_text = text;
    m_infoIcon = infoIcon;
    update();
}

QSize BalloonWindow::bodySize() const
{
    const QFontMetrics titleMetrics(titleFont(font()));
    const QFontMetrics textMetrics(font());
    const int titleWidth = m_title.isEmpty() ? 0 : titleMetrics.horizontalAdvance(m_title);
    // The tall rectangle leaves the height open, so only the width limits the text. The title is
    // not wrapped and can make the body wider than kMaxTextWidth.
    const QRect textRect = m_text.isEmpty()
        ? QRect()
        : textMetrics.boundingRect(QRect(0, 0, kMaxTextWidth, 10000), Qt::TextWordWrap, m_text);
    const int contentWidth = std::max(titleWidth, textRect.width());
    int contentHeight = textRect.height();
    if (!m_title.isEmpty())
        contentHeight += titleMetrics.height() + (m_text.isEmpty() ? 0 : kTitleGap);
    const int iconWidth = m_infoIcon ? kIconSize + kIconGap : 0;
    // With the icon, a 100-pixel title and 200-pixel text give a width of 16 + 23 + 200 = 239. The
    // icon also sets a least height, for content lower than itself.
    return QSize(
        kPadding * 2 + iconWidth + contentWidth, kPadding * 2 + std::max(contentHeight, m_infoIcon ? kIconSize : 0));
}

void BalloonWindow::pointAt(const QPoint& target)
{
    const QSize body = bodySize();
    const QSize total(body.width(), body.height() + kTailHeight);
    QScreen* screen = QGuiApplication::screenAt(target);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), total * 4);

    int tipY = target.y() + kBelowPointer;
    // The balloon goes below the pointer if it fits, otherwise above. QRect::bottom() is the last
    // row inside, hence the + 1: on a 1080-row area a total height of 80 fits for a target at 982
    // (1000 + 80), while 983 puts the top at 903.
    m_tailOnTop = tipY + total.height() <= area.bottom() + 1;
    int y = m_tailOnTop ? tipY : target.y() - total.height();
    int x = target.x() - kRadius - kTailWidth;
    // The inner max keeps the upper bound from falling below the lower one when the balloon is
    // wider than the screen, as std::clamp requires.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - total.width()));
    y = std::max(y, area.top());
    // The tail follows the target when the window was pushed sideways, but stays clear of the
    // rounded corners. With a width of 239 on a 1920-pixel screen, a target at 1900 gives x = 1681
    // and a tail at 219, within 14 to 225.
    m_tailX = std::clamp(target.x() - x, kRadius + kTailWidth / 2, total.width() - kRadius - kTailWidth / 2);

    setGeometry(QRect(QPoint(x, y), total));

    // An opaque window shaped by its outline: no compositor is needed to look right.
    QPainterPath shape;
    const QRect bodyRect(0, m_tailOnTop ? kTailHeight : 0, body.width(), body.height());
    shape.addRoundedRect(bodyRect, kRadius, kRadius);
    // The tail's base lies one pixel inside the body, so the two shapes overlap instead of merely
    // touching.
    QPolygonF tail;
    if (m_tailOnTop)
        tail << QPointF(m_tailX - kTailWidth / 2.0, kTailHeight + 1) << QPointF(m_tailX, 0)
             << QPointF(m_tailX + kTailWidth / 2.0, kTailHeight + 1);
    else
        tail << QPointF(m_tailX - kTailWidth / 2.0, body.height() - 1) << QPointF(m_tailX, total.height())
             << QPointF(m_tailX + kTailWidth / 2.0, body.height() - 1);
    shape.addPolygon(tail);
    shape.setFillRule(Qt::WindingFill);
    setMask(QRegion(shape.simplified().toFillPolygon().toPolygon()));
    update();
}

void BalloonWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QSize body = bodySize();
    const int top = m_tailOnTop ? kTailHeight : 0;

    QPainterPath outline;
    // The half-pixel inset centres the one-pixel border on whole pixels: a body 239 wide is
    // outlined from 0.5 to 238.5.
    outline.addRoundedRect(QRectF(0.5, top + 0.5, body.width() - 1, body.height() - 1), kRadius, kRadius);
    QPolygonF tail;
    if (m_tailOnTop)
        tail << QPointF(m_tailX - kTailWidth / 2.0, top + 1) << QPointF(m_tailX, 0.5)
             << QPointF(m_tailX + kTailWidth / 2.0, top + 1);
    else
        tail << QPointF(m_tailX - kTailWidth / 2.0, body.height() - 1.5) << QPointF(m_tailX, height() - 0.5)
             << QPointF(m_tailX + kTailWidth / 2.0, body.height() - 1.5);
    QPainterPath tailPath;
    tailPath.addPolygon(tail);
    tailPath.closeSubpath();
    // Uniting the shapes removes the body's edge under the tail, so the border runs round both as
    // one line.
    outline = outline.united(tailPath);

    // The mask has hard edges and the outline soft ones, so pixels between them need the face
    // colour beneath.
    p.fillRect(rect(), kFace);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBorder, 1));
    p.setBrush(kFace);
    p.drawPath(outline);

    int left = kPadding;
    int y = top + kPadding;
    if (m_infoIcon) {
        const QRectF icon(left, y, kIconSize, kIconSize);
        p.setPen(Qt::NoPen);
        p.setBrush(kIconBlue);
        p.drawEllipse(icon.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setBrush(Qt::white);
        const qreal cx = icon.center().x();
        p.drawEllipse(QPointF(cx, icon.top() + 4.5), 1.4, 1.4);
        p.drawRoundedRect(QRectF(cx - 1.3, icon.top() + 7, 2.6, 6.5), 1, 1);
        left += kIconSize + kIconGap;
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    if (!m_title.isEmpty()) {
        const QFont bold = titleFont(font());
        p.setFont(bold);
        // Title height and gap repeat what bodySize counted; change them in both places.
        const QFontMetrics metrics(bold);
        p.drawText(QRect(left, y, body.width() - left - kPadding, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            m_title);
        y += metrics.height() + kTitleGap;
    }
    if (!m_text.isEmpty()) {
        p.setFont(font());
        // The text wraps at the width bodySize measured with, not at the body's own, so lines
        // break as counted. With the tail on top, a body of 68 and a 16-pixel title, y is 38 and
        // 40 pixels remain: 32 for the text and 8 of padding.
        p.drawText(QRect(left, y, kMaxTextWidth, body.height() + top - y), Qt::TextWordWrap | Qt::AlignLeft, m_text);
    }
}
