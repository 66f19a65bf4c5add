#pragma once

#include <QString>

// One system-wide key combination: modifier bits and virtual key, the window that hears its
// presses, and the atom whose number is its identifier. Register takes the atom named after the
// combination and registers it; Unregister gives both back.
class ApiHotkey {
public:
    bool AltKey() const;
    void setAltKey(bool on);
    bool ControlKey() const;
    void setControlKey(bool on);
    quint32 hAtom() const { return m_hAtom; }
    quint32 hKey() const { return m_hKey; }
    quint32 hWnd() const { return m_hWnd; }
    void sethWnd(quint32 window) { m_hWnd = window; }
    // True when Alt, Ctrl, Shift, Win and the virtual key are all the same.
    bool MatchedKey(const ApiHotkey& other) const;
    quint32 Modifier() const { return m_modifier; }
    void setModifier(quint32 bits) { m_modifier = bits; }
    // "hwnd:" and the window in decimal: the window's key in the hotkey registries.
    QString UniqueKey() const;
    // Takes the modifiers and the virtual key from an atom's name; flags already set stay set.
    void ReadFromAtom(quint32 atom);
    void Register();
    // The display refused the registration after Register counted it as taken (a batch of
    // registrations, answered together): reported as a refusal at Register is.
    void Refused(int error);
    bool ShiftKey() const;
    void setShiftKey(bool on);
    // "WIN+", "SHIFT+", "CONTROL+", "ALT+" as set, in that order, then the virtual key in at
    // least three digits: Ctrl+Alt+L gives "CONTROL+ALT+076".
    QString UniqueAtomName() const;
    void Unregister();
    quint32 VKey() const { return m_vkey; }
    void setVKey(quint32 key) { m_vkey = key; }
    bool WinKey() const;
    void setWinKey(bool on);

private:
    void setBit(quint32 bit, bool on);
    void reportRefusal(int error);

    quint32 m_modifier = 0;
    quint32 m_vkey = 0;
    quint32 m_hWnd = 0;
    quint32 m_hAtom = 0;
    quint32 m_hKey = 0;
};
