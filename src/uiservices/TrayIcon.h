#pragma once

#include <QRect>
#include <QString>

#include <functional>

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

// Adds the icon for `form` with the tip (the form's caption when the tip is empty). Adding it
// again while it is shown changes nothing. With no tray host the program runs without an
// icon and says so once on stderr.
void AddTrayIcon(QWidget* form, const QString& tipText);
void RemoveTrayIcon(QWidget* form);

bool IsShown();
QString ToolTip();
// Where the icon is on the screen, in pixels; empty when unknown (no icon, or a tray host that
// does not tell).
QRect IconGeometry();

void SetMouseHandler(MouseHandler handler);

// The tip as the shell record holds it: the text (or the caption) cut to 128 characters.
QString TipFor(const QString& tipText, const QString& caption);

} // namespace TrayIcon
