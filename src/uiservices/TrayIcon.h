#pragma once

#include <QIcon>
#include <QRect>
#include <QString>

#include <functional>

class QMenu;
class QWidget;

// The program's one icon in the notification area. It belongs to the hidden main window, which
// gets every mouse event on the icon as the mouse message number the owner decodes:
// 515 double click, 517 right button up, anything else (512 hover, 514 left button up) counts
// as hover.
namespace TrayIcon {

inline constexpr int kIconId = 999;
inline constexpr int kMaxTipLength = 128;

inline constexpr int WM_MOUSEMOVE = 512;
inline constexpr int WM_LBUTTONUP = 514;
inline constexpr int WM_LBUTTONDBLCLK = 515;
inline constexpr int WM_RBUTTONUP = 517;
inline constexpr int WM_MBUTTONUP = 520;

using MouseHandler = std::function<void(int message)>;

// The sizes of the program's picture in the resources (:/icons/orvalen-<size>.png), each drawn
// for its size; the same pictures are installed into the desktop's icon theme.
inline constexpr int kIconSizes[] = {16, 20, 22, 24, 32, 48, 64};

// Adds the icon for `form` with the tip (the form's caption when the tip is empty). Adding it
// again while it is shown changes nothing. From then on the icon is wanted: with no tray host
// it says so once on stderr, and it shows as soon as a host starts, and again after a host
// restarts, until it is removed.
void AddTrayIcon(QWidget* form, const QString& tipText);
void RemoveTrayIcon(QWidget* form);

// The program's own picture, used where the owning window has no icon of its own.
QIcon ProgramIcon();

// Whether the icon is in a tray now.
bool IsShown();
QString ToolTip();
// Where the icon is on the screen, in pixels; empty when unknown (no icon, or a tray host that
// does not tell).
QRect IconGeometry();

void SetMouseHandler(MouseHandler handler);

// The menu a tray host shows itself: a status-notifier host asks for it over the session bus
// and never reports a right click. An embedding host reports the right click as 517 as well;
// the owner opens the menu there unless it is shown already.
void SetContextMenu(QMenu* menu);

// Hover: true when the pointer comes onto the icon, false when it leaves (or the icon goes).
// Nothing runs while the pointer is elsewhere.
using HoverHandler = std::function<void(bool inside)>;
bool IsHovered();
void SetHoverHandler(HoverHandler handler);

// The tip as the shell record holds it: the text (or the caption) cut to 128 characters.
QString TipFor(const QString& tipText, const QString& caption);

} // namespace TrayIcon
