#include "TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "platform/tray/TrayHostWatch.h"

namespace TrayIcon {

namespace {

// How often the cursor is checked over the icon: a tray host tells nothing of the mouse
// moving over an icon, and hover is what shows the song notice.
constexpr int kHoverPollMs = 200;

struct State {
    QPointer<QSystemTrayIcon> icon;
    QPointer<QTimer> hoverTimer;
    QPointer<platform::TrayHostWatch> hostWatch;
    MouseHandler handler;
    QPoint lastHoverPos{-1, -1};
    // Added and not removed: the icon shows whenever a tray host is there.
    bool wanted = false;
    bool reportedNoTray = false;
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
}

void showIcon()
{
    State& s = state();
    s.icon->show();
    s.hoverTimer->start();
}

void hideIcon()
{
    State& s = state();
    if (s.hoverTimer)
        s.hoverTimer->stop();
    if (s.icon)
        s.icon->hide();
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

void pollHover()
{
    State& s = state();
    if (!s.icon || !s.icon->isVisible())
        return;
    const QRect area = s.icon->geometry();
    const QPoint pos = QCursor::pos();
    if (area.isValid() && area.contains(pos)) {
        if (pos != s.lastHoverPos) {
            s.lastHoverPos = pos;
            deliver(WM_MOUSEMOVE);
        }
    } else {
        s.lastHoverPos = QPoint(-1, -1);
    }
}

} // namespace

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : kIconSizes)
        icon.addFile(QStringLiteral(":/icons/orvalen-%1.png").arg(size), QSize(size, size));
    return icon;
}

QString TipFor(const QString& tipText, const QString& caption)
{
    return (tipText.isEmpty() ? caption : tipText).left(kMaxTipLength);
}

void AddTrayIcon(QWidget* form, const QString& tipText)
{
    State& s = state();
    s.wanted = true;
    watchHosts();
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
        s.hoverTimer = new QTimer(s.icon);
        s.hoverTimer->setInterval(kHoverPollMs);
        QObject::connect(s.hoverTimer, &QTimer::timeout, s.hoverTimer, &pollHover);
    }
    QIcon image = form ? form->windowIcon() : QIcon();
    if (image.isNull() || image.availableSizes().isEmpty())
        image = QApplication::windowIcon();
    if (image.isNull() || image.availableSizes().isEmpty())
        image = ProgramIcon();
    s.icon->setIcon(image);
    s.icon->setToolTip(TipFor(tipText, form ? form->windowTitle() : QString()));
    if (!hostAvailable()) {
        reportNoTray();
        return;
    }
    showIcon();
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

} // namespace TrayIcon
