#include "HotkeyWiring.h"

#include "Menu.h"
#include "players/cd/PlayCD.h"
#include "services/OutsideCommands.h"
#include "timers/hotkeys/Hotkeys.h"
#include "uiservices/BoxWait.h"

namespace {

// Each hotkey runs the main form's action of the same name.
void installMenuActions()
{
    using Slot = HotkeyActions::Action HotkeyActions::*;
    using Handler = void (Menu::*)();
    struct Pair {
        Slot slot;
        Handler handler;
        // Shows or hides a player window: acted on after a box, it would hide the window the
        // press brought back with the box.
        bool showsOrHides = false;
    };
    const Pair pairs[] = {
        {&HotkeyActions::HotKeyPlaylist_HotkeyPressed, &Menu::HotKeyPlaylist_HotkeyPressed, true},
        {&HotkeyActions::HotKeyPlayCD_HotkeyPressed, &Menu::HotKeyPlayCD_HotkeyPressed, true},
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
        {&HotkeyActions::HotKeySleepTimer_HotkeyPressed, &Menu::HotKeySleepTimer_HotkeyPressed},
        {&HotkeyActions::HotKeyAlarmClock_HotkeyPressed, &Menu::HotKeyAlarmClock_HotkeyPressed},
        {&HotkeyActions::HotKeyOptions_HotkeyPressed, &Menu::HotKeyOptions_HotkeyPressed},
        {&HotkeyActions::HotKeyVolDown2_HotkeyPressed, &Menu::HotKeyVolDown2_HotkeyPressed},
        {&HotkeyActions::HotKeyVolUp2_HotkeyPressed, &Menu::HotKeyVolUp2_HotkeyPressed},
        {&HotkeyActions::HotKeyArrowLeft_HotkeyPressed, &Menu::HotKeyArrowLeft_HotkeyPressed},
        {&HotkeyActions::HotKeyArrowRight_HotkeyPressed, &Menu::HotKeyArrowRight_HotkeyPressed},
    };
    HotkeyActions& actions = Hotkeys::actions();
    for (const Pair& p : pairs) {
        const Handler handler = p.handler;
        const bool showsOrHides = p.showsOrHides;
        // A press under a box (or while a window yields in its work) acts once that is over:
        // the player's own load may be what waits. The box comes to the front meanwhile.
        actions.*p.slot = [handler, showsOrHides] {
            if (OutsideCommands::Waiting() && CommonRoutines::ShowWaitingBoxes() && showsOrHides)
                return;
            OutsideCommands::Run([handler] {
                if (Menu* menu = Menu::existing())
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
