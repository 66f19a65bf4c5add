#include "CommonGeometry.h"

#include <algorithm>

namespace CommonRoutines {

using platform::ui::OleColor;

OleColor AdjustColor(OleColor color, int amount)
{
    if (color & platform::ui::kSystemColorFlag)
        color = platform::ui::FromQColor(platform::ui::ToQColor(color));
    // Split as the number it is: bits above the blue byte count into blue and are clamped away.
    const qint64 blue = qint64(color) / 65536;
    const qint64 green = (qint64(color) - blue * 65536) / 256;
    const qint64 red = qint64(color) - blue * 65536 - green * 256;
    const auto shade = [amount](qint64 channel) { return int(std::clamp<qint64>(channel + amount, 0, 255)); };
    return platform::ui::Rgb(shade(red), shade(green), shade(blue));
}

} // namespace CommonRoutines
