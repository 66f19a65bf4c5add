/*
 * Paints a label in which each character can have its own ink. At every paint shownLines breaks
 * the text into lines, a Backdrop samples the parent's background under the label once, and each
 * line then goes through InkRule::LineInks for its colours and InkRule::DrawLine for the drawing.
 * Nothing is kept between paints, so a changed background needs only a repaint.
 */
#include "InkLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include "InkRule.h"
#include "PersistentImage.h"

QStringList InkLabel::shownLines() const
{
    QStringList paragraphs = text().split(QLatin1Char('\n'));
    if (!wordWrap())
        return paragraphs;
    const QFontMetricsF metrics(font());
    QStringList lines;
    for (const QString& paragraph : paragraphs) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // A word wider than the label stays whole on a line of its own; without the isEmpty
            // test an empty line would come before it.
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width()) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        lines << line;
    }
    return lines;
}

void InkLabel::paintEvent(QPaintEvent*)
{
    if (text().isEmpty())
        return;
    QPainter p(this);
    p.setFont(font());
    const QFontMetricsF metrics(font());
    const QWidget* parent = parentWidget();
    const QColor plain = parent ? PersistentImage::backColor(parent) : palette().color(backgroundRole());
    // The picture is in the parent's coordinates, so the label's pos() is the origin. A null
    // picture gives the plain colour everywhere.
    const InkRule::Backdrop behind(parent ? PersistentImage::image(parent) : QImage(), pos(), size(), plain.rgb());
    const QColor wanted = palette().color(foregroundRole());
    const double least = InkRule::LeastContrast(this);

    const QStringList lines = shownLines();
    const Qt::Alignment align = alignment();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const double lineWidth = metrics.horizontalAdvance(line);
        double left = 0;
        if (align & Qt::AlignRight)
            left = width() - lineWidth;
        else if (align & Qt::AlignHCenter)
            left = (width() - lineWidth) / 2;
        const double top = double(i) * metrics.lineSpacing();
        const std::vector<QColor> inks
            = InkRule::LineInks(line, metrics, left, int(std::floor(top)), behind, wanted, least);
        InkRule::DrawLine(p, metrics, line, QPointF(left, top + metrics.ascent()), inks);
    }
}
