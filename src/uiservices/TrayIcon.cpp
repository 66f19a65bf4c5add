#include "TrayIcon.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <iterator>
#include <utility>

#include "SizedFileIcon.h"
#include "TrayHover.h"
#include "platform/session/DesktopSession.h"
#include "platform/tray/TrayHostWatch.h"

namespace TrayIcon {

namespace {

constexpr char kWaylandTrayNotice[]
    = "orvalen: in a Wayland session the icon needs a StatusNotifierItem host (KDE Plasma; GNOME with the "
      "AppIndicator extension) or an XEmbed tray";

struct State {
    QPointer<QSystemTrayIcon> icon;
    QPointer<TrayHover> hover;
    QPointer<platform::TrayHostWatch> hostWatch;
    QPointer<QMenu> contextMenu;
    MouseHandler handler;
    HoverHandler hoverHandler;
    // Added and not removed: the icon shows whenever a tray host is there.
    bool wanted = false;
    bool reportedNoTray = false;
    bool reportedWaylandTray = false;
};

State& state()
{
    static State s;
    return s;
}

void deliver(int message)
{
    if (state().handler)
        state().handler(message);
}

void reportNoTray()
{
    State& s = state();
    if (s.reportedNoTray)
        return;
    s.reportedNoTray = true;
    std::fprintf(stderr, "orvalen: no system tray is available; the icon will show when one starts\n");
    // A Wayland desktop has no tray of its own for X11 programs: it takes a host of one of the
    // two kinds Qt's icon docks in.
    if (platform::session::isWaylandSession() && !std::exchange(s.reportedWaylandTray, true))
        std::fprintf(stderr, "%s\n", kWaylandTrayNotice);
}

void showIcon()
{
    State& s = state();
    s.icon->show();
}

void hideIcon()
{
    State& s = state();
    if (s.icon)
        s.icon->hide();
    if (s.hover)
        s.hover->end();
}

void hostArrived()
{
    State& s = state();
    s.reportedNoTray = false;
    if (!s.wanted || !s.icon)
        return;
    // A host that took the place of another knows nothing of our icon: dock it afresh.
    if (s.icon->isVisible())
        hideIcon();
    showIcon();
}

void hostGone()
{
    State& s = state();
    if (!s.wanted)
        return;
    hideIcon();
    reportNoTray();
}

// Watches for XEmbed tray hosts for the rest of the run, from the first time the icon is wanted.
void watchHosts()
{
    State& s = state();
    if (s.hostWatch)
        return;
    s.hostWatch = new platform::TrayHostWatch(qApp);
    QObject::connect(s.hostWatch, &platform::TrayHostWatch::hostArrived, s.hostWatch, &hostArrived);
    QObject::connect(s.hostWatch, &platform::TrayHostWatch::hostGone, s.hostWatch, &hostGone);
}

bool hostAvailable()
{
    State& s = state();
    return (s.hostWatch && s.hostWatch->hostPresent()) || QSystemTrayIcon::isSystemTrayAvailable();
}

void hoverChanged(bool inside)
{
    if (state().hoverHandler)
        state().hoverHandler(inside);
}

} // namespace

QIcon ProgramIcon()
{
    // Only the size the tray asks for is decoded, not all seven.
    return QIcon(new SizedFileIcon(
        QStringLiteral(":/icons/orvalen-%1.png"), QList<int>(std::begin(kIconSizes), std::end(kIconSizes))));
}

QString TipFor(const QString& tipText, const QString& caption)
{
    return (tipText.isEmpty() ? caption : tipText).left(kMaxTipLength);
}

void AddTrayIcon(QWidget* form, const QString& tipText)
{
    State& s = state();
    s.wanted = true;
    if (s.icon && s.icon->isVisible())
        return;
    if (!s.icon) {
        s.icon = new QSystemTrayIcon(form);
        QObject::connect(s.icon, &QSystemTrayIcon::activated, s.icon, [](QSystemTrayIcon::ActivationReason why) {
            switch (why) {
            case QSystemTrayIcon::DoubleClick:
                deliver(WM_LBUTTONDBLCLK);
                break;
            case QSystemTrayIcon::Context:
                deliver(WM_RBUTTONUP);
                break;
            case QSystemTrayIcon::Trigger:
                // A host that does not place the icon on our screen (a status-notifier host)
                // sends one activation for what the user meant as opening the player.
                deliver(state().icon && state().icon->geometry().isValid() ? WM_LBUTTONUP : WM_LBUTTONDBLCLK);
                break;
            case QSystemTrayIcon::MiddleClick:
                deliver(WM_MBUTTONUP);
                break;
            default:
                break;
            }
        });
        // A pointer moving over the icon is a mouse message of its own (512), as the shell
        // sends one for every move.
        s.hover = new TrayHover(s.icon, s.icon);
        QObject::connect(s.hover, &TrayHover::moved, s.hover, [] { deliver(WM_MOUSEMOVE); });
        QObject::connect(s.hover, &TrayHover::entered, s.hover, [] { hoverChanged(true); });
        QObject::connect(s.hover, &TrayHover::left, s.hover, [] { hoverChanged(false); });
    }
    if (s.contextMenu)
        s.icon->setContextMenu(s.contextMenu);
    QIcon image = form ? form->windowIcon() : QIcon();
    if (image.isNull() || image.availableSizes().isEmpty())
        image = QApplication::windowIcon();
    if (image.isNull() || image.availableSizes().isEmpty())
        image = ProgramIcon();
    s.icon->setIcon(image);
    s.icon->setToolTip(TipFor(tipText, form ? form->windowTitle() : QString()));
    if (!hostAvailable()) {
        watchHosts();
        if (!hostAvailable()) {
            reportNoTray();
            return;
        }
    }
    showIcon();
    // With a host there now, the watch for later hosts (its own connection to the X server)
    // starts once the icon is in the tray; a host that went in between is noticed then.
    if (!s.hostWatch) {
        QTimer::singleShot(0, qApp, [] {
            State& st = state();
            if (st.hostWatch)
                return;
            watchHosts();
            if (st.hostWatch->isWatching() && !st.hostWatch->hostPresent() && !QSystemTrayIcon::isSystemTrayAvailable())
                hostGone();
        });
    }
}

void RemoveTrayIcon(QWidget*)
{
    state().wanted = false;
    hideIcon();
}

bool IsShown()
{
    return state().icon && state().icon->isVisible();
}

QString ToolTip()
{
    return state().icon ? state().icon->toolTip() : QString();
}

QRect IconGeometry()
{
    return IsShown() ? state().icon->geometry() : QRect();
}

void SetMouseHandler(MouseHandler handler)
{
    state().handler = std::move(handler);
}

void SetContextMenu(QMenu* menu)
{
    State& s = state();
    s.contextMenu = menu;
    if (s.icon)
        s.icon->setContextMenu(menu);
}

bool IsHovered()
{
    return state().hover && state().hover->isInside();
}

void SetHoverHandler(HoverHandler handler)
{
    state().hoverHandler = std::move(handler);
}

} // namespace TrayIcon
