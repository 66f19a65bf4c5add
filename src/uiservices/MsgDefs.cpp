/*
 * Keeps the shared message box and the test responder as function statics, built on first use, and
 * paints banded colour gradients. DrawGradient takes a freshly cleared canvas from
 * PersistentImage, fills it band by band in twips, and gives it back as the widget's lasting
 * background, so nothing shows until the last band is done.
 */
#include "MsgDefs.h"

#include <algorithm>
#include <cmath>

#include <QWidget>

#include "MsgBoxEnhanced.h"
#include "PersistentImage.h"

namespace MsgDefs {

namespace {

constexpr int kBands = 85;
constexpr int kStep = 3;
// With Fast, the odd bands below this one keep their colour for the next band.
constexpr int kFastFrom = 30;
constexpr int kSlowEvery = 3;

Responder& responderSlot()
{
    static Responder responder;
    return responder;
}

} // namespace

MsgBoxEnhanced& AppMessageBox()
{
    static MsgBoxEnhanced box;
    return box;
}

void DrawGradient(QWidget* target, platform::ui::OleColor color, int direction, bool lighten, bool fast)
{
    // Returning here leaves an image set earlier in place, since neither canvas nor set has run
    // yet.
    if (!target || color == 0xFFFFFFFFu)
        return;
    QImage image = PersistentImage::canvas(target, true);
    if (direction < 1 || direction > 4)
        direction = 1;
    const QColor rgb = platform::ui::ToQColor(color);
    int red = rgb.red();
    int green = rgb.green();
    int blue = rgb.blue();

    const double width = platform::ui::PixelsToTwips(target->width());
    const double height = platform::ui::PixelsToTwips(target->height());
    const bool vertical = direction <= 2;
    const double length = vertical ? height : width;
    const double across = vertical ? width : height;
    const int size = int(std::nearbyint(length / kBands));
    const bool fromFarEdge = direction == 2 || direction == 4;

    for (int band = 1; band <= kBands; ++band) {
        red = std::max(red, 0);
        green = std::max(green, 0);
        blue = std::max(blue, 0);
        const QColor fill(std::min(red, 255), std::min(green, 255), std::min(blue, 255));
        double from = 0;
        double to = 0;
        if (fromFarEdge) {
            to = length - double(band - 1) * size;
            // The last band runs on to 0 to take up the rounding of the band size: 4460 twips give
            // bands of 52, which cover 4420, and the remaining 40 join band 85.
            from = band == kBands ? 0 : to - size;
        } else {
            from = double(band - 1) * size;
            to = from + size;
        }
        if (vertical)
            PersistentImage::fillTwips(image, 0, from, across, to, fill);
        else
            PersistentImage::fillTwips(image, from, 0, to, across, fill);

        // Darkening from a channel of 100 draws 100 in band 1 and 1 in band 34; the clamp at the
        // top of the loop then holds it at 0.
        int change = -kStep;
        if (lighten) {
            if (fast)
                change = (band % 2 == 1 && band < kFastFrom) ? 0 : kStep;
            else
                change = band % kSlowEvery == 0 ? kStep : 0;
        }
        red += change;
        green += change;
        blue += change;
    }
    PersistentImage::set(target, image);
}

void SetTestResponder(Responder responder)
{
    responderSlot() = std::move(responder);
}

const Responder& TestResponder()
{
    // Empty until a test sets one, and calling an empty std::function throws, so test it before
    // the call.
    return responderSlot();
}

} // namespace MsgDefs
