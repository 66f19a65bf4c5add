#pragma once

// Judging the texts of the real program's windows by what the X server shows: every shown
// control with a text is measured in its own font against the room its caption has, and the
// colours of its picture are read for contrast. The window report gives the facts the program
// alone knows (font, place on the screen, the caption's room, the part not covered by other
// controls) when the program runs with ORVALEN_TEST_INSPECT_DRAWING=1.

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace e2e {

// The three colour themes of a new user's walk, by name and by their number in the settings.
struct WalkTheme {
    const char* name;
    int theme;
};
inline constexpr WalkTheme kWalkThemes[] = {
    {"Shadow Scape", 0},
    {"Chocolate Bliss", 3},
    {"Cool Breezes", 2},
};

// One control of a report with the drawing facts.
struct DrawnControl {
    QString window;
    QString name;
    QString className;
    QString text;
    bool visible = false;
    bool enabled = false;
    QFont font;
    bool wrap = false;
    QRect pixels; // the control on the screen
    QRect textArea; // where its caption goes, on the screen
    QRect shown; // the bounding box of its part not covered by other controls, on the screen
    QChar align = QLatin1Char('l'); // the side its caption keeps to: l, c or r
};

inline QRect rectField(const QString& field)
{
    const QStringList n = field.mid(field.indexOf(QLatin1Char('=')) + 1).split(QLatin1Char(','));
    return n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
}

inline QString unescaped(const QString& s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar c = s[++i];
            out += c == QLatin1Char('n') ? QLatin1Char('\n') : c == QLatin1Char('t') ? QLatin1Char('\t') : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The controls of a report that carries the drawing facts, in the report's order.
inline QList<DrawnControl> drawnControls(const QString& report)
{
    QList<DrawnControl> controls;
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 14 || !f[8].startsWith(QLatin1String("font=")))
            continue;
        DrawnControl c;
        c.window = f[0];
        c.name = f[1];
        c.className = f[2];
        c.text = unescaped(f[3]);
        c.visible = f[4] == QLatin1String("visible=1");
        c.enabled = f[5] == QLatin1String("enabled=1");
        const QStringList font = f[8].mid(5).split(QLatin1Char(','));
        if (font.size() == 3) {
            c.font = QFont(font[0]);
            c.font.setPointSizeF(font[1].toDouble());
            c.font.setBold(font[2] == QLatin1String("1"));
        }
        c.wrap = f[9] == QLatin1String("wrap=1");
        c.pixels = rectField(f[10]);
        c.textArea = rectField(f[11]);
        c.shown = rectField(f[12]);
        c.align = f[13].size() > 6 ? f[13].at(6) : QLatin1Char('l');
        controls << c;
    }
    return controls;
}

// The `nth` shown control of that name (from 0: the elements of a control array come in their
// order), or the shown window itself when `name` is the window's, from a report with the drawing
// facts: its `pixels` are its place on the screen, inside the window manager's frame.
inline std::optional<DrawnControl> shownControl(
    const QString& report, const QString& window, const QString& name, int nth = 0)
{
    for (const DrawnControl& c : drawnControls(report)) {
        if (c.window == window && c.name == name && c.visible && nth-- == 0)
            return c;
    }
    return std::nullopt;
}

// WCAG's relative luminance and contrast ratio.
inline double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

