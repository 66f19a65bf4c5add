/*
 * Picks on each paint between the stock label drawing and its own: the text to show is measured
 * against the room and shortened only when it is too wide.
 */
#include "ElidedLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    // Keeps markup in a caption literal, as drawItemText would paint it in the shortened form.
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setWholeText(const QString& whole)
{
    m_whole = whole;
    update();
}

void ElidedLabel::setRoomRight(int parentX)
{
    m_roomRight = parentX;
    update();
}

QString ElidedLabel::wholeText() const
{
    // A caption set since, which is no start of the whole text, stands for itself.
    const QString caption = text();
    return !caption.isEmpty() && m_whole.startsWith(caption) ? m_whole : caption;
}

double ElidedLabel::roomPixels() const
{
    const QRect contents = contentsRect();
    // QRect::right() is the last pixel inside, so 1 is added: contents 0 to 99 with m_roomRight 80
    // and x() 30 leave 50 pixels, not 100.
    int right = contents.right() + 1;
    if (m_roomRight >= 0)
        right = std::min(right, m_roomRight - x());
    return right - contents.left();
}

QString ElidedLabel::ShownText() const
{
    QString whole = wholeText();
    const QFontMetricsF metrics(font());
    const double room = roomPixels();
    if (metrics.horizontalAdvance(whole) <= room)
        return whole;
    // The room is negative when the host's edge lies left of the label.
    return metrics.elidedText(whole, Qt::ElideRight, std::max(room, 0.0));
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = ShownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
        isEnabled(), shown, foregroundRole());
}
