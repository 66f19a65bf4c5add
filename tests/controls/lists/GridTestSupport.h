#pragma once

// Input and reading helpers shared by the list tests.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>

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

// The most a pixel of `band` stands out from `back` by WCAG's contrast ratio: how well the text
// drawn there reads.
inline double bestContrast(const QImage& image, const QRect& band, QRgb back)
{
    auto luminance = [](QRgb c) {
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double lb = luminance(back);
    double best = 1;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            const double l = luminance(image.pixel(x, y));
            best = std::max(best, (std::max(l, lb) + 0.05) / (std::min(l, lb) + 0.05));
        }
    }
    return best;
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
