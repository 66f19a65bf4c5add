#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

#include "platform/ui/Units.h"

class QFont;
class QPainter;
class QWidget;

// Helpers shared by the two grids: captions cut to their cell, colour texts, and the bevels of
// their drawn cells.
namespace controls::gridtext {

// One text a list or grid shows on a row, as drawn: the room it is drawn in (the control's own
// pixels), the text as painted, whether its row is the current one and the side it keeps to
// (0 left, 1 right, 2 centre). Read by the window report, which the tests that judge the
// display ask for.
struct ShownText {
    QRect room;
    QString drawn;
    bool current = false;
    int alignment = 0;
};
using ShownTexts = QList<ShownText>;

// The longest start of `text` whose width in `font` is at most `roomTwips`: characters are
// dropped from the end until it fits; no ellipsis. Nothing fits in no room.
QString FitToRoom(const QString& text, const QFont& font, int roomTwips);

// What a row shows of `text` in `roomTwips`: the whole text when it fits, else the longest start
// that fits with an ellipsis after it, so that a reader sees the text goes on. The caption a
// control reports stays the plain cut start (FitToRoom); only the drawing marks the cut. Blanks
// at the text's end count for nothing: a text whose letters fit shows them without an ellipsis.
QString ElideToRoom(const QString& text, const QFont& font, int roomTwips);

// The room a caption has in a cell `widthTwips` wide: a margin of 60 twips when the cell is
// wider than that, the whole width otherwise.
int CaptionRoom(int widthTwips);

// A colour written as number text: decimal, or hexadecimal after "&H" (an optional trailing
// "&" as in "&H00FFFFFF&"). Empty for text that is not a number.
std::optional<platform::ui::OleColor> ParseColorText(const QString& text);

// A one-pixel sunken bevel inside `rect` (pixels): the look of a bordered label.
void PaintSunkenBorder(QPainter& p, const QRect& rect);
// A flat one-pixel border in the text colour of a flat bordered label.
void PaintFlatBorder(QPainter& p, const QRect& rect, platform::ui::OleColor color);

// A grid's height snapped to `base` + `pitch` × k twips, not below `minimum`. Snapping one
// slot down can fall under the minimum, which would raise the height and snap it down again
// for ever; such heights go to the smallest one that holds.
int StableHeight(double height, int minimum, int base, int pitch);
// Resizes `grid` to its stable height when it is not there yet; returns the height in twips.
int SnapToStableHeight(QWidget* grid, int minimum, int base, int pitch);

} // namespace controls::gridtext
