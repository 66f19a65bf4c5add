/*
 * Shows the program's tray icon and turns what happens on it into Windows-style mouse message
 * numbers for one registered handler, with pointer entry and exit going to a second. The icon, the
 * hover watcher and both handlers sit in one shared state, so handlers may be set before or after
 * the icon is made. Removing the icon only hides it, and the next add shows the same object again.
 */
#include "TrayIcon.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstdio>

#include "TrayHover.h"

namespace TrayIcon {

namespace {

struct State {
    // The icon is a child of the form passed to AddTrayIcon and dies with it; the guarded pointer
    // then turns null and the next add makes a new one.
    QPointer<QSystemTrayIcon> icon;
    QPointer<TrayHover> hover;
    MouseHandler handler;
    HoverHandler hoverHandler;
    bool reportedNoTray = false;
};

State& state()
{
    static State s;
    return s;
}

void deliver(int message)
{
    // With no handler set, the message is dropped.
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
    // The note's head covers x 9 to 16 and y 19 to 25; the stem, x 15 to 16 and y 7 to 21, runs
    // into it, and the flag starts at the stem's top.
    p.drawEllipse(9, 19, 8, 7);
    p.drawRect(15, 7, 2, 15);
    p.drawRect(15, 7, 8, 3);
    return QIcon(pm);
}

void hoverChanged(bool inside)
{
    if (state().hoverHandler)
        state().hoverHandler(inside);
}

} // namespace

QString TipFor(const QString& tipText, const QString& caption)
{
    return (tipText.isEmpty() ? caption : tipText).left(kMaxTipLength);
}

void AddTrayIcon(QWidget* form, const QString& tipText)
{
    State& s = state();
    // An icon already showing keeps its image and tool tip; new tip text takes effect only after
    // RemoveTrayIcon.
    if (s.icon && s.icon->isVisible())
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Reported once per run, though each call looks for a tray again.
        if (!s.reportedNoTray) {
            s.reportedNoTray = true;
            std::fprintf(stderr, "orvalen: no system tray is available; running without a tray icon\n");
        }
        return;
    }
    // Connections are made only along with a new icon; repeating them on a reused one would
    // deliver each click twice.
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
    QIcon image = form ? form->windowIcon() : QIcon();
    // An icon made from a missing image file is not null but has no sizes, so both are tested
    // before falling back to the application's icon and then the drawn one.
    if (image.isNull() || image.availableSizes().isEmpty())
        image = QApplication::windowIcon();
    if (image.isNull() || image.availableSizes().isEmpty())
        image = fallbackIcon();
    s.icon->setIcon(image);
    s.icon->setToolTip(TipFor(tipText, form ? form->windowTitle() : QString()));
    s.icon->show();
}

void RemoveTrayIcon(QWidget*)
{
    State& s = state();
    if (s.icon)
        s.icon->hide();
    if (s.hover)
        s.hover->end();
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
    // A hidden icon gives a null rectangle, not its last place.
    return IsShown() ? state().icon->geometry() : QRect();
}

void SetMouseHandler(MouseHandler handler)
{
    state().handler = std::move(handler);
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
