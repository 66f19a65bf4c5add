/*
 * Checks the tray menu's options entries: a click must change the stored setting or the desktop
 * file behind the entry, its check mark and, if the options window is open, the matching control
 * there. Every test builds a ToggleFixture, which redirects settings and desktop folders and
 * installs hooks that write to optionsLog, then triggers entries by name and compares the results.
 * The order of the log lines is part of what is checked. The hooks are static and point into the
 * fixture, so its destructor must clear them.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "XdgFixture.h"
#include "services/CommonRoutines.h"
#include "services/Settings.h"
#include "services/ShortcutMaintenance.h"
#include "shell/Menu.h"

using testsupport::readAll;
using testsupport::writeAll;

namespace {

// The main form with the options submenu's handlers, over fresh settings and desktop folders,
// and a stand-in options window that records what it is told.
struct ToggleFixture {
    testsupport::ScopedConfigDir settings;
    testsupport::ScopedXdgDirs xdg;
    // Members are initialised from top to bottom, so the settings and desktop folders are already
    // redirected when the menu is fetched. The destructor deletes the menu in its body, before
    // those folders go.
    Menu* menu = Menu::instance();
    QString previousExe = CommonRoutines::ExePath;
    bool optionsOpen = false;
    bool saveEnabled = false;
    QStringList optionsLog;

    ToggleFixture()
    {
        // A fixed path, so the Exec line written for the user can be told from the system entry's
        // plain "orvalen".
        CommonRoutines::ExePath = QStringLiteral("/opt/orvalen/bin/orvalen");
        ToggleServices& t = Menu::toggleServices();
        t.optionsOpen = [this] { return optionsOpen; };
        t.optionsSaveEnabled = [this] { return saveEnabled; };
        t.setOptionsSaveEnabled = [this](bool on) {
            saveEnabled = on;
            optionsLog << QStringLiteral("save=%1").arg(on);
        };
        // Because a mirrored control enables Save, the menu has to put the earlier state back
        // afterwards; the save= lines in the log are that step.
        t.setOptionsCheck = [this](const QString& control, int box, bool on) {
            // Changing a control is a change the window records.
            saveEnabled = true;
            optionsLog << QStringLiteral("%1(%2)=%3").arg(control).arg(box).arg(on);
        };
        t.setOptionsEnabled = [this](const QString& control, bool on) {
            optionsLog << QStringLiteral("%1.enabled=%2").arg(control).arg(on);
        };
        t.openOptions = [this](int tab) { optionsLog << QStringLiteral("open %1").arg(tab); };
    }
    ~ToggleFixture()
    {
        Menu::toggleServices() = ToggleServices();
        CommonRoutines::ExePath = previousExe;
        CommonRoutines::ExitInProgress = false;
        delete menu;
    }
    QAction* entry(const char* name) const { return menu->entry(QLatin1String(name)); }
};

} // namespace

TEST(MenuToggles, StartupShortcutOverUserAndSystemFolders)
{
    ToggleFixture f;
    const QString user = f.xdg.path(QStringLiteral("config/autostart/Orvalen.desktop"));
    const QString sys1 = f.xdg.path(QStringLiteral("sys1/autostart/Orvalen.desktop"));
    const QString sys2 = f.xdg.path(QStringLiteral("sys2/autostart/Orvalen.desktop"));
    const QByteArray systemEntry = "[Desktop Entry]\nType=Application\nName=Orvalen\nExec=orvalen\n";

    enum Step { Click, SetAgain, PlaceSys1, PlaceSys2, Refresh };
    struct Case {
        const char* name;
        Step step;
        bool mark;
        const char* userState; // "none", "ours", "hiding"
        // The file that decides: the user's folder first, then sys1, then sys2. With no file
        // anywhere it is still the user path, so a non-empty value does not mean that the entry is
        // on.
        QString effective;
    };
    // The rows form one sequence: each starts from the files the row before left behind, so their
    // order must be kept. With system entries present, off writes a user file with Hidden=true
    // instead of deleting them. When a click deletes our user file, sys1 counts again, so the mark
    // stays on and a second click is needed to hide it.
    const Case cases[] = {
        {"nothing anywhere", Refresh, false, "none", user},
        {"switched on", Click, true, "ours", user},
        {"switched on twice", SetAgain, true, "ours", user},
        {"switched off", Click, false, "none", user},
        {"system-wide entry appears", PlaceSys2, true, "none", sys2},
        {"the first system folder wins", PlaceSys1, true, "none", sys1},
        {"off hides the system-wide one", Click, false, "hiding", user},
        {"on replaces the hiding entry", Click, true, "ours", user},
        {"off deletes only the first found", Click, true, "none", sys1},
        {"off again hides it", Click, false, "hiding", user},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.step) {
        case Click:
            f.entry("mnuStartup")->trigger();
            break;
        case SetAgain:
            // Called directly, since another click would switch the entry off. Writing twice must
            // still leave one file.
            ShortcutMaintenance::SetStartupShortcut(
                QString(), QStringLiteral("Orvalen"), CommonRoutines::ExePath, QString());
            break;
        case PlaceSys1:
            writeAll(sys1, systemEntry);
            break;
        case PlaceSys2:
            writeAll(sys2, systemEntry);
            break;
        case Refresh:
            break;
        }
        // The Place steps write files without going through the menu, so the marks are brought up
        // to date before they are checked.
        f.menu->UpdateShortcutMarks();
        EXPECT_EQ(f.entry("mnuStartup")->isChecked(), c.mark);
        EXPECT_EQ(ShortcutMaintenance::StartupShortcutExists(QStringLiteral("Orvalen")), c.effective);
        const QByteArray userBytes = readAll(user);
        const char* state = !QFileInfo::exists(user)                  ? "none"
            : userBytes.contains("\nHidden=true\n")                   ? "hiding"
            : userBytes.contains("\nExec=/opt/orvalen/bin/orvalen\n") ? "ours"
                                                                      : "other";
        EXPECT_STREQ(state, c.userState);
        // One file or none at all: nothing extra may be left beside the entry.
        EXPECT_EQ(QDir(f.xdg.path(QStringLiteral("config/autostart"))).entryList(QDir::Files).size(),
            qstrcmp(c.userState, "none") == 0 ? 0 : 1);
    }
    // The system-wide entries are never touched.
    EXPECT_EQ(readAll(sys1), systemEntry);
    EXPECT_EQ(readAll(sys2), systemEntry);
}

TEST(MenuToggles, QuickLaunchMadeWhenMissingAndDeletedWhenOff)
{
    ToggleFixture f;
    const QString launcher = f.xdg.path(QStringLiteral("desktop/Orvalen.desktop"));
    f.entry("mnuQuickLaunch")->trigger();
    EXPECT_TRUE(f.entry("mnuQuickLaunch")->isChecked());
    EXPECT_TRUE(QFileInfo(launcher).isExecutable());
    f.entry("mnuQuickLaunch")->trigger();
    EXPECT_FALSE(f.entry("mnuQuickLaunch")->isChecked());
    EXPECT_FALSE(QFileInfo::exists(launcher));

    // No desktop folder: the mark stays off.
    QDir(f.xdg.path(QStringLiteral("desktop"))).removeRecursively();
    // The launcher has no folder to go to now, so the mark must follow the file and not the click.
    f.entry("mnuQuickLaunch")->trigger();
    EXPECT_FALSE(f.entry("mnuQuickLaunch")->isChecked());
}

TEST(MenuToggles, AutoStartOffTakesMinimizingOffAndDisablesIt)
{
    ToggleFixture f;
    Settings::Write(Settings::AutoStart, QStringLiteral("1"));
    Settings::Write(Settings::OpenMinimized, QStringLiteral("1"));
    f.entry("mnuAutoStart")->setChecked(true);
    f.entry("mnuOpenMinimized")->setEnabled(true);
    f.entry("mnuOpenMinimized")->setChecked(true);
    f.optionsOpen = true;
    f.saveEnabled = false;

    f.entry("mnuAutoStart")->trigger();
    EXPECT_EQ(Settings::Read(Settings::AutoStart), QStringLiteral("0"));
    EXPECT_EQ(Settings::Read(Settings::OpenMinimized), QStringLiteral("0"));
    EXPECT_FALSE(f.entry("mnuAutoStart")->isChecked());
    EXPECT_FALSE(f.entry("mnuOpenMinimized")->isChecked());
    EXPECT_FALSE(f.entry("mnuOpenMinimized")->isEnabled());
    // Setting OpenMinimized enables Save, so save=0 follows at once to put back the state from
    // before; the same happens after AutoStart. Minimizing is switched off first, and its control
    // is disabled only after AutoStart has changed.
    EXPECT_EQ(f.optionsLog,
        (QStringList {QStringLiteral("OpenMinimized(0)=0"), QStringLiteral("save=0"), QStringLiteral("AutoStart(0)=0"),
            QStringLiteral("OpenMinimized.enabled=0"), QStringLiteral("save=0")}));
    EXPECT_FALSE(f.saveEnabled);

    f.optionsLog.clear();
    f.entry("mnuAutoStart")->trigger();
    EXPECT_EQ(Settings::Read(Settings::AutoStart), QStringLiteral("1"));
    // Turning the automatic start on again only frees the minimizing entry; its old value of 1
    // does not return.
    EXPECT_EQ(Settings::Read(Settings::OpenMinimized), QStringLiteral("0"));
    EXPECT_TRUE(f.entry("mnuOpenMinimized")->isEnabled());
    EXPECT_FALSE(f.entry("mnuOpenMinimized")->isChecked());
    EXPECT_EQ(f.optionsLog,
        (QStringList {
            QStringLiteral("AutoStart(0)=1"), QStringLiteral("OpenMinimized.enabled=1"), QStringLiteral("save=0")}));
}

TEST(MenuToggles, SettingsEntriesWriteTheirSettingAndMirrorIntoOpenOptions)
{
    struct Case {
        const char* entry;
        const Settings::Setting* setting;
        const char* control;
    };
    const Case cases[] = {
        {"mnuSplash", &Settings::ShowSplashScreen, "GenSelection(3)"},
        {"mnuUpdateCheckAtStart", &Settings::UpdateCheck, "GenSelection(9)"},
        {"mnuHelp", &Settings::ShowPopupHelp, "GenSelection(4)"},
        {"mnuSongChange", &Settings::ShowSongChangePopup, "GenSelection(5)"},
        {"mnuOntop", &Settings::KeepOnTop, "GenSelection(6)"},
        {"mnuMinToTray", &Settings::MinToTray, "MinToTray(0)"},
        {"mnuExitPrompt", &Settings::ShowExitPrompt, "GenSelection(7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // A new fixture for each row, so the settings and the log start fresh.
        ToggleFixture f;
        int helpRefreshes = 0;
        QList<bool> onTop;
        Menu::toggleServices().refreshHelpWindow = [&] { ++helpRefreshes; };
        Menu::toggleServices().playersOnTop = [&](bool on) { onTop << on; };
        QAction* action = f.entry(c.entry);
        // setChecked() does not emit triggered, so this fixes the starting mark without running
        // the click handler.
        action->setChecked(false);

        // Closed options window: nothing mirrored.
        action->trigger();
        EXPECT_TRUE(action->isChecked());
        EXPECT_EQ(Settings::Read(*c.setting), QStringLiteral("1"));
        EXPECT_TRUE(f.optionsLog.isEmpty());

        // Open with unsaved changes: Apply stays enabled.
        f.optionsOpen = true;
        // Mirroring must not lose changes that were already unsaved, so the log ends in save=1
        // here, not save=0.
        f.saveEnabled = true;
        action->trigger();
        EXPECT_FALSE(action->isChecked());
        EXPECT_EQ(Settings::Read(*c.setting), QStringLiteral("0"));
        EXPECT_EQ(
            f.optionsLog, (QStringList {QLatin1String(c.control) + QStringLiteral("=0"), QStringLiteral("save=1")}));

        if (qstrcmp(c.entry, "mnuHelp") == 0) {
            // Two clicks, on and off, but a single refresh; playersOnTop, in contrast, is called
            // for both.
            EXPECT_EQ(helpRefreshes, 1);
            EXPECT_FALSE(CommonRoutines::ShowPopupHelp);
        }
        if (qstrcmp(c.entry, "mnuOntop") == 0) {
            EXPECT_EQ(onTop, (QList<bool> {true, false}));
        }
    }
}

TEST(MenuToggles, OpenersShowTheirTabUnlessExiting)
{
    ToggleFixture f;
    for (const char* name : {"mnuAllOptions", "mnuHotkeyChange", "mnuFileTypes", "mnuColors"})
        f.entry(name)->trigger();
    EXPECT_EQ(f.optionsLog,
        (QStringList {
            QStringLiteral("open 0"), QStringLiteral("open 1"), QStringLiteral("open 2"), QStringLiteral("open 3")}));
    f.optionsLog.clear();
    // The fixture's destructor resets this flag, so it does not reach later tests.
    CommonRoutines::ExitInProgress = true;
    f.entry("mnuAllOptions")->trigger();
    EXPECT_TRUE(f.optionsLog.isEmpty());
}
