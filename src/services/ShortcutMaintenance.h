#pragma once

#include <QString>

// The program's two launchers in the user's desktop: the autostart entry that starts it with the
// desktop session ($XDG_CONFIG_HOME/autostart/<name>.desktop, looked for in $XDG_CONFIG_DIRS
// too) and the launcher on the desktop folder. Both start the program with no arguments.
namespace ShortcutMaintenance {

inline const QString kProductName = QStringLiteral("Orvalen");

// Makes the user's autostart entry for `target` (replacing one of that name). The folder name
// is not used. False, with one line on stderr, when the entry could not be written.
bool SetStartupShortcut(
    const QString& folderName, const QString& linkName, const QString& target, const QString& arguments);
// Makes the launcher on the desktop folder (the product's name when `linkName` is empty).
bool SetQuickLaunchShortcut(
    const QString& folderName, const QString& linkName, const QString& target, const QString& arguments);
// Removes the first autostart entry found; a system-wide one is hidden by a user entry.
void DeleteStartupShortcut(const QString& linkName);
// The autostart entry in effect: the user's, else the first system-wide one; the user's path
// when there is none. A user entry that hides the name counts as none.
QString StartupShortcutExists(const QString& linkName);
// Where the desktop launcher is (whether or not it exists).
QString QuickLaunchShortcutExists(const QString& linkName);

// Whether `path` is a launcher in effect: the file exists and does not hide its name. The
// check marks and the toggles test the paths above with this.
bool ShortcutPresent(const QString& path);

// The user's autostart folder and the system-wide ones, in the order they are searched.
QString UserAutostartFolder();
QStringList SystemAutostartFolders();

} // namespace ShortcutMaintenance
