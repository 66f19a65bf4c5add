#pragma once

// Input helpers shared by the grid tests.

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace testsupport {

// A double click as the platform delivers it: press, release, then the second press arrives
// as a double-click event, then its release.
inline void doubleClick(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    const QPointF global = widget->mapToGlobal(QPointF(at));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &dbl);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Recorded key events without those of the modifier keys themselves (Shift 16, Ctrl 17, Alt 18).
inline QStringList withoutModifierKeys(const QStringList& events)
{
    QStringList kept;
    for (const QString& e : events) {
        if (!e.contains(QLatin1String("(16,")) && !e.contains(QLatin1String("(17,"))
            && !e.contains(QLatin1String("(18,")))
            kept << e;
    }
    return kept;
}

} // namespace testsupport

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace testsupport {

// A row's text as it must look: `text` drawn from the top-left of `cell` with nothing cut, not
// even the tails under the baseline that reach past a low cell. Returns the part of `picture`
// the line covers and the same part painted that way, to compare.
inline std::pair<QImage, QImage> rowAsDrawnAndWhole(
    const QImage& picture, const QRect& cell, const QFont& font, QColor fore, QColor back, const QString& text)
{
    const QFontMetrics metrics(font);
    const QRect line(
        cell.topLeft(), QSize(cell.width(), std::max(cell.height(), metrics.ascent() + metrics.descent())));
    QImage whole = picture.copy();
    {
        QPainter p(&whole);
        p.fillRect(line, back);
        p.setFont(font);
        p.setPen(fore);
        p.drawText(
            QRect(cell.topLeft(), QSize(cell.width(), 1000)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    return {picture.copy(line), whole.copy(line)};
}

} // namespace testsupport
