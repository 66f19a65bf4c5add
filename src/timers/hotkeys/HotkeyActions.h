#pragma once

#include <functional>

// The main form's actions that the hotkeys run, one per handler of the hotkey window, named as
// the main form names them. The shell installs them at start-up; an empty one does nothing.
struct HotkeyActions {
    using Action = std::function<void()>;
    Action HotKeyPlaylist_HotkeyPressed;
    Action HotKeyPlayCD_HotkeyPressed;
    Action HotkeyPlay_HotkeyPressed;
    Action HotkeyPause_HotkeyPressed;
    Action HotkeyStop_HotkeyPressed;
    Action HotkeyNext_HotkeyPressed;
    Action HotkeyRewind_HotkeyPressed;
    Action HotkeyFastForward_HotkeyPressed;
    Action HotkeyFastBack_HotkeyPressed;
    Action HotKeyOnTop_HotkeyPressed;
    Action HotKeyPlaylistSearch_HotkeyPressed;
    Action HotKeyShowBalloon_HotkeyPressed;
    Action HotKeyMute_HotkeyPressed;
    Action HotKeyVolDown_HotkeyPressed;
    Action HotKeyVolUp_HotkeyPressed;
    Action HotKeySleepTimer_HotkeyPressed;
    Action HotKeyAlarmClock_HotkeyPressed;
    Action HotKeyOptions_HotkeyPressed;
    Action HotKeyVolDown2_HotkeyPressed;
    Action HotKeyVolUp2_HotkeyPressed;
    Action HotKeyArrowLeft_HotkeyPressed;
    Action HotKeyArrowRight_HotkeyPressed;
};
