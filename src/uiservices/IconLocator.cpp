#include "IconLocator.h"

#include <QGuiApplication>
#include <QScreen>

#include "TrayIcon.h"

namespace IconLocator {

namespace {

GeometrySource& source()
{
    static GeometrySource s;
    return s;
}

QRect iconGeometry()
{
    return source() ? source()() : TrayIcon::IconGeometry();
}

// Left beyond right and top beyond bottom: no point is inside.
constexpr Rect kNoPlace {1, 1, 0, 0};

} // namespace

Rect IconRectFor(const QRect& geometry)
{
    if (!geometry.isValid())
        return kNoPlace;
    return {geometry.left(), geometry.top(), geometry.right(), geometry.bottom()};
}

Rect AreaRectFor(const QRect& iconGeometry, const QRect& workArea)
{
    // Without an icon place, the corner where a desktop's tray usually is.
    const QPoint icon = iconGeometry.isValid() ? iconGeometry.center() : workArea.bottomRight();
    const bool right = qAbs(icon.x() - workArea.right()) <= qAbs(icon.x() - workArea.left());
    const bool bottom = qAbs(icon.y() - workArea.bottom()) <= qAbs(icon.y() - workArea.top());
    // The outer edge: one past the work area's last pixel on the right and at the bottom.
    const int x = right ? workArea.x() + workArea.width() : workArea.x();
    const int y = bottom ? workArea.y() + workArea.height() : workArea.y();
    return {x, y, x, y};
}

void GetTrayNotifyRect()
{
    if (!qGuiApp)
        return;
    const QRect icon = iconGeometry();
    QScreen* screen = icon.isValid() ? QGuiApplication::screenAt(icon.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    TrayAreaRect = AreaRectFor(icon, screen->availableGeometry());
}

void IsCursorOnTrayIcon()
{
    TrayIconRect = IconRectFor(iconGeometry());
    GetTrayNotifyRect();
}

bool IconPlaceKnown()
{
    return iconGeometry().isValid();
}

void SetIconGeometrySource(GeometrySource s)
{
    source() = std::move(s);
}

} // namespace IconLocator
