// The settings entries of the tray menu's options submenu: each flips its mark, writes its
// setting, does its immediate work and keeps an open options window in step without making
// that window believe the user changed something.
#include <QAction>
#include <QFile>
#include <QMenu>

#include "Menu.h"
#include "services/CommonRoutines.h"
#include "services/DesktopFiles.h"
#include "services/Settings.h"
#include "services/ShortcutMaintenance.h"

namespace {

using Handler = void (Menu::*)();

// One row of the table in connectToggles: the key of an entry in m_entries and the member function
// that runs when it is triggered.
struct ToggleDef {
    const char* entry;
    Handler handler;
};

} // namespace

// The object is built on the first call and shared by every caller after that; the reference lets
// a change made to it reach all the handlers here.
ToggleServices& Menu::toggleServices()
{
    static ToggleServices s;
    return s;
}

// The entries are looked up by key once, here, so m_entries must be filled before this runs;
// mnuOptions is even used without a check for null.
void Menu::connectToggles()
{
    const ToggleDef toggles[] = {
        {"mnuStartup", &Menu::mnuStartup_Click},
        {"mnuQuickLaunch", &Menu::mnuQuickLaunch_Click},
        {"mnuSplash", &Menu::mnuSplash_Click},
        {"mnuUpdateCheckAtStart", &Menu::mnuUpdateCheckAtStart_Click},
        {"mnuAutoStart", &Menu::mnuAutoStart_Click},
        {"mnuOpenMinimized", &Menu::mnuOpenMinimized_Click},
        {"mnuHelp", &Menu::mnuHelp_Click},
        {"mnuSongChange", &Menu::mnuSongChange_Click},
        {"mnuOntop", &Menu::mnuOntop_Click},
        {"mnuMinToTray", &Menu::mnuMinToTray_Click},
        {"mnuExitPrompt", &Menu::mnuExitPrompt_Click},
    };
    for (const ToggleDef& def : toggles) {
        QAction* action = m_entries.value(QLatin1String(def.entry));
        const Handler handler = def.handler;
        connect(action, &QAction::triggered, this, [this, action, handler](bool checked) {
            // The menu has flipped the mark already; the handler flips it itself, as it does
            // when another handler runs it.
            action->setChecked(!checked);
            (this->*handler)();
        });
    }
    // These entries open a tab and carry no mark to put back, so they need no wrapper like the one
    // above.
    connectEntries({
        {"mnuAllOptions", &Menu::mnuAllOptions_Click},
        {"mnuHotkeyChange", &Menu::mnuHotkeyChange_Click},
        {"mnuFileTypes", &Menu::mnuFileTypes_Click},
        {"mnuColors", &Menu::mnuColors_Click},
    });
    // The two launcher marks have no setting: the files are looked at whenever the entries show.
    if (QMenu* options = m_entries.value(QStringLiteral("mnuOptions"))->menu())
        connect(options, &QMenu::aboutToShow, this, &Menu::UpdateShortcutMarks);
}

// Reads the marks from the launchers themselves, so one made or deleted outside the program shows
// correctly the next time the submenu opens.
void Menu::UpdateShortcutMarks()
{
    using namespace ShortcutMaintenance;
    readSwitch("mnuStartup", ShortcutPresent(StartupShortcutExists(kProductName)));
    readSwitch("mnuQuickLaunch", ShortcutPresent(QuickLaunchShortcutExists(kProductName)));
}

// Takes the new state from the mark, not from the stored setting, and returns it for the caller to
// mirror. A click on a marked entry: the menu clears the mark, the lambda in connectToggles sets
// it again, and this reads on, then shows and stores off. setChecked does not emit triggered, so
// the handler is not run a second time.
bool Menu::flipSetting(const char* entryName, const Settings::Setting& setting)
{
    QAction* action = m_entries.value(QLatin1String(entryName));
    const bool on = !action->isChecked();
    action->setChecked(on);
    Settings::Write(setting, Settings::OneZeroText(on));
    return on;
}

// Does nothing while the options window is closed. The box picks one check box within a group such
// as GenSelection; controls that stand alone are passed 0.
void Menu::mirrorOptions(const QString& control, int box, bool checked)
{
    ToggleServices& options = toggleServices();
    if (!options.optionsOpen())
        return;
    // Setting the control marks the options as changed; Apply's earlier state is put back.
    const bool saveEnabled = options.optionsSaveEnabled();
    options.setOptionsCheck(control, box, checked);
    options.setOptionsSaveEnabled(saveEnabled);
}

void Menu::mnuStartup_Click()
{
    using namespace ShortcutMaintenance;
    QAction* action = m_entries.value(QStringLiteral("mnuStartup"));
    const bool on = !action->isChecked();
    action->setChecked(on);
    if (on)
        SetStartupShortcut(QString(), kProductName, CommonRoutines::ExePath, QString());
    else
        DeleteStartupShortcut(kProductName);
    // A launcher that could not be made or removed shows as it really is.
    const bool present = ShortcutPresent(StartupShortcutExists(kProductName));
    // The options window gets this same result below, not the state asked for, so a failed change
    // shows as failed in both places.
    action->setChecked(present);
    mirrorOptions(QStringLiteral("GenSelection"), 1, present);
}

