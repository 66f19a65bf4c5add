#include "MouseHook.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QInputEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <array>
#include <cstdlib>
#include <vector>

#include "platform/ui/KeyCodes.h"

namespace MouseHook {

namespace {

constexpr int kFirstType = -1;
constexpr int kLastType = 14;

bool isSupported(int eType)
{
    switch (eType) {
    case WH_MSGFILTER:
    case WH_KEYBOARD:
    case WH_GETMESSAGE:
    case WH_CALLWNDPROC:
    case WH_MOUSE:
    case WH_SHELL:
    case WH_FOREGROUNDIDLE:
    case WH_CALLWNDPROCRET:
        return true;
    default:
        return false;
    }
}

struct HookClient {
    IWindowsHook* ObjectPtr = nullptr;
    int HookType = 0;
};

// Freed entries keep their place as {null, kFreedType} and are reused by the next registration.
constexpr int kFreedType = -2;

long DispatchHook(int eType, int nCode, int wParam, const HookNotification& lParam);

// One hook: an application-wide event filter that turns the events of its type into
// notifications for the clients.
class HookFilter : public QObject {
public:
    explicit HookFilter(int type)
        : m_type(type)
    {
    }

    bool dispatching() const { return m_dispatching; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int mouseMessage(const QEvent* event) const;
    bool seenAlready(QObject* receiver, const QEvent* event);
    bool dispatch(int wParam, QObject* receiver, QEvent* event, int wheelDelta);

    int m_type;
    bool m_dispatching = false;
    // An input event that a widget ignores travels on to its parents and passes the
    // application's filters again at every step; the hook reports it once.
    QEvent::Type m_lastType = QEvent::None;
    quint64 m_lastTimestamp = 0;
    QPointF m_lastGlobalPos;
    QPointer<QWidget> m_lastReceiver;
    // High-resolution wheels and touchpads send parts of a notch; they are collected until they
    // make whole notches, so that half a notch upwards never reads as a notch downwards. A turn
    // the other way drops them.
    int m_pendingWheelDelta = 0;
};

std::array<HookFilter*, kLastType - kFirstType + 1> HookHandles {};
std::vector<HookClient> HookClients;

HookFilter*& handleOf(int eType)
{
    return HookHandles[std::size_t(eType - kFirstType)];
}

QString executableName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QStringLiteral("orvalen");
}

bool fail(HookError* error, qint32 number, const QString& source, const QString& description)
{
    if (error)
        *error = HookError {number, source, description};
    return false;
}

bool checkRange(int eType, HookError* error)
{
    if (eType >= kFirstType && eType <= kLastType)
        return true;
    return fail(error, kSubscriptOutOfRange, executableName(), QStringLiteral("Subscript out of range"));
}

int HookFilter::mouseMessage(const QEvent* event) const
{
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    int offset = 0; // down
    if (event->type() == QEvent::MouseButtonRelease)
        offset = 1;
    else if (event->type() == QEvent::MouseButtonDblClick)
        offset = 2;
    switch (mouse->button()) {
    case Qt::LeftButton:
        return WM_LBUTTONDOWN + offset;
    case Qt::RightButton:
        return WM_RBUTTONDOWN + offset;
    case Qt::MiddleButton:
        return WM_MBUTTONDOWN + offset;
    default:
        return 0;
    }
}

bool HookFilter::seenAlready(QObject* receiver, const QEvent* event)
{
    const auto* input = static_cast<const QInputEvent*>(event);
    QPointF globalPos;
    if (event->type() == QEvent::Wheel)
        globalPos = static_cast<const QWheelEvent*>(event)->globalPosition();
    else if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        globalPos = static_cast<const QMouseEvent*>(event)->globalPosition();
    auto* widget = static_cast<QWidget*>(receiver);
    const bool same = event->type() == m_lastType && input->timestamp() == m_lastTimestamp
        && globalPos == m_lastGlobalPos && m_lastReceiver && m_lastReceiver != widget
        && widget->isAncestorOf(m_lastReceiver);
    m_lastType = event->type();
    m_lastTimestamp = input->timestamp();
    m_lastGlobalPos = globalPos;
    m_lastReceiver = widget;
    return same;
}

bool HookFilter::dispatch(int wParam, QObject* receiver, QEvent* event, int wheelDelta)
{
    m_dispatching = true;
    const long consumed = DispatchHook(m_type, HC_ACTION, wParam, HookNotification {receiver, event, wheelDelta});
    m_dispatching = false;
    return consumed == 1;
}

bool HookFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Events reach a window first and then its widget; the hook reports them at the widget.
    if (!watched->isWidgetType())
        return false;
    const QEvent::Type type = event->type();
    if (m_type == WH_MOUSE) {
        if (type == QEvent::Wheel) {
            if (seenAlready(watched, event))
                return false;
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (delta == 0)
                return false; // sideways scrolling is another message
            // A turn the other way starts afresh: what was kept of the old direction would
            // otherwise swallow the new notch.
            if ((delta > 0) != (m_pendingWheelDelta > 0))
                m_pendingWheelDelta = 0;
            m_pendingWheelDelta += delta;
            // Whole notches only: the part of a notch left over waits for the next turn the same
            // way, so a half notch and then a whole one move one row, not a rounded two.
            const int notches = m_pendingWheelDelta / WHEEL_DELTA * WHEEL_DELTA;
            if (notches == 0)
                return false;
            m_pendingWheelDelta -= notches;
            return dispatch(WM_MOUSEWHEEL, watched, event, notches);
        }
        int message = 0;
        if (type == QEvent::MouseMove)
            message = WM_MOUSEMOVE;
        else if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
            || type == QEvent::MouseButtonDblClick)
            message = mouseMessage(event);
        if (message == 0 || seenAlready(watched, event))
            return false;
        return dispatch(message, watched, event, 0);
    }
    if (m_type == WH_KEYBOARD && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
        if (seenAlready(watched, event))
            return false;
        return dispatch(platform::ui::VirtualKeyCode(*static_cast<QKeyEvent*>(event)), watched, event, 0);
    }
    return false;
}

