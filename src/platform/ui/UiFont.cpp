/*
 * Builds a new QFont on each call from the header's constants, listing the preferred family first.
 */
#include "UiFont.h"

#include <QStringList>

namespace platform::ui {

QFont UiFont()
{
    QFont font(QString::fromLatin1(kUiFontFamily));
    font.setFamilies({QString::fromLatin1(kUiFontFamily), QString::fromLatin1(kUiFallbackFamily)});
    font.setPointSizeF(kUiFontPoints);
    return font;
}

} // namespace platform::ui
