/*
 * Keeps the process-wide lists of hotkey windows and their controls, and turns a key press
 * reported by the grab layer into a call on the matching control. The first subclassed window
 * installs the press handler, which packs each press into message form and passes it to
 * HotkeyWindowProc. That drops presses for windows no longer entered, then finds the controls by
 * window number. A control therefore gets presses only while both its window and its own entry are
 * registered.
 */
#include "HotkeySubclass.h"

#include <QPointer>

#include "GlobalHotKey.h"
#include "platform/hotkeys/KeyGrabs.h"

namespace HotkeySubclass {

namespace {

// Hotkey control windows are numbered from here, above the atom numbers, so that a window and
// an identifier are never mistaken for each other in a trace.
constexpr quint32 kFirstWindow = 0x10000;

// Lists rather than hashes, so that walking them follows the order of entry. The QPointer makes an
// entry read as null once its control is destroyed.
struct Registries {
    QList<QPair<QString, ApiSubclassedWindow>> windows;
    QList<QPair<QString, QPointer<GlobalHotKey>>> controls;
    quint32 nextWindow = kFirstWindow;
    bool routed = false;
};

Registries& registries()
{
    static Registries r;
    return r;
}

template <typename List>
qsizetype indexOf(const List& list, const QString& key)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).first == key)
            return i;
    }
    return -1;
}

} // namespace

QString WindowKey(quint32 window)
{
    return QStringLiteral("hwnd:") + QString::number(window);
}

quint32 NewHotkeyWindow()
{
    return registries().nextWindow++;
}

void SubclassHotkeyWindow(quint32 window)
{
    Registries& r = registries();
    if (!r.routed) {
        r.routed = true;
        // The key goes in the high word and the modifiers in the low one, as HotkeyWindowProc
        // unpacks them: key 0x50 with modifiers 3 becomes 0x00500003.
        platform::hotkeys::setPressHandler([](quint32 target, quint32 id, quint32 modifiers, quint32 virtualKey) {
            HotkeyWindowProc(target, WM_HOTKEY, id, (virtualKey << 16) | (modifiers & 0xffff));
        });
    }
    const QString key = WindowKey(window);
    if (indexOf(r.windows, key) >= 0)
        return;
    r.windows.append({key, ApiSubclassedWindow {window}});
}

void UnsubclassHotkeyWindow(quint32 window)
{
    Registries& r = registries();
    const QString key = WindowKey(window);
    if (const qsizetype i = indexOf(r.windows, key); i >= 0)
        r.windows.removeAt(i);
    // Only the entry goes; the control itself is not deleted here.
    if (const qsizetype i = indexOf(r.controls, key); i >= 0)
        r.controls.removeAt(i);
}

qint32 HotkeyWindowProc(quint32 window, quint32 message, quint32 wParam, quint32 lParam)
{
    Q_UNUSED(wParam)
    Registries& r = registries();
    if (message != WM_HOTKEY || indexOf(r.windows, WindowKey(window)) < 0)
        return 0;
    const quint16 virtualKey = HiWord(lParam);
    const quint16 modifiers = LoWord(lParam);
    // A handler may stop hotkeys (and so change the registry) while the press is offered.
    const auto controls = r.controls;
    // The copy holds QPointers too, so a control destroyed by an earlier handler is skipped
    // instead of being called.
    for (const auto& [key, control] : controls) {
        if (control && control->hWnd() == window)
            control->RaiseKeyPressEvent(virtualKey, modifiers);
    }
    return 0;
}

QString GetLastApiErrorText()
{
    return platform::hotkeys::errorText(platform::hotkeys::lastError()).trimmed();
}

quint16 HiWord(quint32 value)
{
    return quint16(value >> 16);
}

quint16 LoWord(quint32 value)
{
    return quint16(value & 0xffff);
}

QList<ApiSubclassedWindow> SubclassedHotkeyWindows()
{
    QList<ApiSubclassedWindow> list;
    for (const auto& entry : std::as_const(registries().windows))
        list.append(entry.second);
    return list;
}

QList<GlobalHotKey*> HotkeyControls()
{
    QList<GlobalHotKey*> list;
    for (const auto& entry : std::as_const(registries().controls)) {
        if (entry.second)
            list.append(entry.second.data());
    }
    return list;
}

GlobalHotKey* FindHotkeyControl(const QString& key)
{
    const Registries& r = registries();
    const qsizetype i = indexOf(r.controls, key);
    // Null means either an unknown key or an entry whose control has been destroyed.
    return i >= 0 ? r.controls.at(i).second.data() : nullptr;
}

void AddHotkeyControl(const QString& key, GlobalHotKey* control)
{
    Registries& r = registries();
    // A destroyed control's entry still occupies its key until UnsubclassHotkeyWindow removes it.
    if (indexOf(r.controls, key) < 0)
        r.controls.append({key, QPointer<GlobalHotKey>(control)});
}

} // namespace HotkeySubclass
