// The end of the program: the tray's Exit with its question and the windows that may refuse,
// and the closing steps that every end of the run goes through (Exit, a termination signal, the
// desktop session ending), in their fixed order.
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "Logo.h"
#include "Menu.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "services/StartTrace.h"
#include "uiservices/BoxWait.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/StartupTables.h"
#include "uiservices/SystemMonitor.h"
#include "uiservices/TrayIcon.h"

namespace {

const QString kExitQuestion = QStringLiteral("Are you sure you wish to exit the Orvalen program?");
const QString kAlarmRunning = QStringLiteral(
    "\r\n\r\n(The alarm clock is currently running!\r\nExiting will prevent the alarm clock from executing.)");
const QString kExitTitle = QStringLiteral("Exit");
constexpr int kYesNoQuestion = 36;
constexpr int kAnswerYes = 6;

} // namespace

ExitServices& Menu::exits()
{
    static ExitServices s;
    return s;
}

void Menu::mnuExit_Click()
{
    if (m_closed)
        return;
    QString question = kExitQuestion;
    if (Settings::Read(Settings::AlarmStatus) != QLatin1String("Off"))
        question += kAlarmRunning;
    if (!m_entries.value(QStringLiteral("mnuExitPrompt"))->isChecked()) {
        exitConfirmed();
        return;
    }
    // No wait for the answer: the question is answered when the user gets to it, whatever box
    // came after it.
    const QPointer<Menu> self(this);
    MsgDefs::AppMessageBox().MsgBoxAsync(
        question, kYesNoQuestion, kExitTitle,
        [self](int answer) {
            if (self && answer == kAnswerYes)
                self->exitConfirmed();
        },
        QStringLiteral("exit"));
}

void Menu::exitConfirmed()
{
    // A signal may have ended the run while the question was open.
    if (m_closed)
        return;
    // The end comes whatever else waits for an answer: the other boxes go, their questions
    // taken as cancelled.
    CommonRoutines::CloseWaitingBoxes();
    // The windows go once the waits of the boxes just closed have returned, not under the code
    // that waited on them (a player's handler after its box).
    if (OutsideCommands::Waiting()) {
        const QPointer<Menu> self(this);
        OutsideCommands::Run([self] {
            if (self)
                self->exitConfirmed();
        });
        return;
    }
    ExitServices& e = exits();
    CommonRoutines::UnloadCancelled = false;
    e.unloadPlaylistEditor();
    if (CommonRoutines::UnloadCancelled) {
        e.focusPlaylistEditor();
        return;
    }
    CommonRoutines::ExitInProgress = true;
    e.unloadOptions();
    if (CommonRoutines::UnloadCancelled) {
        CommonRoutines::ExitInProgress = false;
        e.focusOptions();
        return;
    }
    // The sleep timer first: closing it gives back the mute it set for its countdown.
    timers().unloadSleep();
    players().audio.unload();
    players().cd.unload();
    OutsideCommands::DoEvents();
    m_exitRequested = true;
    StartTrace::Mark("closing road: Exit menu");
    // The closing steps run after the tray menu's click has returned.
    QTimer::singleShot(0, this, &Menu::Form_QueryUnload);
}

void Menu::unloadOtherWindows()
{
    // Each window closes through its own closing (no question while exiting); the tray menu and
    // the main form's own children stay.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QList<QPointer<QWidget>> open;
    for (QWidget* w : windows) {
        if (w != this && !isAncestorOf(w) && w->isVisible())
            open << w;
    }
    for (const QPointer<QWidget>& w : open) {
        if (!w)
            continue;
        w->close();
        OutsideCommands::DoEvents();
    }
}

void Menu::Form_QueryUnload()
{
    closingSteps(true);
}

void Menu::CloseWithoutQuestions()
{
    closingSteps(false);
}

void Menu::closingSteps(bool unloadWindows)
{
    if (m_closed)
        return;
    m_closed = true;
    StartTrace::Mark(unloadWindows ? "closing: begun" : "closing: begun, windows left as they are");
    MenuServices& svc = services();
    CommonRoutines::ExitInProgress = true;
    TrayIcon::RemoveTrayIcon(this);
    StopHotkeys();
    if (unloadWindows) {
        exits().unloadPopups();
        exits().unloadOptions();
        OutsideCommands::DoEvents();
        timers().unloadSleep();
        unloadOtherWindows();
    }
    StartTrace::Mark("closing: icon and hotkeys gone");
    svc.closeMixer();
    StartTrace::Mark("closing: mixer closed");
    svc.closeDatabase();
    StartTrace::Mark("closing: data file closed");
    SystemMonitor::StopShellNotify();
    SystemMonitor::UnsubclassMainWindow(this);
    if (unloadWindows) {
        OutsideCommands::DoEvents();
        unloadOtherWindows();
    }
    Settings::Write(Settings::FindSongTop, QString::number(OrvalenModule::FindSongTop));
    Settings::Write(Settings::FindSongLeft, QString::number(OrvalenModule::FindSongLeft));
    Logo::unload();
    StartTrace::Mark("closing: settings written");
    // Leaves every event loop: nothing runs after the closing steps.
    QCoreApplication::exit(0);
}
