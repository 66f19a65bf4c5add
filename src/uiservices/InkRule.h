#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

class QFontMetricsF;
class QPainter;
class QWidget;

// The readable-ink rule at paint time: a text takes the colour its window gives it where that
// colour reads on the real pixels behind it, else black or white, whichever reads there. A text
// on a fade is judged character by character, as one colour cannot read over all of it.
namespace InkRule {

// The least contrast a caption keeps with what lies behind it: 3:1 for every caption, 4.5:1 (the
// figure small text needs) for the captions set apart with SetLeastContrast.
inline constexpr double kReadable = 3.0;
inline constexpr double kSmallText = 4.5;
void SetLeastContrast(QWidget* caption, double ratio);
double LeastContrast(const QWidget* caption);

// WCAG's relative luminance and the contrast of two luminances.
double Luminance(QRgb colour);
double Contrast(double a, double b);

// What lies behind a text: one luminance per pixel of an area, read from a picture whose
// pixel `origin` is the area's top left; where the picture has no pixel, `plain`.
class Backdrop {
public:
    Backdrop(const QImage& picture, const QPoint& origin, const QSize& size, QRgb plain);
    // The lowest contrast a colour of luminance `ink` has with any pixel of `cell` (area pixels).
    double worstContrast(double ink, const QRect& cell) const;

private:
    QSize m_size;
    std::vector<double> m_values;
};

// How a character whose own colour does not read is drawn: in black or white, or (a greyed
// caption, which must still look greyed) in the grey nearest its own that reads.
enum class Fallback { BlackOrWhite, NearestGrey };

// The ink of each character of `line`, whose text starts `left` pixels into the backdrop's area
// on a line from `top` down, as tall as the font's height.
std::vector<QColor> LineInks(const QString& line, const QFontMetricsF& metrics, double left, int top,
    const Backdrop& behind, const QColor& wanted, double least, Fallback fallback = Fallback::BlackOrWhite);

// Draws `line` with its baseline's left end at `at`, each run of one ink whole (a letter cut
// between two inks would leave a sliver of the wrong one beside it).
void DrawLine(QPainter& painter, const QFontMetricsF& metrics, const QString& line, const QPointF& at,
    const std::vector<QColor>& inks);

} // namespace InkRule
