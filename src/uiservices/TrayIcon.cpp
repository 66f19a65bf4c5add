#include "TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace TrayIcon {

namespace {

// How often the cursor is checked over the icon: a tray host tells nothing of the mouse
// moving over an icon, and hover is what shows the song notice.
constexpr int kHoverPollMs = 200;

struct State {
    QPointer<QSystemTrayIcon> icon;
    QPointer<QTimer> hoverTimer;
    MouseHandler handler;
    QPoint lastHoverPos{-1, -1};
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

QIcon fallbackIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 105, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 30, 30);
    p.setBrush(Qt::white);
    p.drawEllipse(9, 19, 8, 7);
    p.drawRect(15, 7, 2, 15);
    p.drawRect(15, 7, 8, 3);
    return QIcon(pm);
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

QString TipFor(const QString& tipText, const QString& caption)
{
    return (tipText.isEmpty() ? caption : tipText).left(kMaxTipLength);
}

void AddTrayIcon(QWidget* form, const QString& tipText)
{
    State& s = state();
    if (s.icon && s.icon->isVisible())
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!s.reportedNoTray) {
            s.reportedNoTray = true;
            std::fprintf(stderr, "orvalen: no system tray is available; running without a tray icon\n");
        }
        return;
    }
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
        image = fallbackIcon();
    s.icon->setIcon(image);
    s.icon->setToolTip(TipFor(tipText, form ? form->windowTitle() : QString()));
    s.icon->show();
    s.hoverTimer->start();
}

void RemoveTrayIcon(QWidget*)
{
    State& s = state();
    if (s.hoverTimer)
        s.hoverTimer->stop();
    if (s.icon)
        s.icon->hide();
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
