#include "Translucent.h"

#include <QBitmap>
#include <QImage>
#include <QWidget>

#include <cmath>

#include "platform/windowhints/WindowOpacity.h"
#include "services/CommonRoutines.h"

namespace Translucent {

namespace {

constexpr char kLayeredProperty[] = "orvalenLayered";
constexpr double kOpaque = 255.0;

bool acceptsLayering(const QWidget* window)
{
    return CommonRoutines::LayeredWindowsSupported && window && window->isWindow();
}

// Shapes the window so that pixels of `key` are left out. The window's picture is taken as it
// is now: later changes of its content keep the shape they had.
void applyColorKey(QWidget* window, platform::ui::OleColor key)
{
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage mask = picture.createMaskFromColor(platform::ui::ToQColor(key).rgb(), Qt::MaskOutColor);
    // Bits set (black) are shown, clear bits (white) left out.
    mask.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    window->setMask(QBitmap::fromImage(mask));
}

} // namespace

QWidget* GetTopLevelParent(QWidget* widget)
{
    if (!widget)
        return nullptr;
    QWidget* current = widget;
    while (current->parentWidget() && current->parentWidget()->isVisible())
        current = current->parentWidget();
    return current;
}

bool SetLayeredStyle(QWidget* window, bool layered)
{
    if (!acceptsLayering(window))
        return false;
    window->setProperty(kLayeredProperty, layered);
    if (!layered) {
        // Without the style the window shows neither an alpha nor a colour key.
        window->setWindowOpacity(1.0);
        platform::windowhints::setOpacity(window->windowHandle(), 1.0);
        window->clearMask();
    }
    return true;
}

bool IsLayered(const QWidget* window)
{
    return window && window->property(kLayeredProperty).toBool();
}

bool SetLayeredWindowAttributes(QWidget* window, platform::ui::OleColor colorKey, quint8 alpha, int flags)
{
    if (!acceptsLayering(window) || !IsLayered(window))
        return false;
    if (flags & LWA_COLORKEY)
        applyColorKey(window, colorKey);
    else
        window->clearMask();
    const double level = (flags & LWA_ALPHA) ? alpha / kOpaque : 1.0;
    window->setWindowOpacity(level);
    platform::windowhints::setOpacity(window->windowHandle(), level);
    return true;
}

int LayeredAlpha(const QWidget* window)
{
    if (!window)
        return int(kOpaque);
    return int(std::nearbyint(window->windowOpacity() * kOpaque));
}

bool MakeWindowTranslucent(QWidget* window, quint8 alpha)
{
    if (!CommonRoutines::LayeredWindowsSupported)
        return false;
    QWidget* target = GetTopLevelParent(window);
    SetLayeredStyle(target, true);
    return SetLayeredWindowAttributes(target, 0, alpha, LWA_ALPHA);
}

bool RemoveTranslucency(QWidget* window)
{
    if (!CommonRoutines::LayeredWindowsSupported)
        return false;
    QWidget* target = GetTopLevelParent(window);
    // Opaque first, so the window does not flash while its style changes.
    SetLayeredWindowAttributes(target, 0, 255, LWA_ALPHA);
    return SetLayeredStyle(target, false);
}

} // namespace Translucent
