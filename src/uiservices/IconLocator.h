#pragma once

#include <QPoint>
#include <QRect>

#include <functional>

// Where the program's tray icon and the notification area are on the screen, in pixels. The
// tray hover watch tests the pointer against the icon; the notices beside the tray place
// themselves by the area.
namespace IconLocator {

// Four bounds in screen pixels. A point is inside when left <= x <= right and top <= y <= bottom:
// every bound counts.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool Contains(const QPoint& p) const { return left <= p.x() && p.x() <= right && top <= p.y() && p.y() <= bottom; }
    bool operator==(const Rect&) const = default;
};

// The notification area: the corner of the work area (the screen without its panels) nearest
// to the icon, as a rectangle of no size at the work area's outer edges there (the bottom-right
// corner of the primary screen while the icon's place is unknown). A notice beside it stays
// inside the work area: above it when it lies at the bottom, below it when at the top.
inline Rect TrayAreaRect;
// The icon: its first to its last pixel, so the edges count. While the tray host does not tell
// where the icon is (no icon, or a host that shows it elsewhere), a rectangle that holds no
// point, so a hover ends.
inline Rect TrayIconRect;

// Refreshes TrayAreaRect; with no screen at all it keeps its previous value.
void GetTrayNotifyRect();
// Refreshes TrayIconRect and TrayAreaRect. The pointer test is the caller's.
void IsCursorOnTrayIcon();

// Whether the tray host tells where the icon is now.
bool IconPlaceKnown();

// Where the icon's place comes from: the tray icon's geometry unless a test says otherwise.
using GeometrySource = std::function<QRect()>;
void SetIconGeometrySource(GeometrySource source);

// The rectangles of one icon geometry and one work area (for the two refreshes and their tests).
Rect IconRectFor(const QRect& geometry);
Rect AreaRectFor(const QRect& iconGeometry, const QRect& workArea);

} // namespace IconLocator
