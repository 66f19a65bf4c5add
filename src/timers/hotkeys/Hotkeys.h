#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "HotkeyActions.h"

class GlobalHotKey;

// The hidden hotkey window: 24 hotkey controls, created disabled (no modifier, virtual key 18);
// loading gives the ones that are on their Ctrl+Alt combination from the settings, unloading
// releases every one. Hotkeys are on exactly while it is loaded. Each control's press runs its
// main-form action.
class Hotkeys : public QObject {
    Q_OBJECT
public:
    // The main form's StartHotkeys: loads the window unless it is loaded already.
    static Hotkeys* Load();
    // The main form's StopHotkeys: unloads it; nothing when it is not loaded.
    static void Unload();
    static Hotkeys* existing();
    static HotkeyActions& actions();

    // The control named as in the hotkey table ("HotKeyPlay", "HotKeyPageDown"); null for none.
    GlobalHotKey* control(const QString& name) const;
    // Every control, in table order: the 18 configurable ones, then PageDown, Down, PageUp, Up,
    // Left, Right.
    QList<GlobalHotKey*> Controls() const { return m_controls; }

    // The handlers the Part keeps public; each runs its action.
    void HotkeyRewind_HotkeyPressed();
    void HotkeyFastBack_HotkeyPressed();
    void HotkeyFastForward_HotkeyPressed();
    void HotkeyNext_HotkeyPressed();
    void HotKeyArrowLeft_HotkeyPressed();
    void HotKeyArrowRight_HotkeyPressed();

    // The virtual key of the setting "HotkeyNN": its first character, a lower-case letter as its
    // capital; empty, or a character other than A-Z and 0-9, gives the default letter.
    static quint32 VirtualKeyFromSetting(const QString& stored, int number);
    // "HotkeySelectedNN": "True"/"False" in any case, or a number (non-zero is on); anything
    // else is on, as a missing setting is.
    static bool SelectedFromSetting(const QString& stored);
    // The default letter of hotkey `number` (1..18).
    static QChar DefaultLetter(int number);
    // The letter of a player's window-menu command (0 Play .. 6 Next) while the window is loaded
    // and that hotkey is on; empty otherwise.
    static QString LoadedLetter(int command);

private:
    Hotkeys();
    ~Hotkeys() override;
    void Form_Load();
    void Form_Unload();
    void runAction(int row);

    QList<GlobalHotKey*> m_controls;
};
