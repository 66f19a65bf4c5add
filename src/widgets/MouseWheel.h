#pragma once

#include <QObject>
#include <QVariantMap>

#include "IWindowsHook.h"

// Wheel input for the drawn scroll bars without the focus: while Enabled, the control is a
// client of the program's mouse hook and raises WheelMoved for every wheel notch over any of the
// program's windows, before the wheel event reaches its widget. Direction is +1 for a notch
// towards the user and -1 for a notch away from the user (more for several notches at once).
// A control whose signals are blocked stays quiet.
class MouseWheel : public QObject, public IWindowsHook {
    Q_OBJECT

public:
    explicit MouseWheel(QObject* parent = nullptr);
    ~MouseWheel() override;

    bool Enabled() const { return m_enabled; }
    // Attaches to or detaches from the mouse hook; writing the current value does nothing.
    void setEnabled(bool enabled);

    // Registered with the hook manager.
    bool Attached() const { return m_attached; }

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    long HookProc(int nCode, int wParam, const HookNotification& lParam, bool& bConsume) override;

    // The signed wheel delta (120 per notch, positive away from the user) divided by -120,
    // rounded halves to even.
    static int WheelDirection(int delta);

Q_SIGNALS:
    void WheelMoved(int Direction);
    void PropertyChanged(const QString& name);

private:
    void HookMouse(bool bState);

    bool m_enabled = false;
    bool m_attached = false;
};
