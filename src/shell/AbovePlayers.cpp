/*
 * Keeps the program's other windows from being covered by a player that stays on top. An
 * application-wide event filter makes such a window topmost when it is activated and remembers it;
 * once no window of the program is active, the remembered windows lose the flag again. Nothing
 * happens until install() is called, which needs the application object to exist.
 */
#include "AbovePlayers.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

#include "uiservices/CommonGeometry.h"

namespace {

bool onTop(const QWidget* window)
{
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Menus, drop-down lists, tool tips and the notices beside the tray come and go on their own.
bool ordinaryWindow(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

AbovePlayers::AbovePlayers(Players players, QObject* parent)
    : QObject(parent)
    , m_players(std::move(players))
{
}

void AbovePlayers::install()
{
    qApp->installEventFilter(this);
}

bool AbovePlayers::isPlayer(const QWidget* window) const
{
    const QList<QWidget*> players = m_players();
    return players.contains(window);
}

bool AbovePlayers::onTopPlayerShown() const
{
    for (const QWidget* player : m_players()) {
        if (player && player->isVisible() && !player->isMinimized() && onTop(player))
            return true;
    }
    return false;
}

bool AbovePlayers::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::WindowActivate && type != QEvent::WindowDeactivate) || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow())
        return false;
    if (type == QEvent::WindowActivate) {
        // A window already on top is left out, so a flag set elsewhere is not removed later and a
        // raised window is not listed twice.
        if (ordinaryWindow(window) && !onTop(window) && !isPlayer(window) && onTopPlayerShown()) {
            CommonRoutines::SetTopMost(window, true);
            window->raise();
            m_raised.append(window);
        }
    } else if (!m_raised.isEmpty()) {
        // Which window takes the activation is known only after this one has lost it.
        QTimer::singleShot(0, this, [this] { leaveIfProgramInactive(); });
    }
    // The event is only observed, so the window still receives it.
    return false;
}

void AbovePlayers::leaveIfProgramInactive()
{
    if (QApplication::activeWindow())
        return;
    // The list is emptied before the loop, so a window added while flags change goes into a fresh
    // list, not the one being walked. Windows deleted meanwhile read as null and are skipped.
    for (const QPointer<QWidget>& window : std::exchange(m_raised, {})) {
        if (window)
            CommonRoutines::SetTopMost(window, false);
    }
}
