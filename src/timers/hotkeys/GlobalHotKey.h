#pragma once

#include <QObject>
#include <QVariantMap>

#include <memory>

#include "ApiHotkey.h"

// A hotkey control: no surface, one combination exposed as properties, registered on the
// control's own window while Enabled, and HotkeyPressed when it is pressed. A key property
// changed while registered registers the new combination at once.
class GlobalHotKey : public QObject {
    Q_OBJECT
public:
    explicit GlobalHotKey(QObject* parent = nullptr);
    ~GlobalHotKey() override;

    bool Enabled() const { return m_enabled; }
    void setEnabled(bool on);
    quint32 hAtom() const { return m_api ? m_api->hAtom() : 0; }
    quint32 hKey() const { return m_api ? m_api->hKey() : 0; }
    QString UniqueKey() const { return m_api ? m_api->UniqueKey() : QString(); }
    bool AltKey() const { return m_alt; }
    void setAltKey(bool on);
    bool ShiftKey() const { return m_shift; }
    void setShiftKey(bool on);
    bool CtrlKey() const { return m_ctrl; }
    void setCtrlKey(bool on);
    bool WinKey() const { return m_win; }
    void setWinKey(bool on);
    quint32 VKey() const { return m_vkey; }
    void setVKey(quint32 key);
    // Raises HotkeyPressed when (virtual key, modifiers) is this control's combination.
    void RaiseKeyPressEvent(quint32 virtualKey, quint32 modifiers);
    // Releases window, registry entries, registration and atom; a second call does nothing.
    void StopHotkey();

    // Outside the control's public face: the window procedure and ApiHotkey use these.
    quint32 hWnd() const { return m_api ? m_api->hWnd() : 0; }
    void RaiseError(const QString& text, const QString& source);
    // The display refused the registration after it counted as taken (its answer came with a
    // batch's): reported as a registration refused at once is.
    void RegistrationRefused(int error);

    // The saved properties ("AltKey", "ShiftKey", "CtrlKey", "VKey", "WinKey", "Enabled") read
    // at load; with a window, the control registers (when enabled) and enters the registries.
    void ReadProperties(const QVariantMap& bag, quint32 window);
    void WriteProperties(QVariantMap& bag) const;
    bool PropertiesChanged() const { return m_changed; }
    // The registration object while the control owns one (for tests and the atom name).
    const ApiHotkey* api() const { return m_api.get(); }

Q_SIGNALS:
    void HotkeyPressed();
    void ErrorOccured(const QString& text, const QString& source);

private:
    // Stores a changed key property and brings the registration in line with it.
    void changeKey(bool& field, bool value);
    void copyKeysToApi();
    void applyKeyChange();

    std::unique_ptr<ApiHotkey> m_api;
    quint32 m_window = 0;
    bool m_alt = false;
    bool m_shift = false;
    bool m_ctrl = false;
    bool m_win = true;
    quint32 m_vkey = 65;
    bool m_enabled = true;
    bool m_changed = false;
};
