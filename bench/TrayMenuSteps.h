#pragma once

#include <QRect>
#include <QStringList>

#include "CdPlayerSteps.h"
#include "X11Session.h"

// What the benchmarks that time a window opened from the tray menu share.
namespace bench {

// Opens the tray menu with a right click on the docked icon at `icon` and walks it with `keys`
// (xdotool key names), leaving the last entry chosen for a press the caller times; null when
// that went, else what failed.
inline const char* walkTrayMenu(const e2e::X11Session& session, const QRect& icon, const QStringList& keys)
{
    e2e::runTool(session, QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
            QStringLiteral("click"), QStringLiteral("3")});
    if (!session.waitForReport([](const QString& r) { return e2e::windowShown(r, QStringLiteral("MenuTray")); }, 10000))
        return "the tray menu did not open";
    e2e::runTool(session, QStringLiteral("xdotool"),
        QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + keys);
    return nullptr;
}

} // namespace bench
