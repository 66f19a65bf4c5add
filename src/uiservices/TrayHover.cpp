#include "TrayHover.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

// The name Qt gives the window that it embeds into an XEmbed tray host for a tray icon.
constexpr QLatin1StringView kIconWindowName("QSystemTrayIconSys");

} // namespace

TrayHover::TrayHover(QSystemTrayIcon* icon, QObject* parent)
    : QObject(parent)
    , m_icon(icon)
{
    m_leaveCheck.setInterval(kLeaveCheckMs);
    connect(&m_leaveCheck, &QTimer::timeout, this, &TrayHover::checkStillInside);
    // The icon's window is Qt's own and is made again whenever a tray host replaces another,
    // so the events are looked at on their way through the application.
    QCoreApplication::instance()->installEventFilter(this);
}

TrayHover::~TrayHover()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool TrayHover::isIconWindow(QObject* watched) const
{
    if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow())
        return false;
    return watched->objectName() == kIconWindowName;
}

bool TrayHover::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        if (isIconWindow(watched))
            pointerAt(static_cast<QEnterEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::MouseMove:
        if (isIconWindow(watched))
            pointerAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::Leave:
        if (isIconWindow(watched))
            end();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TrayHover::pointerAt(const QPoint& globalPos)
{
    if (!m_icon || !m_icon->isVisible())
        return;
    if (!m_inside) {
        m_inside = true;
        m_leaveCheck.start();
        Q_EMIT entered();
    }
    if (globalPos != m_lastPos) {
        m_lastPos = globalPos;
        Q_EMIT moved();
    }
}

void TrayHover::checkStillInside()
{
    const QRect area = m_icon && m_icon->isVisible() ? m_icon->geometry() : QRect();
    if (!area.isValid() || !area.contains(QCursor::pos()))
        end();
}

void TrayHover::end()
{
    m_leaveCheck.stop();
    m_lastPos = QPoint(-1, -1);
    if (!m_inside)
        return;
    m_inside = false;
    Q_EMIT left();
}
