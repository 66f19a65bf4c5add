#pragma once

#include <QEvent>
#include <QStringList>

#include <array>
#include <functional>

class QMenu;
class QWidget;

// What the hidden main window needs beyond ordinary events: to learn when the program becomes
// the active application (how a second start hands over its command line), commands of the
// players' window menus, and notices of folders created, removed or renamed on the desktop.
namespace SystemMonitor {

// The event a window's caption-bar menu sends for a command of its system menu (the players'
// seven transport commands among them).
class SystemCommandEvent : public QEvent {
public:
    static QEvent::Type eventType();
    explicit SystemCommandEvent(int commandId);
    int commandId() const { return m_commandId; }

private:
    int m_commandId;
};

inline constexpr int kShellNoticeFolderCreated = 8;
inline constexpr int kShellNoticeFolderRemoved = 16;
inline constexpr int kShellNoticeFolderRenamed = 131072;

inline int ShellNotifyId = 0;

// Starts watching the main window; false (after telling the user) when it is already watched.
bool SubclassMainWindow(QWidget* window);
bool UnsubclassMainWindow(QWidget* window);
bool IsSubclassed(QWidget* window);
bool StartShellNotify(QWidget* window);
bool StopShellNotify();
void OnShellNotify(qint64 wParam, qint64 lParam);

} // namespace SystemMonitor

namespace OrvalenModule {

// The seven transport actions a system-menu command runs on the main form, in table order:
// play, pause, stop, rewind/previous, jump backward, jump forward, next.
enum class TransportAction { Play, Pause, Stop, Rewind, FastBack, FastForward, Next };

inline constexpr int kAudioPlayerSystemMenuFirstId = 1011;
inline constexpr int kCdPlayerSystemMenuFirstId = 1021;
inline constexpr int kSystemMenuCommandCount = 7;

// Installed by the shell at start-up: what activation and the transport commands run.
void SetApplicationActivatedHook(std::function<void()> hook);
void SetTransportActionHook(std::function<void(TransportAction)> hook);
void SetFolderChangedHook(std::function<void()> hook);

// True when `commandId` is one of the fourteen system-menu commands and its action ran.
bool HandleTaskbarMenuCommand(int commandId);
// Thins a window's system menu to Size, Minimize and Close.
void TrimSystemMenu(QMenu* menu);
// The captions of the seven transport commands of a player's system menu: `commands` (the
// player's own words) each followed by its hotkey, "Play (Ctrl+Alt+P)" and so on. The letter is
// `loadedLetter(i)` while the hotkey window is loaded (non-empty), else the command's stored
// setting HotkeyNN, else its standard letter.
using TransportCommandNames = std::array<const char*, kSystemMenuCommandCount>;
QStringList TransportMenuTexts(
    const TransportCommandNames& commands, const std::function<QString(int command)>& loadedLetter);
// Trims the menu and puts the seven commands (ids firstId ..) and a separator at its top.
void AddTransportCommands(QMenu* menu, int firstId, const QStringList& texts);
// The hook for a folder created, removed or renamed; it has no action of its own.
void OnFolderChanged();

} // namespace OrvalenModule
