// The tray menu's alarm-clock and sleep-timer entries, its "Activate Hotkeys?" entry and the
// help, version and about entries at its foot.
#include <QAction>
#include <QApplication>
#include <QScopedValueRollback>

#include "Menu.h"
#include "Termination.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"

namespace {

const QString kAlarmTurnOn = QStringLiteral("Turn On Alarm Clock");
const QString kAlarmTurnOff = QStringLiteral("Turn Off Alarm Clock");
const QString kAlarmNotice = QStringLiteral("The Orvalen alarm clock");
const QString kSleepNotice = QStringLiteral("The Orvalen sleep timer");
const QString kTurnedOff = QStringLiteral("has been turned off.");
const QString kTurnedOn = QStringLiteral("has been turned on.");
// The sleep timer's switch reads this while its countdown is off.
const QString kSleepSwitchOff = QStringLiteral("Turn &On");
// The options window's General box that shows the hotkey switch.
constexpr int kHotkeysBox = 8;

} // namespace

TimerServices& Menu::timers()
{
    static TimerServices s;
    return s;
}

void Menu::connectTimerEntries()
{
    connectEntries({
        {"mnuAlarmOpen", &Menu::mnuAlarmOpen_Click},
        {"mnuAlarmStartStop", &Menu::mnuAlarmStartStop_Click},
        {"mnuSleepOpen", &Menu::mnuSleepOpen_Click},
        {"mnuSleepStartStop", &Menu::mnuSleepStartStop_Click},
        {"mnuShowHelp", &Menu::mnuShowHelp_Click},
        {"mnuVersion", &Menu::mnuVersion_Click},
        {"mnuAbout", &Menu::mnuAbout_Click},
        {"mnuExit", &Menu::mnuExit_Click},
    });
    QAction* hotkeys = m_entries.value(QStringLiteral("mnuHotkeys"));
    connect(hotkeys, &QAction::triggered, this, [this, hotkeys](bool checked) {
        // The menu has flipped the mark already; the handler flips it itself.
        hotkeys->setChecked(!checked);
        mnuHotkeys_Click();
    });
}

void Menu::StartHotkeys()
{
    services().startHotkeys();
}

void Menu::StopHotkeys()
{
    services().stopHotkeys();
}

void Menu::mnuHotkeys_Click()
{
    QAction* entry = m_entries.value(QStringLiteral("mnuHotkeys"));
    const bool on = !entry->isChecked();
    entry->setChecked(on);
    if (on)
        StartHotkeys();
    else
        StopHotkeys();
    Settings::Write(Settings::EnableHotkeys, Settings::OneZeroText(on));
    m_entries.value(QStringLiteral("mnuHotkeyChange"))->setEnabled(on);
    mirrorOptions(QStringLiteral("GenSelection"), kHotkeysBox, on);
}

void Menu::mnuAlarmOpen_Click()
{
    if (CommonRoutines::ExitInProgress)
        return;
    if (!soundReady())
        return;
    timers().showAlarm();
}

void Menu::mnuAlarmStartStop_Click()
{
    if (CommonRoutines::ExitInProgress)
        return;
    TimerServices& t = timers();
    // Unloading under the exiting flag makes the window go without its own questions.
    CommonRoutines::ExitInProgress = true;
    t.unloadAlarm();
    // A termination request that came meanwhile keeps the program ending.
    CommonRoutines::ExitInProgress = Termination::Requested();
    OutsideCommands::DoEvents();
    QAction* entry = m_entries.value(QStringLiteral("mnuAlarmStartStop"));
    if (entry->text() != kAlarmTurnOn) {
        t.unloadTrayMessage();
        entry->setText(kAlarmTurnOn);
        Settings::Write(Settings::AlarmStatus, QStringLiteral("Off"));
        t.showTrayMessage(kAlarmNotice, kTurnedOff);
    } else {
        entry->setText(kAlarmTurnOff);
        Settings::Write(Settings::AlarmStatus, QStringLiteral("On"));
        t.loadAlarm();
    }
}

void Menu::mnuSleepOpen_Click()
{
    if (CommonRoutines::ExitInProgress)
        return;
    TimerServices& t = timers();
    if (QWidget* window = t.sleepWindow()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        return;
    }
    if (!soundReady())
        return;
    t.showSleep();
}

void Menu::mnuSleepStartStop_Click()
{
    // The switch lets the event loop run while it opens the window, starts the music and shows
    // its notice. A second press arriving meanwhile (the hotkey again, the tray entry) would
    // switch the timer inside the first one, and one of the two notices would tell the other
    // state: a press while the switch is still being carried out belongs to it.
    if (CommonRoutines::ExitInProgress || m_sleepSwitching)
        return;
    const QScopedValueRollback<bool> switching(m_sleepSwitching, true);
    TimerServices& t = timers();
    if (t.sleepWindow()) {
        t.sleepButtonClick();
    } else {
        mnuSleepOpen_Click();
        OutsideCommands::DoEvents();
        if (!t.sleepWindow())
            return; // no sound device: the message has shown and the timer stays off
        t.sleepButtonClick();
    }
    t.unloadTrayMessage();
    OutsideCommands::DoEvents();
    t.showTrayMessage(kSleepNotice, t.sleepButtonCaption() == kSleepSwitchOff ? kTurnedOff : kTurnedOn);
    OutsideCommands::DoEvents();
    focusWindow(t.sleepWindow());
}

void Menu::mnuShowHelp_Click()
{
    services().showWelcomeHelp();
}

void Menu::mnuVersion_Click()
{
    services().checkVersion();
}

void Menu::mnuAbout_Click()
{
    if (!CommonRoutines::ExitInProgress)
        services().showAbout();
}