long DispatchHook(int eType, int nCode, int wParam, const HookNotification& lParam)
{
    // Clients may attach or detach from inside their HookProc: the list is read again at every
    // step, and entries added during the walk are not visited.
    const std::size_t count = HookClients.size();
    for (std::size_t i = 0; i < count; ++i) {
        const HookClient client = HookClients[i];
        if (!client.ObjectPtr || client.HookType != eType)
            continue;
        bool consume = false;
        client.ObjectPtr->HookProc(nCode, wParam, lParam, consume);
        if (consume)
            return 1;
    }
    return 0;
}

} // namespace

bool AttachHook(IWindowsHook* client, int eType, HookError* error)
{
    if (!checkRange(eType, error))
        return false;
    HookFilter*& handle = handleOf(eType);
    if (!handle) {
        if (!isSupported(eType))
            return fail(error, kHookError, executableName() + QStringLiteral(".mHook"),
                QStringLiteral("Unsupported Hook Type."));
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return fail(error, kHookError, executableName() + QStringLiteral(".mHook"),
                QStringLiteral("There is no running application to hook.\r\n"));
        handle = new HookFilter(eType);
        app->installEventFilter(handle);
    }
    if (!client)
        return false;

    HookClient* freeEntry = nullptr;
    for (HookClient& entry : HookClients) {
        if (entry.HookType == eType && entry.ObjectPtr == client)
            return true;
        if (!entry.ObjectPtr && !freeEntry)
            freeEntry = &entry;
    }
    if (freeEntry)
        *freeEntry = HookClient {client, eType};
    else
        HookClients.push_back(HookClient {client, eType});
    return true;
}

bool DetachHook(IWindowsHook* client, int eType, HookError* error)
{
    if (!checkRange(eType, error))
        return false;
    int remaining = 0;
    for (HookClient& entry : HookClients) {
        if (entry.HookType != eType)
            continue;
        if (entry.ObjectPtr == client)
            entry = HookClient {nullptr, kFreedType};
        else if (entry.ObjectPtr)
            ++remaining;
    }
    HookFilter*& handle = handleOf(eType);
    if (remaining == 0 && handle) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(handle);
        // A client may detach from inside its own notification: the filter is still running then.
        if (handle->dispatching())
            handle->deleteLater();
        else
            delete handle;
        handle = nullptr;
    }
    return true;
}

bool HookInstalled(int eType)
{
    return eType >= kFirstType && eType <= kLastType && handleOf(eType) != nullptr;
}

int ClientCount()
{
    return int(HookClients.size());
}

} // namespace MouseHook
