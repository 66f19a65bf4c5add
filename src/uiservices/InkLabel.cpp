#include "InkLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "PersistentImage.h"

namespace {

constexpr double kReadable = 3.0;

double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// What lies behind the label, one luminance per pixel of the label.
class Behind {
public:
    explicit Behind(const QLabel& label)
        : m_size(label.size())
        , m_values(size_t(std::max(0, m_size.width() * m_size.height())), 0.0)
    {
        const QWidget* parent = label.parentWidget();
        const QImage picture = parent ? PersistentImage::image(parent) : QImage();
        const double plain = luminance(
            (parent ? PersistentImage::backColor(parent) : label.palette().color(label.backgroundRole())).rgb());
        const QPoint origin = label.pos();
        for (int y = 0; y < m_size.height(); ++y) {
            for (int x = 0; x < m_size.width(); ++x) {
                const QPoint at = origin + QPoint(x, y);
                m_values[index(x, y)] = picture.valid(at) ? luminance(picture.pixel(at)) : plain;
            }
        }
    }

    // The lowest contrast `ink` has with any pixel of `cell`.
    double worstContrast(double ink, const QRect& cell) const
    {
        const QRect r = cell.intersected(QRect(QPoint(0, 0), m_size));
        double worst = 21;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                worst = std::min(worst, contrast(ink, m_values[index(x, y)]));
        return worst;
    }

private:
    size_t index(int x, int y) const { return size_t(y) * size_t(m_size.width()) + size_t(x); }

    QSize m_size;
    std::vector<double> m_values;
};

} // namespace

void InkLabel::paintEvent(QPaintEvent*)
{
    const QString content = text();
    if (content.isEmpty())
        return;
    QPainter p(this);
    p.setFont(font());
    const QFontMetricsF metrics(font());
    const QColor wanted = palette().color(foregroundRole());
    const std::array<QColor, 3> inks = {wanted, QColor(Qt::black), QColor(Qt::white)};
    const std::array<double, 3> inkLuminance = {luminance(wanted.rgb()), 0.0, 1.0};
    const Behind behind(*this);

    const QStringList lines = content.split(QLatin1Char('\n'));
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
        const int cellTop = int(std::floor(top));
        const int cellBottom = int(std::ceil(top + metrics.height()));
        // Each character's ink, from the pixels of its cell: its advance, the line's height.
        std::vector<size_t> inkOf(size_t(line.size()), 0);
        double cellLeft = left;
        for (qsizetype k = 0; k < line.size(); ++k) {
            // A surrogate pair is one character, of its first half's ink.
            const qsizetype end = line.at(k).isHighSurrogate() && k + 1 < line.size() ? k + 2 : k + 1;
            const double cellRight = left + metrics.horizontalAdvance(line.left(end));
            const QRect cell(
                QPoint(int(std::floor(cellLeft)), cellTop), QPoint(int(std::ceil(cellRight)) - 1, cellBottom - 1));
            cellLeft = cellRight;
            size_t chosen = 0;
            if (cell.isValid() && behind.worstContrast(inkLuminance[0], cell) < kReadable) {
                chosen = behind.worstContrast(inkLuminance[1], cell) >= behind.worstContrast(inkLuminance[2], cell) ? 1
                                                                                                                    : 2;
            }
            for (qsizetype j = k; j < end; ++j)
                inkOf[size_t(j)] = chosen;
            k = end - 1;
        }
        // Runs of one ink are drawn whole, each letter in one colour: a letter cut between two
        // inks would leave a sliver of the wrong one beside it.
        for (qsizetype from = 0; from < line.size();) {
            qsizetype to = from + 1;
            while (to < line.size() && inkOf[size_t(to)] == inkOf[size_t(from)])
                ++to;
            p.setPen(inks[inkOf[size_t(from)]]);
            p.drawText(QPointF(left + metrics.horizontalAdvance(line.left(from)), top + metrics.ascent()),
                line.mid(from, to - from));
            from = to;
        }
    }
}