inline double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text's size in the control's font: the widest line and the lines' height, or for a
// wrapping label the height its words take in the room's width.
inline QSizeF textSize(const DrawnControl& c)
{
    const QFontMetricsF metrics(c.font);
    if (c.wrap) {
        const QRectF r = metrics.boundingRect(
            QRectF(0, 0, c.textArea.width(), 100000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, c.text);
        return {r.width(), r.height()};
    }
    const QStringList lines = c.text.split(QLatin1Char('\n'));
    double width = 0;
    for (const QString& l : lines)
        width = std::max(width, metrics.horizontalAdvance(l));
    return {width, metrics.height() + metrics.lineSpacing() * (lines.size() - 1)};
}

// The part of `room` the text covers, by the side it keeps to.
inline QRect textExtent(const QRect& room, const QSizeF& text, QChar align)
{
    const int width = std::min(room.width(), int(std::ceil(text.width())));
    int left = room.left();
    if (align == QLatin1Char('r'))
        left = room.right() + 1 - width;
    else if (align == QLatin1Char('c'))
        left = room.left() + (room.width() - width) / 2;
    return QRect(left, room.top(), width, room.height());
}

// What was read from a control's picture.
struct Reading {
    bool inkFound = false;
    QRgb ink = 0; // the text's colour as drawn: the pixel farthest in contrast from the background
    QRgb background = 0; // the background where the text stands out least
    double ratio = 0;
};

// The most common colour of a row of pixels.
inline QRgb commonColour(const QImage& screen, int y, int left, int right)
{
    QHash<QRgb, int> counts;
    for (int x = left; x <= right; ++x)
        ++counts[screen.pixel(x, y) | 0xff000000u];
    return std::max_element(counts.keyValueBegin(), counts.keyValueEnd(), [](auto a, auto b) {
        return a.second < b.second;
    })->first;
}

// The contrast of a control's text with what lies behind it. The background is read along the
// top and bottom rows of the caption's room, above the capitals and below the tails, where a
// centred symbol does not reach either. The room is cut into strips 12 pixels wide, as a text on
// a fading background stands on a different colour in each; a strip counts when anything is
// drawn in it, and the control's figure is its worst strip against the worse of its two edge
// colours. A text drawn in its background's own colour leaves no ink at all: no contrast.
inline Reading readContrast(const QImage& screen, const QRect& room)
{
    Reading reading;
    const QRect area = room.intersected(screen.rect());
    if (area.height() < 3 || area.width() < 1)
        return reading;
    // The text's colour: the pixel that stands out most from the room's edge colour.
    const QRgb edge = commonColour(screen, area.top(), area.left(), area.right());
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = screen.pixel(x, y) | 0xff000000u;
            if (const double r = contrast(c, edge); r > best) {
                best = r;
                reading.ink = c;
            }
        }
    }
    constexpr int kStrip = 12;
    constexpr double kDrawn = 1.25;
    reading.ratio = 1;
    for (int left = area.left(); left <= area.right(); left += kStrip) {
        const int right = std::min(left + kStrip - 1, area.right());
        const QRgb top = commonColour(screen, area.top(), left, right);
        const QRgb bottom = commonColour(screen, area.bottom(), left, right);
        const QRgb back = contrast(reading.ink, top) < contrast(reading.ink, bottom) ? top : bottom;
        bool drawn = false;
        for (int y = area.top(); y <= area.bottom() && !drawn; ++y)
            for (int x = left; x <= right && !drawn; ++x)
                drawn = contrast(screen.pixel(x, y) | 0xff000000u, back) >= kDrawn;
        if (!drawn)
            continue;
        const double r = contrast(reading.ink, back);
        if (!reading.inkFound || r < reading.ratio) {
            reading.ratio = r;
            reading.background = back;
        }
        reading.inkFound = true;
    }
    return reading;
}

// The contrast of a list row's text with the row's own colour: a row is one colour behind its
// text, which is read as the most common colour of the whole room (a row's letters reach its
// top and bottom lines, where a caption's room has margins), and the text's colour as the pixel
// standing out most from it.
inline Reading readRowContrast(const QImage& screen, const QRect& room)
{
    Reading reading;
    const QRect area = room.intersected(screen.rect());
    if (area.isEmpty())
        return reading;
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[screen.pixel(x, y) | 0xff000000u];
    reading.background = std::max_element(counts.keyValueBegin(), counts.keyValueEnd(), [](auto a, auto b) {
        return a.second < b.second;
    })->first;
    reading.ratio = 1;
    for (auto it = counts.keyValueBegin(); it != counts.keyValueEnd(); ++it) {
        if (const double r = contrast(it->first, reading.background); r > reading.ratio) {
            reading.ratio = r;
            reading.ink = it->first;
        }
    }
    constexpr double kDrawn = 1.25;
    reading.inkFound = reading.ratio >= kDrawn;
    return reading;
}

// The first and last columns of `area` where anything is drawn on a list row: a pixel of its middle
// lines (clear of a focus frame's top and bottom lines) standing out from the area's most common
// colour, the row's own; nothing when no pixel does.
inline std::optional<std::pair<int, int>> inkColumns(const QImage& screen, const QRect& area)
{
    const QRect room = area.intersected(screen.rect());
    if (room.height() <= 6 || room.width() < 1)
        return std::nullopt;
    QHash<QRgb, int> colours;
    for (int y = room.top() + 2; y <= room.bottom() - 2; ++y)
        for (int x = room.left(); x <= room.right(); ++x)
            ++colours[screen.pixel(x, y) | 0xff000000u];
    const QRgb background = std::max_element(colours.keyValueBegin(), colours.keyValueEnd(), [](auto a, auto b) {
        return a.second < b.second;
    })->first;
    std::optional<std::pair<int, int>> columns;
    for (int x = room.left(); x <= room.right(); ++x) {
        for (int y = room.top() + 2; y <= room.bottom() - 2; ++y) {
            if (contrast(screen.pixel(x, y) | 0xff000000u, background) >= 1.25) {
                columns = std::pair {columns ? columns->first : x, x};
                break;
            }
        }
    }
    return columns;
}

