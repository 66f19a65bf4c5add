/*
 * Turns notifications of the shared mouse hook into WheelMoved signals. Enabling attaches the
 * object as a hook client, and disabling or destroying it detaches it.
 */
#include "MouseWheel.h"

#include <cmath>

#include "MouseHook.h"
#include "widgets/PropertyBag.h"

namespace {

const QString kEnabledKey = QStringLiteral("Enabled");

} // namespace

MouseWheel::MouseWheel(QObject* parent)
    : QObject(parent)
{
}

MouseWheel::~MouseWheel()
{
    // The hook manager holds a plain pointer, which must not outlive this object.
    HookMouse(false);
}

void MouseWheel::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Set before HookMouse, which attaches only when m_enabled is already true.
    m_enabled = enabled;
    HookMouse(enabled);
    Q_EMIT PropertyChanged(kEnabledKey);
}

void MouseWheel::ReadProperties(const QVariantMap& bag)
{
    // A bag without the entry reads as false and so detaches an enabled control.
    setEnabled(controls::BagRead(bag, kEnabledKey, false).toBool());
}

void MouseWheel::WriteProperties(QVariantMap& bag) const
{
    controls::BagWrite(bag, kEnabledKey, m_enabled, false);
}

void MouseWheel::HookMouse(bool bState)
{
    if (bState) {
        // A hook that cannot be put in place leaves the control without wheel input, nothing more.
        if (!m_attached && m_enabled)
            m_attached = MouseHook::AttachHook(this, MouseHook::WH_MOUSE);
    } else if (m_attached) {
        MouseHook::DetachHook(this, MouseHook::WH_MOUSE);
        m_attached = false;
    }
}

long MouseWheel::HookProc(int nCode, int wParam, const HookNotification& lParam, bool& bConsume)
{
    // Left false so that later clients and the widget still get the wheel event.
    bConsume = false;
    if (signalsBlocked())
        return 0;
    if (nCode == MouseHook::HC_ACTION && wParam == MouseHook::WM_MOUSEWHEEL)
        Q_EMIT WheelMoved(WheelDirection(lParam.wheelDelta));
    return 0;
}

int MouseWheel::WheelDirection(int delta)
{
    // The negative divisor flips the sign: 240 gives -2, -120 gives 1.
    return int(std::nearbyint(double(delta) / -MouseHook::WHEEL_DELTA));
}
