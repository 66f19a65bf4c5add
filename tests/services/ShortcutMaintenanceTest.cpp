/*
 * Covers the launchers written as .desktop files, from the quoting of one Exec argument, through
 * the complete files in the autostart and desktop folders, to folders that cannot be written.
 * ScopedXdgDirs supplies those folders, so the expected paths are built with xdg.path. Results are
 * judged on the files themselves: their bytes, the validator's exit code and the executable bit.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "XdgFixture.h"
#include "services/DesktopFiles.h"
#include "services/ShortcutMaintenance.h"

using testsupport::readAll;

TEST(DesktopFiles, ExecArgumentsAreQuotedByTheDesktopEntryRules)
{
    struct Case {
        const char* name;
        QString argument;
        QString exec;
    };
    // Two layers of escaping add up. Quoting puts a backslash before a double quote, dollar or
    // backslash, then the entry's string rules double each backslash: the quote in /a"b$c ends up
    // behind two, and the single backslash in /a\b becomes four. A percent sign is doubled because
    // a single one starts a field code, but it needs no quotes.
    const Case cases[] = {
        {"plain path", QStringLiteral("/usr/bin/orvalen"), QStringLiteral("/usr/bin/orvalen")},
        {"blank", QStringLiteral("/opt/my music/orvalen"), QStringLiteral("\"/opt/my music/orvalen\"")},
        {"double quote and dollar", QStringLiteral("/a\"b$c"), QStringLiteral("\"/a\\\\\"b\\\\$c\"")},
        {"single quote", QStringLiteral("/it's"), QStringLiteral("\"/it's\"")},
        {"backslash", QStringLiteral("/a\\b"), QStringLiteral("\"/a\\\\\\\\b\"")},
        {"percent doubled", QStringLiteral("/100%"), QStringLiteral("/100%%")},
        {"non-ASCII kept", QStringLiteral("/opt/Müsik/orvalen"), QStringLiteral("/opt/Müsik/orvalen")},
        {"newline escaped", QStringLiteral("/a\nb"), QStringLiteral("\"/a\\nb\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopFiles::ExecArgument(c.argument), c.exec);
    }
}

TEST(ShortcutMaintenance, LaunchersAreValidEntriesForAnAwkwardProgramPath)
{
    testsupport::ScopedXdgDirs xdg;
    const QString program = QStringLiteral("/opt/My \"Music\" Ørval/bin/orvalen");
    ASSERT_TRUE(ShortcutMaintenance::SetStartupShortcut(QString(), QStringLiteral("Orvalen"), program, QString()));
    ASSERT_TRUE(ShortcutMaintenance::SetQuickLaunchShortcut(QString(), QString(), program, QString()));
    const QString autostart = xdg.path(QStringLiteral("config/autostart/Orvalen.desktop"));
    const QString launcher = xdg.path(QStringLiteral("desktop/Orvalen.desktop"));
    EXPECT_EQ(ShortcutMaintenance::QuickLaunchShortcutExists(QStringLiteral("Orvalen")), launcher);
    for (const QString& path : {autostart, launcher}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(testsupport::runProgram(QStringLiteral("desktop-file-validate"), {path}), 0);
        // Compared as bytes, with \xc3\x98 being the UTF-8 form of Ø. The newlines at both ends
        // pin the whole line, so nothing may follow the closing quote.
        EXPECT_TRUE(readAll(path).contains("\nExec=\"/opt/My \\\\\"Music\\\\\" \xc3\x98rval/bin/orvalen\"\n"))
            << readAll(path).constData();
    }
    // Only the desktop launcher gets the executable bit; the autostart entry must not have it.
    EXPECT_TRUE(QFileInfo(launcher).isExecutable());
    EXPECT_FALSE(QFileInfo(autostart).isExecutable());
}

TEST(ShortcutMaintenance, UnwritableFoldersLeaveNoLauncherAndTheProgramCarriesOn)
{
    testsupport::ScopedXdgDirs xdg;
    // No desktop folder: it is the session's, so none is made.
    QDir(xdg.path(QStringLiteral("desktop"))).removeRecursively();
    EXPECT_FALSE(
        ShortcutMaintenance::SetQuickLaunchShortcut(QString(), QString(), QStringLiteral("/bin/orvalen"), QString()));
    EXPECT_FALSE(QDir(xdg.path(QStringLiteral("desktop"))).exists());
    // An autostart folder that cannot be made (a file holds its name).
    testsupport::writeAll(xdg.path(QStringLiteral("config/autostart")), "not a folder");
    EXPECT_FALSE(ShortcutMaintenance::SetStartupShortcut(
        QString(), QStringLiteral("Orvalen"), QStringLiteral("/bin/orvalen"), QString()));
    // The lookup has to agree with the failed call: the file blocking the folder's name must not
    // pass for a shortcut.
    EXPECT_FALSE(
        ShortcutMaintenance::ShortcutPresent(ShortcutMaintenance::StartupShortcutExists(QStringLiteral("Orvalen"))));
}
