#include "HotkeyWiring.h"

#include <QScopedValueRollback>

#include "Menu.h"
#include "players/cd/PlayCD.h"
#include "services/OutsideCommands.h"
#include "timers/hotkeys/Hotkeys.h"
#include "uiservices/BoxWait.h"

namespace {

using Slot = HotkeyActions::Action HotkeyActions::*;

// What a press that comes while a wait is open does.
enum class Late {
    // Kept, and acted on once the wait is over.
    Acts,
    // A switch: a press that comes while the same switch is under way (a stalled program gets
    // both presses at once, the second inside the first's yields) is part of that switch.
    SwitchesOnce,
    // Shows or hides a player window: under a box, the box comes to the front with its window,
    // which is what the press asks; acted on after the box, it would hide them again.
    ShowsOrHides,
};

// The hotkey whose action runs now; null for none.
Slot& underWay()
{
    static Slot slot = nullptr;
    return slot;
}

// Each hotkey runs the main form's action of the same name.
void installMenuActions()
{
    using Handler = void (Menu::*)();
    struct Pair {
        Slot slot;
        Handler handler;
        Late late = Late::Acts;
    };
    const Pair pairs[] = {
        {&HotkeyActions::HotKeyPlaylist_HotkeyPressed, &Menu::HotKeyPlaylist_HotkeyPressed, Late::ShowsOrHides},
        {&HotkeyActions::HotKeyPlayCD_HotkeyPressed, &Menu::HotKeyPlayCD_HotkeyPressed, Late::ShowsOrHides},
        {&HotkeyActions::HotkeyPlay_HotkeyPressed, &Menu::HotkeyPlay_HotkeyPressed},
        {&HotkeyActions::HotkeyPause_HotkeyPressed, &Menu::HotkeyPause_HotkeyPressed},
        {&HotkeyActions::HotkeyStop_HotkeyPressed, &Menu::HotkeyStop_HotkeyPressed},
        {&HotkeyActions::HotkeyNext_HotkeyPressed, &Menu::HotkeyNext_HotkeyPressed},
        {&HotkeyActions::HotkeyRewind_HotkeyPressed, &Menu::HotkeyRewind_HotkeyPressed},
        {&HotkeyActions::HotkeyFastForward_HotkeyPressed, &Menu::HotkeyFastForward_HotkeyPressed},
        {&HotkeyActions::HotkeyFastBack_HotkeyPressed, &Menu::HotkeyFastBack_HotkeyPressed},
        {&HotkeyActions::HotKeyOnTop_HotkeyPressed, &Menu::HotKeyOnTop_HotkeyPressed},
        {&HotkeyActions::HotKeyPlaylistSearch_HotkeyPressed, &Menu::HotKeyPlaylistSearch_HotkeyPressed},
        {&HotkeyActions::HotKeyShowBalloon_HotkeyPressed, &Menu::HotKeyShowBalloon_HotkeyPressed},
        {&HotkeyActions::HotKeyMute_HotkeyPressed, &Menu::HotKeyMute_HotkeyPressed},
        {&HotkeyActions::HotKeyVolDown_HotkeyPressed, &Menu::HotKeyVolDown_HotkeyPressed},
        {&HotkeyActions::HotKeyVolUp_HotkeyPressed, &Menu::HotKeyVolUp_HotkeyPressed},
        {&HotkeyActions::HotKeySleepTimer_HotkeyPressed, &Menu::HotKeySleepTimer_HotkeyPressed, Late::SwitchesOnce},
        {&HotkeyActions::HotKeyAlarmClock_HotkeyPressed, &Menu::HotKeyAlarmClock_HotkeyPressed, Late::SwitchesOnce},
        {&HotkeyActions::HotKeyOptions_HotkeyPressed, &Menu::HotKeyOptions_HotkeyPressed},
        {&HotkeyActions::HotKeyVolDown2_HotkeyPressed, &Menu::HotKeyVolDown2_HotkeyPressed},
        {&HotkeyActions::HotKeyVolUp2_HotkeyPressed, &Menu::HotKeyVolUp2_HotkeyPressed},
        {&HotkeyActions::HotKeyArrowLeft_HotkeyPressed, &Menu::HotKeyArrowLeft_HotkeyPressed},
        {&HotkeyActions::HotKeyArrowRight_HotkeyPressed, &Menu::HotKeyArrowRight_HotkeyPressed},
    };
    HotkeyActions& actions = Hotkeys::actions();
    for (const Pair& p : pairs) {
        const Slot slot = p.slot;
        const Handler handler = p.handler;
        const Late late = p.late;
        // A press under a box (or while a window yields in its work) acts once that is over:
        // the player's own load may be what waits. The box comes to the front meanwhile.
        actions.*slot = [slot, handler, late] {
            if (OutsideCommands::Waiting()) {
                const bool boxShown
                    = CommonRoutines::BringWaitingBoxesForward(CommonRoutines::BoxesForward::WithTheirWindows);
                if ((late == Late::ShowsOrHides && boxShown) || (late == Late::SwitchesOnce && underWay() == slot))
                    return;
            }
            OutsideCommands::Run([slot, handler] {
                Menu* menu = Menu::existing();
                if (!menu)
                    return;
                const QScopedValueRollback running(underWay(), slot);
                (menu->*handler)();
            });
        };
    }
}

} // namespace

void installHotkeys()
{
    MenuServices& svc = Menu::services();
    svc.startHotkeys = [] { Hotkeys::Load(); };
    svc.stopHotkeys = [] { Hotkeys::Unload(); };
    installMenuActions();
    PlayCD::services().loadedHotkeyLetter = &Hotkeys::LoadedLetter;
}