// Touches the launcher only when its presence differs from the wanted state: on with the file
// there keeps that file, off with none there deletes and reports nothing.
void Menu::mnuQuickLaunch_Click()
{
    using namespace ShortcutMaintenance;
    QAction* action = m_entries.value(QStringLiteral("mnuQuickLaunch"));
    const bool on = !action->isChecked();
    action->setChecked(on);
    const QString path = QuickLaunchShortcutExists(kProductName);
    if (on && !QFile::exists(path))
        SetQuickLaunchShortcut(QString(), QString(), CommonRoutines::ExePath, QString());
    else if (!on && QFile::exists(path) && !QFile::remove(path))
        DesktopFiles::Report(QStringLiteral("cannot delete the launcher %1").arg(path));
    const bool present = ShortcutPresent(path);
    action->setChecked(present);
    mirrorOptions(QStringLiteral("GenSelection"), 2, present);
}

// The flip is an argument, so the setting is already written when the options window is brought
// into step with the returned state.
void Menu::mnuSplash_Click()
{
    mirrorOptions(QStringLiteral("GenSelection"), 3, flipSetting("mnuSplash", Settings::ShowSplashScreen));
}

void Menu::mnuUpdateCheckAtStart_Click()
{
    mirrorOptions(QStringLiteral("GenSelection"), 9, flipSetting("mnuUpdateCheckAtStart", Settings::UpdateCheck));
}

// Turning auto-start on only makes the minimise entry available and leaves its mark alone; turning
// it off also clears that mark and its setting.
void Menu::mnuAutoStart_Click()
{
    const bool on = flipSetting("mnuAutoStart", Settings::AutoStart);
    QAction* minimized = m_entries.value(QStringLiteral("mnuOpenMinimized"));
    minimized->setEnabled(on);
    if (!on) {
        // Off here always takes minimising after auto-start off with it.
        minimized->setChecked(true);
        // This handler flips, so the mark was forced on first: whether it was on or off before,
        // the flip ends at off, which is then stored and mirrored.
        mnuOpenMinimized_Click();
    }
    ToggleServices& options = toggleServices();
    if (options.optionsOpen()) {
        // Two controls change here, one of them in whether it is enabled, which mirrorOptions does
        // not cover; a single saved Apply state spans both.
        const bool saveEnabled = options.optionsSaveEnabled();
        options.setOptionsCheck(QStringLiteral("AutoStart"), 0, on);
        options.setOptionsEnabled(QStringLiteral("OpenMinimized"), on);
        options.setOptionsSaveEnabled(saveEnabled);
    }
}

void Menu::mnuOpenMinimized_Click()
{
    mirrorOptions(QStringLiteral("OpenMinimized"), 0, flipSetting("mnuOpenMinimized", Settings::OpenMinimized));
}

void Menu::mnuHelp_Click()
{
    // Worked out before the flip so that the running flag is set first; flipSetting reads the same
    // untouched mark and comes to the same state.
    const bool on = !m_entries.value(QStringLiteral("mnuHelp"))->isChecked();
    CommonRoutines::ShowPopupHelp = on;
    flipSetting("mnuHelp", Settings::ShowPopupHelp);
    if (on)
        toggleServices().refreshHelpWindow();
    mirrorOptions(QStringLiteral("GenSelection"), 4, on);
}

void Menu::mnuSongChange_Click()
{
    mirrorOptions(QStringLiteral("GenSelection"), 5, flipSetting("mnuSongChange", Settings::ShowSongChangePopup));
}

void Menu::mnuOntop_Click()
{
    const bool on = flipSetting("mnuOntop", Settings::KeepOnTop);
    // Applies the new state to the players at once, without waiting for a restart.
    toggleServices().playersOnTop(on);
    mirrorOptions(QStringLiteral("GenSelection"), 6, on);
}

void Menu::mnuMinToTray_Click()
{
    mirrorOptions(QStringLiteral("MinToTray"), 0, flipSetting("mnuMinToTray", Settings::MinToTray));
}

// mnuExit_Click reads this entry's mark, so the change counts from the very next Exit.
void Menu::mnuExitPrompt_Click()
{
    mirrorOptions(QStringLiteral("GenSelection"), 7, flipSetting("mnuExitPrompt", Settings::ShowExitPrompt));
}

// The one way from the menu entries to the options window, also used by mnuCDDB_Click with tab 4.
// It refuses once the exit has begun, as the window would otherwise open again while the closing
// steps are unloading it.
void Menu::openOptionsTab(int tab)
{
    if (CommonRoutines::ExitInProgress)
        return;
    toggleServices().openOptions(tab);
}

void Menu::mnuAllOptions_Click()
{
    openOptionsTab(0);
}

void Menu::mnuHotkeyChange_Click()
{
    openOptionsTab(1);
}

void Menu::mnuFileTypes_Click()
{
    openOptionsTab(2);
}

void Menu::mnuColors_Click()
{
    openOptionsTab(3);
}
