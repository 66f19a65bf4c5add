#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

class QWidget;

namespace controls {

// Where a caption centred on `control` starts, twips, unrounded: never less than `margin` from
// the top-left corner, so a caption too big for the control is cut at its far edges. The text is
// measured in whole pixels, as the old run time measured it.
QPointF CentredCaption(const QWidget* control, const QFont& font, const QString& text, double margin);

} // namespace controls
