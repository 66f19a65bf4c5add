#include "HotkeyWiring.h"

#include <QAction>
#include <QTimer>

#include "Menu.h"
#include "players/cd/PlayCD.h"
#include "services/Settings.h"
#include "timers/hotkeys/Hotkeys.h"
#include "uiservices/SystemMonitor.h"

namespace {

using OrvalenModule::TransportAction;

HotkeyActions::Action transport(TransportAction action)
{
    return [action] { Menu::services().transportAction(int(action)); };
}

HotkeyActions::Action trayEntry(const char* name)
{
    return [name] {
        if (Menu* menu = Menu::existing()) {
            if (QAction* entry = menu->entry(QLatin1String(name)))
                entry->trigger();
        }
    };
}

void standIn(HotkeyActions::Action& action, HotkeyActions::Action fallback)
{
    if (!action)
        action = std::move(fallback);
}

// Stand-ins for the actions the main form has not installed itself: the transport keys through
// the main form's transport action, the sleep, alarm and options keys through their tray
// entries; the window and volume keys do nothing yet.
void installActionStandIns()
{
    HotkeyActions& a = Hotkeys::actions();
    standIn(a.HotkeyPlay_HotkeyPressed, transport(TransportAction::Play));
    standIn(a.HotkeyPause_HotkeyPressed, transport(TransportAction::Pause));
    standIn(a.HotkeyStop_HotkeyPressed, transport(TransportAction::Stop));
    standIn(a.HotkeyRewind_HotkeyPressed, transport(TransportAction::Rewind));
    standIn(a.HotkeyFastBack_HotkeyPressed, transport(TransportAction::FastBack));
    standIn(a.HotkeyFastForward_HotkeyPressed, transport(TransportAction::FastForward));
    standIn(a.HotkeyNext_HotkeyPressed, transport(TransportAction::Next));
    standIn(a.HotKeySleepTimer_HotkeyPressed, trayEntry("mnuSleepStartStop"));
    standIn(a.HotKeyAlarmClock_HotkeyPressed, trayEntry("mnuAlarmStartStop"));
    standIn(a.HotKeyOptions_HotkeyPressed, [] { Menu::toggleServices().openOptions(0); });
}

// Stand-in for the tray's hotkey switch until the main form handles it: after the click (in
// whatever order other handlers ran) the hotkeys follow the mark, its setting is written and the
// "Change Hotkeys" entry follows it. Loading and unloading are idempotent, so a second handler
// doing the same is harmless.
void followHotkeySwitch(Menu* menu)
{
    QAction* entry = menu->entry(QStringLiteral("mnuHotkeys"));
    if (!entry)
        return;
    QObject::connect(entry, &QAction::triggered, menu, [menu, entry] {
        QTimer::singleShot(0, menu, [menu, entry] {
            const bool on = entry->isChecked();
            if (on)
                Menu::services().startHotkeys();
            else
                Menu::services().stopHotkeys();
            Settings::Write(Settings::EnableHotkeys, Settings::OneZeroText(on));
            if (QAction* change = menu->entry(QStringLiteral("mnuHotkeyChange")))
                change->setEnabled(on);
        });
    });
}

} // namespace

void installHotkeys()
{
    MenuServices& svc = Menu::services();
    svc.startHotkeys = [] { Hotkeys::Load(); };
    svc.stopHotkeys = [] { Hotkeys::Unload(); };
    installActionStandIns();
    PlayCD::services().loadedHotkeyLetter = &Hotkeys::LoadedLetter;
    followHotkeySwitch(Menu::instance());
}