// The contrast of a text whose ink may change along it (black on the light part of a fade, white
// on the dark part) with what lies right beside its letters. `area` holds `lines` lines of text
// `lineSpacing` pixels apart. In each line the columns without any letter show the background,
// and the letters between two such columns are lighter or darker than both (or some of each).
// The text's inks are read over all of it, as the lightest of the lighter letters and the darkest
// of the darker ones: a thin letter's middle is a blend, not its ink. Each group of letters is
// judged by the ink of its kind against the nearer-reading of its two sides (a side may already
// lie under the next letter, drawn in the other ink). The figure is the worst group's; inkFound
// stays false when no letter stood between two clear columns.
inline Reading readMixedInkContrast(const QImage& screen, const QRect& area, int lines, double lineSpacing)
{
    constexpr double kSameColour = 1.1;
    constexpr double kDrawn = 1.25;
    struct Group {
        QRgb sides[2];
        bool lighter = false;
        bool darker = false;
    };
    std::vector<Group> groups;
    std::optional<QRgb> lightInk;
    std::optional<QRgb> darkInk;
    for (int line = 0; line < lines; ++line) {
        const int top = area.top() + int(std::lround(line * lineSpacing));
        const int bottom
            = line + 1 == lines ? area.bottom() : area.top() + int(std::lround((line + 1) * lineSpacing)) - 1;
        const QRect box = QRect(QPoint(area.left(), top), QPoint(area.right(), bottom)).intersected(screen.rect());
        if (box.isEmpty())
            continue;
        // Each column's background, or nothing where letters are drawn in it.
        std::vector<std::optional<QRgb>> background;
        for (int x = box.left(); x <= box.right(); ++x) {
            double lowest = 2;
            double highest = -1;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                const double l = luminance(screen.pixel(x, y));
                lowest = std::min(lowest, l);
                highest = std::max(highest, l);
            }
            const bool clear = (highest + 0.05) / (lowest + 0.05) < kSameColour;
            background.push_back(
                clear ? std::optional<QRgb>(screen.pixel(x, box.center().y()) | 0xff000000u) : std::nullopt);
        }
        for (int x = 0; x < int(background.size());) {
            if (background[size_t(x)]) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < int(background.size()) && !background[size_t(x)])
                ++x;
            if (first == 0 || x == int(background.size()))
                continue; // letters cut by the area's edge have no background on one side
            Group g {{*background[size_t(first - 1)], *background[size_t(x)]}};
            const bool lighterLeft = luminance(g.sides[0]) >= luminance(g.sides[1]);
            const QRgb lighterSide = lighterLeft ? g.sides[0] : g.sides[1];
            const QRgb darkerSide = lighterLeft ? g.sides[1] : g.sides[0];
            for (int cx = first; cx < x; ++cx) {
                for (int y = box.top(); y <= box.bottom(); ++y) {
                    const QRgb c = screen.pixel(box.left() + cx, y) | 0xff000000u;
                    // A kind counts where a pixel stands out from both sides that way: across a
                    // wide word on a fade the background itself is darker than one side.
                    if (luminance(c) > luminance(lighterSide) && contrast(c, lighterSide) >= kDrawn) {
                        g.lighter = true;
                        if (!lightInk || luminance(c) > luminance(*lightInk))
                            lightInk = c;
                    }
                    if (luminance(c) < luminance(darkerSide) && contrast(c, darkerSide) >= kDrawn) {
                        g.darker = true;
                        if (!darkInk || luminance(c) < luminance(*darkInk))
                            darkInk = c;
                    }
                }
            }
            if (g.lighter || g.darker)
                groups.push_back(g);
        }
    }
    Reading reading;
    reading.ratio = groups.empty() ? 0 : 21;
    reading.inkFound = !groups.empty();
    for (const Group& g : groups) {
        for (const auto& [present, ink] : {std::pair {g.lighter, lightInk}, std::pair {g.darker, darkInk}}) {
            if (!present)
                continue;
            const double left = contrast(*ink, g.sides[0]);
            const double right = contrast(*ink, g.sides[1]);
            if (const double best = std::max(left, right); best < reading.ratio) {
                reading.ratio = best;
                reading.ink = *ink;
                reading.background = left >= right ? g.sides[0] : g.sides[1];
            }
        }
    }
    return reading;
}

} // namespace e2e
