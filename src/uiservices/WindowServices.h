#pragma once

#include <QString>

#include <functional>

class QAction;
class QKeyEvent;
class QTimer;
class QWidget;

// What every window shares: the common keys, a question asked over the window, and the
// current-song notice beside the tray.
namespace OrvalenModule {

// The current-song and volume notices are shown. The song notice's flag is set before the
// notice shows and cleared when it unloads.
inline bool SongPopupVisible = false;
inline bool VolumePopupVisible = false;
// Set before the speaker-volume reminder loads for the tray menu's short two-line form; the
// reminder reads and clears it while it loads.
inline bool VolumeMessageFromTray = false;

// A window with a folder tree implements this, so that F5 refreshes the tree.
class FolderTreeHost {
public:
    virtual ~FolderTreeHost() = default;
    virtual void RefreshFolderTree() = 0;
};

// What these routines reach above this layer: the notices (the audio player's pop-up windows),
// the main form's tray menu and hover timer, the mixer. The shell and the player install them
// at start-up; until then each does the least: the song notice is a stand-in without a window
// that keeps the notice's timing (its flag and its close timer), so the tray's hover works.
struct WindowServiceHooks {
    // SongPopup.Popup: load when needed, show the text, start the close timer.
    std::function<void(const QString& text)> songPopup;
    // Unloads SongPopup (clearing SongPopupVisible); nothing when it is not loaded.
    std::function<void()> unloadSongPopup;
    // SongPopup.Timer3, the notice's close timer; null while the notice is not loaded.
    std::function<QTimer*()> songCloseTimer;
    // Unloads VolumePopup; nothing when it is not loaded.
    std::function<void()> unloadVolumePopup = [] {};
    // The main form's hover delay (Timer2) off, and both hover timers (Timer2, Timer3) off.
    std::function<void()> stopHoverDelay = [] {};
    std::function<void()> stopHoverTimers = [] {};
    // A tray-menu entry by name (mnuShowHelp, mnuSearch); null before the menu exists.
    std::function<QAction*(const QString& name)> trayEntry = [](const QString&) { return nullptr; };
    // One volume step (direction -1 or +1) and the mute toggle of the mixer.
    std::function<void(qint16 direction)> stepVolume = [](qint16) {};
    std::function<void()> toggleMute = [] {};
};
WindowServiceHooks& WindowHooks();

// The stand-in song notice's close timer and its first interval, as the notice has them.
inline constexpr int kSongPopupCloseMs = 5000;

// Virtual-key codes and shift states of the common keys.
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyF = 70;
inline constexpr int kKeyF1 = 112;
inline constexpr int kKeyF5 = 116;
inline constexpr int kKeyF6 = 117;
inline constexpr int kKeyF7 = 118;
inline constexpr int kKeyF8 = 119;
inline constexpr int kShiftNone = 0;
inline constexpr int kShiftCtrl = 2;

// The keys every window shares, for the keys the window does not handle itself: Esc closes the
// window through its own close (a window that refuses stays), F1 opens help and Ctrl+F the file
// search while their tray entries are enabled, F5 refreshes the folder tree of a window that
// says it has one, F6/F7 step the volume down/up, F8 toggles mute. Any other key, and every key
// with Shift or Alt or more than one modifier, does nothing. `unusedFlag` is passed by some
// windows and read by none.
void HandleFormKeyDown(QWidget* form, int keyCode, int shift, bool unusedFlag, bool hasFolderTree);
// The same from a Qt key event.
void HandleFormKeyDown(QWidget* form, const QKeyEvent& event, bool unusedFlag, bool hasFolderTree);

// Asks through the program's message box, centred on `form` unless it is minimised (then on the
// screen); the box is centred on the screen again afterwards. Returns the box's answer.
int ShowFormMessage(QWidget* form, const QString& prompt, int buttons, const QString& title);

// Shows `text` in the current-song notice: the volume notice goes, a notice already shown runs
// its close timer again from the start.
void CloseSongPopup(const QString& text);
// Closes the current-song notice and stops a pending hover from bringing it back. The volume
// notice stays.
void ClosePopups();

// Whether the hover over the tray icon is watched by the icon's place (the pointer tested
// against it every tick); otherwise the hover and the notice go by time alone.
bool HoverWatchedByIconPlace();

// Restarts a timer's interval from now (off and on again); nothing for a null timer.
void RestartTimer(QTimer* timer);
// Switches a timer on unless it runs already (a running timer keeps its countdown).
void EnableTimer(QTimer* timer);

// Shows `window` and lets the event loop run until the display has exposed it, and so painted
// it, for at most kShowFirstWaitMs: a window whose opening goes on with slow work (a player
// starting its sound) is on the screen before that work, not after it. Returns at once for a
// window exposed already or minimised. Events other than the user's input run meanwhile, so the
// caller re-checks what it holds (the window may have closed, the program may be ending).
void ShowBeforeLoading(QWidget* window);
inline constexpr int kShowFirstWaitMs = 500;

} // namespace OrvalenModule
