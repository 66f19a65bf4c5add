/*
 * Chooses a readable ink for each character of a line and draws the line in runs of one ink. A
 * Backdrop turns the pixels behind a text into luminances once. LineInks then measures each
 * character's cell and has chosenInk test the wanted colour there against the least contrast, with
 * a fallback when it fails. DrawLine takes the resulting list, one colour per UTF-16 unit of the
 * same line, and must be given the same font metrics.
 */
#include "InkRule.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace InkRule {

namespace {

const char* const kLeastContrastProperty = "leastContrast";
constexpr double kWhiteLuminance = 1.0;

// The greys by their luminance, darkest first.
const std::vector<double>& greyLuminances()
{
    // Built on the first call and kept; the index is the grey value itself, 0 to 255.
    static const std::vector<double> greys = [] {
        std::vector<double> l;
        l.reserve(256);
        for (int v = 0; v < 256; ++v)
            l.push_back(Luminance(qRgb(v, v, v)));
        return l;
    }();
    return greys;
}

QColor chosenInk(const Backdrop& behind, const QRect& cell, const QColor& wanted, double least, Fallback fallback)
{
    const double own = Luminance(wanted.rgb());
    // A character without width on a whole pixel has an invalid cell and keeps the wanted colour.
    if (!cell.isValid() || behind.worstContrast(own, cell) >= least)
        return wanted;
    if (fallback == Fallback::NearestGrey) {
        const std::vector<double>& greys = greyLuminances();
        const int start = qGray(wanted.rgb());
        for (int step = 1; step < 256; ++step) {
            // The darker grey is tried first, so it wins a tie: from 100 the order is 99, 101, 98,
            // 102.
            for (const int v : {start - step, start + step}) {
                if (v >= 0 && v < 256 && behind.worstContrast(greys[size_t(v)], cell) >= least)
                    return QColor(v, v, v);
            }
        }
    }
    // Also reached when no grey reads. Black wins a tie.
    return behind.worstContrast(0, cell) >= behind.worstContrast(kWhiteLuminance, cell) ? QColor(Qt::black)
                                                                                        : QColor(Qt::white);
}

} // namespace

void SetLeastContrast(QWidget* caption, double ratio)
{
    if (caption)
        caption->setProperty(kLeastContrastProperty, ratio);
}

double LeastContrast(const QWidget* caption)
{
    bool ok = false;
    const double ratio = caption ? caption->property(kLeastContrastProperty).toDouble(&ok) : 0;
    // A ratio can raise the floor but not lower it: 4.5 stays 4.5, while 2 or an unset property
    // gives 3.
    return ok && ratio > kReadable ? ratio : kReadable;
}

double Luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Every pixel starts with the plain colour's luminance, and those the picture covers are then
// overwritten. A negative size counts as empty.
Backdrop::Backdrop(const QImage& picture, const QPoint& origin, const QSize& size, QRgb plain)
    : m_size(size)
    , m_values(size_t(std::max(0, size.width()) * std::max(0, size.height())), Luminance(plain))
{
    for (int y = 0; y < m_size.height(); ++y) {
        for (int x = 0; x < m_size.width(); ++x) {
            const QPoint at = origin + QPoint(x, y);
            if (picture.valid(at))
                m_values[size_t(y) * size_t(m_size.width()) + size_t(x)] = Luminance(picture.pixel(at));
        }
    }
}

double Backdrop::worstContrast(double ink, const QRect& cell) const
{
    const QRect r = cell.intersected(QRect(QPoint(0, 0), m_size));
    // 21 is the highest contrast there is, black on white: 1.05 / 0.05. A cell wholly outside the
    // area returns it, so the wanted colour is kept there.
    double worst = 21;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            worst = std::min(worst, Contrast(ink, m_values[size_t(y) * size_t(m_size.width()) + size_t(x)]));
    return worst;
}

std::vector<QColor> LineInks(const QString& line, const QFontMetricsF& metrics, double left, int top,
    const Backdrop& behind, const QColor& wanted, double least, Fallback fallback)
{
    std::vector<QColor> inks(size_t(line.size()), wanted);
    const int bottom = top + int(std::ceil(metrics.height()));
    double cellLeft = left;
    for (qsizetype k = 0; k < line.size(); ++k) {
        // A surrogate pair is one character, of its first half's ink.
        const qsizetype end = line.at(k).isHighSurrogate() && k + 1 < line.size() ? k + 2 : k + 1;
        // Measured from the start of the line, as DrawLine places its runs, so that kerning and
        // fractions do not drift apart.
        const double cellRight = left + metrics.horizontalAdvance(line.left(end));
        // Partly covered pixel columns count too: a cell from 10.4 to 17.2 takes columns 10 to 17.
        const QRect cell(QPoint(int(std::floor(cellLeft)), top), QPoint(int(std::ceil(cellRight)) - 1, bottom - 1));
        cellLeft = cellRight;
        const QColor ink = chosenInk(behind, cell, wanted, least, fallback);
        for (qsizetype j = k; j < end; ++j)
            inks[size_t(j)] = ink;
        k = end - 1;
    }
    return inks;
}

void DrawLine(QPainter& painter, const QFontMetricsF& metrics, const QString& line, const QPointF& at,
    const std::vector<QColor>& inks)
{
    for (qsizetype from = 0; from < line.size();) {
        qsizetype to = from + 1;
        // Reads one ink per unit of the line, so `inks` must be at least as long as `line`.
        while (to < line.size() && inks[size_t(to)] == inks[size_t(from)])
            ++to;
        painter.setPen(inks[size_t(from)]);
        painter.drawText(
            QPointF(at.x() + metrics.horizontalAdvance(line.left(from)), at.y()), line.mid(from, to - from));
        from = to;
    }
}

} // namespace InkRule
