/*
 * Measures and cuts caption text, reads colour texts, draws one-pixel cell borders and snaps grid
 * heights to whole rows. The two text cutters share their inputs but not their result: one returns
 * a bare start of the text, the other may end in an ellipsis. The functions keep no state between
 * calls; only the height snapping changes a widget, and it takes its target from the pure
 * calculation above it.
 */
#include "GridText.h"

#include <cmath>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include "widgets/TwipsGeometry.h"

namespace controls::gridtext {

namespace {

constexpr int kCaptionMargin = 60;

double widthTwips(const QFontMetricsF& metrics, QStringView text)
{
    return platform::ui::PixelsToTwips(metrics.horizontalAdvance(text.toString()));
}

} // namespace

int CaptionRoom(int widthTwips)
{
    // The margin is dropped all at once, not tapered: 61 twips leave a room of 1, while 60 leave
    // 60.
    return widthTwips > kCaptionMargin ? widthTwips - kCaptionMargin : widthTwips;
}

QString FitToRoom(const QString& text, const QFont& font, int roomTwips)
{
    if (text.isEmpty())
        return text;
    if (roomTwips <= 0)
        return QString();
    const QFontMetricsF metrics(font);
    if (widthTwips(metrics, text) <= roomTwips)
        return text;
    // Widths of a text's starts grow with their length, so the longest start that fits is
    // found by halving rather than by measuring once per dropped character: a grid repaints a
    // page of long paths on every scroll step.
    qsizetype fits = 0;
    qsizetype tooLong = text.size();
    // The start of length fits always fits and the one of length tooLong never does; the whole
    // text was ruled out above, so the loop ends with the two adjacent.
    while (tooLong - fits > 1) {
        const qsizetype mid = fits + (tooLong - fits) / 2;
        if (widthTwips(metrics, QStringView(text).left(mid)) <= roomTwips)
            fits = mid;
        else
            tooLong = mid;
    }
    return text.left(fits);
}

QString ElideToRoom(const QString& text, const QFont& font, int roomTwips)
{
    if (roomTwips <= 0)
        return QString();
    const QFontMetricsF metrics(font);
    const double room = roomTwips / platform::ui::TwipsPerPixel();
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    // Blanks after the text (a title padded to the grid's width) are nothing a reader misses:
    // a text whose letters fit shows whole, without an ellipsis that would promise more.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    if (metrics.horizontalAdvance(text.left(end)) <= room)
        return text.left(end);
    // Even the text without its trailing blanks is too wide here, so the cut falls among the
    // letters.
    return metrics.elidedText(text, Qt::ElideRight, room);
}

std::optional<platform::ui::OleColor> ParseColorText(const QString& text)
{
    QString t = text.trimmed();
    bool ok = false;
    qlonglong value = 0;
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        t = t.mid(2);
        if (t.endsWith(QLatin1Char('&')))
            t.chop(1);
        if (t.isEmpty() || t.size() > 8)
            return std::nullopt;
        value = t.toLongLong(&ok, 16);
    } else {
        value = t.toLongLong(&ok, 10);
    }
    // The range spans signed and unsigned 32-bit values, so -1 and 4294967295 both become
    // 0xFFFFFFFF.
    if (!ok || value < INT32_MIN || value > UINT32_MAX)
        return std::nullopt;
    return platform::ui::OleColor(quint32(value));
}

void PaintSunkenBorder(QPainter& p, const QRect& rect)
{
    if (rect.width() < 2 || rect.height() < 2)
        return;
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(rect.topLeft(), rect.topRight());
    p.drawLine(rect.topLeft(), rect.bottomLeft());
    // Drawn second, so the light lines take the two corners they share with the dark ones.
    p.setPen(QColor(0xff, 0xff, 0xff));
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    p.drawLine(rect.topRight(), rect.bottomRight());
}

void PaintFlatBorder(QPainter& p, const QRect& rect, platform::ui::OleColor color)
{
    if (rect.width() < 1 || rect.height() < 1)
        return;
    p.setPen(platform::ui::ToQColor(color));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the
    // shrinking.
    p.drawRect(rect.adjusted(0, 0, -1, -1));
}

int StableHeight(double height, int minimum, int base, int pitch)
{
    if (height < minimum)
        height = minimum;
    if (std::fmod(std::nearbyint(height - base), double(pitch)) != 0) {
        // With base 330 and pitch 225, a height of 1000 gives 1.98, rounded to 2 steps, so 780.
        int steps = int(std::nearbyint((height - base) / pitch - 1));
        if (base + pitch * steps < minimum)
            steps = (minimum - base + pitch - 1) / pitch;
        height = base + pitch * steps;
    }
    return int(height);
}

int SnapToStableHeight(QWidget* grid, int minimum, int base, int pitch)
{
    const int wanted = StableHeight(HeightTwips(grid), minimum, base, pitch);
    if (wanted != int(std::lround(HeightTwips(grid))))
        SetHeightTwips(grid, wanted);
    // Measured again, so the caller gets the height the widget really took.
    return int(std::lround(HeightTwips(grid)));
}

} // namespace controls::gridtext
