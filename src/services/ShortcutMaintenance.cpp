/*
 * Writes, finds and removes the .desktop files that start the program with the session or from the
 * desktop folder. A lookup may return a path where no file exists, so ShortcutPresent has to be
 * asked before acting on it. Both setters end in one writer that builds the entry text and
 * replaces the file. Nothing is remembered between calls: the files on disk are the only state.
 */
#include "ShortcutMaintenance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "DesktopEntry.h"
#include "DesktopFiles.h"

namespace ShortcutMaintenance {

namespace {

QString fileName(const QString& linkName)
{
    // Setting, finding and deleting must agree on this name; an empty link name gives
    // "Orvalen.desktop" in all three.
    return (linkName.isEmpty() ? kProductName : linkName) + QStringLiteral(".desktop");
}

// True when the entry's main group says Hidden=true: the user's way of switching off an
// autostart entry of the same name further down the search path.
bool isHidingEntry(const QString& path)
{
    QFile file(path);
    // An unreadable file counts as not hiding, so ShortcutPresent still takes it as a launcher in
    // effect.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inMain = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            // A later group, such as a desktop action, turns this off again, so a Hidden key there
            // has no say.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain)
            continue;
        const int eq = line.indexOf('=');
        // The first Hidden key decides. "Hidden = true" splits at index 7 and both halves are
        // trimmed, so it hides; "Hidden=True" does not, as the comparison is case-sensitive.
        if (eq > 0 && line.left(eq).trimmed() == "Hidden")
            return line.mid(eq + 1).trimmed() == "true";
    }
    return false;
}

QByteArray launcherEntry(const QString& name, const QString& target, const QString& arguments)
{
    QStringList args;
    if (!arguments.isEmpty())
        args << DesktopFiles::ExecArgument(arguments);
    // The three values go in through one arg() call, so a "%1" inside a path is not taken for a
    // placeholder.
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nIcon=%3\nTerminal=false\n")
                       .arg(name, DesktopFiles::ExecLine(target, args), QLatin1String(DesktopEntry::kIconName));
    return text.toUtf8();
}

bool writeLauncher(const QString& path, const QString& target, const QString& arguments, bool executable)
{
    QString error;
    if (DesktopFiles::ReplaceFile(path, launcherEntry(kProductName, target, arguments), executable, &error))
        return true;
    DesktopFiles::Report(QStringLiteral("cannot write the launcher %1: %2").arg(path, error));
    return false;
}

} // namespace

QString UserAutostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QStringList SystemAutostartFolders()
{
    QStringList folders;
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const QString& dir : all) {
        // The standard locations include the user's own folder; left in, its entry would pass for
        // a system-wide one.
        if (dir != user)
            folders << dir + QStringLiteral("/autostart");
    }
    return folders;
}

QString StartupShortcutExists(const QString& linkName)
{
    const QString name = fileName(linkName);
    const QString user = UserAutostartFolder() + u'/' + name;
    // A user entry of the name, hiding or not, is the one in effect.
    if (QFileInfo::exists(user))
        return user;
    for (const QString& folder : SystemAutostartFolders()) {
        const QString path = folder + u'/' + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return user;
}

bool ShortcutPresent(const QString& path)
{
    return QFileInfo(path).isFile() && !isHidingEntry(path);
}

bool SetStartupShortcut(
    const QString& /*folderName*/, const QString& linkName, const QString& target, const QString& arguments)
{
    const QString folder = UserAutostartFolder();
    // The autostart folder is made on first use, as the desktop's own tools do.
    if (!QDir().mkpath(folder)) {
        DesktopFiles::Report(QStringLiteral("cannot make the autostart folder %1").arg(folder));
        return false;
    }
    return writeLauncher(folder + u'/' + fileName(linkName), target, arguments, false);
}

void DeleteStartupShortcut(const QString& linkName)
{
    // With no entry, or one already hidden by the user's file, there is nothing to switch off and
    // no file is touched.
    const QString path = StartupShortcutExists(linkName);
    if (!ShortcutPresent(path))
        return;
    const QString user = UserAutostartFolder() + u'/' + fileName(linkName);
    // A system-wide path comes back only when the user has no file of this name, so the hiding
    // entry written below replaces nothing of the user's.
    if (path == user) {
        if (!QFile::remove(path))
            DesktopFiles::Report(QStringLiteral("cannot delete the autostart entry %1").arg(path));
        return;
    }
    // A system-wide entry is not ours to delete: a user entry of its name switches it off.
    if (!QDir().mkpath(UserAutostartFolder())) {
        DesktopFiles::Report(QStringLiteral("cannot make the autostart folder %1").arg(UserAutostartFolder()));
        return;
    }
    // isHidingEntry finds Hidden=true here, so ShortcutPresent then answers false.
    // SetStartupShortcut writes to the same path and so switches the program on again.
    const QByteArray hiding
        = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nHidden=true\n").arg(kProductName).toUtf8();
    QString error;
    if (!DesktopFiles::ReplaceFile(user, hiding, false, &error))
        DesktopFiles::Report(QStringLiteral("cannot switch off the autostart entry %1: %2").arg(path, error));
}

QString QuickLaunchShortcutExists(const QString& linkName)
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + u'/' + fileName(linkName);
}

bool SetQuickLaunchShortcut(
    const QString& /*folderName*/, const QString& linkName, const QString& target, const QString& arguments)
{
    const QString path = QuickLaunchShortcutExists(linkName);
    // The desktop folder belongs to the user's session: never made here.
    if (!QFileInfo(QFileInfo(path).path()).isDir()) {
        DesktopFiles::Report(QStringLiteral("no desktop folder %1 for the launcher").arg(QFileInfo(path).path()));
        return false;
    }
    // Marked executable, unlike the autostart entry, because some desktops refuse to start a
    // launcher from the desktop folder without that permission.
    return writeLauncher(path, target, arguments, true);
}

} // namespace ShortcutMaintenance
