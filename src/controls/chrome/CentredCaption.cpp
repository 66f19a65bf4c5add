/*
 * Centres text by halving the space left over in each direction.
 */
#include "CentredCaption.h"

#include <QFontMetrics>

#include <algorithm>

#include "platform/ui/Units.h"
#include "widgets/TwipsGeometry.h"

namespace controls {

QPointF CentredCaption(const QWidget* control, const QFont& font, const QString& text, double margin)
{
    const QFontMetrics fm(font);
    const double tpp = platform::ui::TwipsPerPixel();
    const double x = (WidthTwips(control) - fm.horizontalAdvance(text) * tpp) / 2;
    const double y = (HeightTwips(control) - fm.height() * tpp) / 2;
    // In a control 600 twips wide, text of 700 gives x = -50, which the margin replaces.
    return {std::max(x, margin), std::max(y, margin)};
}

} // namespace controls
