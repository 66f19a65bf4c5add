#include "ServiceWiring.h"

#include "AudioPlayerWiring.h"
#include "HotkeyWiring.h"
#include "Logo.h"
#include "Menu.h"
#include "SongWindowsWiring.h"
#include "about/frmAbout.h"
#include "controls/chrome/AboutBoxHook.h"
#include "controls/chrome/Button.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "engine/MixerModule.h"
#include "engine/VolumeSteps.h"
#include "help/HelpScreen.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "library/PlayerTagReader.h"
#include "library/editor/PlayListEditor.h"
#include "options/OptionsEntry.h"
#include "platform/mci/Mci.h"
#include "players/cd/PlayCD.h"
#include "services/AssociationMaintenance.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/Settings.h"
#include "timers/alarm/AlarmClock.h"
#include "timers/alarm/AlarmServices.h"
#include "timers/sleep/SleepServices.h"
#include "timers/sleep/SleepTimer.h"
#include "uiservices/WindowServices.h"
#include "update/InternetUpdate.h"
#include "update/UpdateKey.h"
#include "widgets/PushButton.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QSslConfiguration>
#include <QTabBar>
#include <QTimer>

namespace {

QList<QPair<qint64, QString>> readAudioPlaylists()
{
    QList<QPair<qint64, QString>> playlists;
    DbAccess::Rows rows = DatabaseOperations::DbConnection.rows(QStringLiteral(
        "SELECT PlaylistID, PlaylistName FROM PlaylistHeader WHERE PlaylistType = 'A' ORDER BY PlaylistName"));
    while (rows.next())
        playlists.append({rows.int64(0).value_or(0), rows.text(1)});
    return playlists;
}

bool entryChecked(const char* name)
{
    Menu* menu = Menu::existing();
    QAction* entry = menu ? menu->entry(QLatin1String(name)) : nullptr;
    return entry && entry->isChecked();
}

// The CD player window for the main form's tray entries and command line, its tray marks and
// entry, and its part of the transport actions.
void installCdPlayer(MenuServices& svc)
{
    PlayCDServices& cd = PlayCD::services();
    cd.keepOnTop = [] { return entryChecked("mnuOntop"); };
    cd.minimizeToTray = [] { return entryChecked("mnuMinToTray"); };
    cd.enableCdEntry = [](bool enabled) {
        if (Menu* menu = Menu::existing(); menu && menu->entry(QStringLiteral("mnuCD")))
            menu->entry(QStringLiteral("mnuCD"))->setEnabled(enabled);
    };
    svc.transportAction = [previous = svc.transportAction](int action) {
        PlayCD* player = PlayCD::existing();
        if (!OrvalenModule::AudioPlayerActive && CommonRoutines::CdPlayerActive && player)
            player->RunTransportAction(static_cast<OrvalenModule::TransportAction>(action));
        else
            previous(action);
    };

    CdPlayerServices& shell = Menu::players().cd;
    shell.window = []() -> QWidget* { return PlayCD::existing(); };
    shell.unload = [] {
        if (PlayCD* player = PlayCD::existing())
            player->Unload();
    };
    shell.loadAudio = [](bool keepListShown) { PlayCD::instance()->LoadAudio(keepListShown); };
    shell.showControls = [] {
        if (PlayCD* player = PlayCD::existing()) {
            player->Slider2()->setVisible(true);
            player->Check1()->setVisible(true);
            player->Slider1()->setVisible(true);
        }
    };
    shell.displayBalloon = [] { PlayCD::services().displayBalloon(); };
    shell.cdInitialized = [] {
        const PlayCD* player = PlayCD::existing();
        return player && player->CDInitialized;
    };
}

// The main form's update control (InternetUpdate1), made on first use: the system's certificate
// authorities, the program's own signing key, the download folder from the settings.
InternetUpdate* updateControl()
{
    static QPointer<InternetUpdate> control;
    if (!control) {
        control = new InternetUpdate({ORVALEN_VERSION_MAJOR, ORVALEN_VERSION_MINOR},
            {QSslConfiguration::systemCaCertificates(), UpdateKey::PublicKey()}, Menu::existing());
        control->setUpdateFile(QStringLiteral("orvaleninstall.run"));
        // An installer that has started ends the program the normal way.
        QObject::connect(control, &InternetUpdate::UpdateStarted, [] {
            if (Menu* menu = Menu::existing())
                menu->entry(QStringLiteral("mnuExit"))->trigger();
        });
    }
    control->setDownloadURL(Settings::Read(Settings::DownloadURL));
    return control;
}

// The daily check says nothing unless there is a newer version; the menu entry tells every
// outcome.
void checkForUpdate(bool showMessage)
{
    InternetUpdate* control = updateControl();
    control->setShowStatus(true);
    control->setShowMessage(showMessage);
    control->TestAndUpdate();
}

void connectEntry(const char* name, const std::function<void()>& handler)
{
    if (QAction* entry = Menu::instance()->entry(QLatin1String(name)))
        QObject::connect(entry, &QAction::triggered, entry, handler);
}

void installHelpAndAbout()
{
    HelpScreen::services().setShowHelpEnabled = [](bool enabled) {
        if (Menu* menu = Menu::existing())
            menu->entry(QStringLiteral("mnuShowHelp"))->setEnabled(enabled);
    };
    frmAbout::services().versionCheck = [] { checkForUpdate(true); };
    controls::SetAboutBoxHook(&frmAbout::ShowModal);
    connectEntry("mnuShowHelp", [] { HelpScreen::ShowCentred(HelpScreen::services().welcomeHelpText()); });
    connectEntry("mnuVersion", [] { checkForUpdate(true); });
    connectEntry("mnuAbout", &frmAbout::ShowModeless);
}

void installOptions()
{
    OptionsServices& options = OptionsEntry::services();
    options.trayMark = [](const QString& name) {
        const QAction* entry = Menu::instance()->entry(name);
        return entry && entry->isChecked();
    };
    options.showHelpEnabled = [] { return Menu::instance()->entry(QStringLiteral("mnuShowHelp"))->isEnabled(); };
    options.optionsHelpText = [] { return HelpScreen::services().optionsHelpText(); };
    HelpScreenServices& help = HelpScreen::services();
    help.optionsOpen = &OptionsEntry::OptionsOpen;
    help.optionsHelpButton = []() -> QWidget* {
        OptionsEntry* window = OptionsEntry::existing();
        return window ? static_cast<QWidget*>(window->HelpButton()) : nullptr;
    };

    ToggleServices& toggles = Menu::toggleServices();
    toggles.optionsOpen = [] { return OptionsEntry::existing() != nullptr; };
    toggles.optionsSaveEnabled = [] {
        OptionsEntry* window = OptionsEntry::existing();
        return window && window->saveButton()->isEnabled();
    };
    toggles.setOptionsSaveEnabled = [](bool enabled) {
        if (OptionsEntry* window = OptionsEntry::existing())
            window->saveButton()->setEnabled(enabled);
    };
    toggles.setOptionsCheck = [](const QString& control, int box, bool checked) {
        if (OptionsEntry* window = OptionsEntry::existing())
            window->SetCheck(control, box, checked);
    };
    toggles.setOptionsEnabled = [](const QString& control, bool enabled) {
        if (OptionsEntry* window = OptionsEntry::existing())
            window->SetControlEnabled(control, enabled);
    };
    toggles.openOptions = [](int tab) {
        OptionsEntry* window = OptionsEntry::instance();
        window->CloseOnSave = false;
        window->show();
        window->raise();
        window->activateWindow();
        QCoreApplication::processEvents();
        if (OptionsEntry* still = OptionsEntry::existing())
            still->TabControl()->setCurrentIndex(tab);
    };
}

QList<qint64> readAudioPlaylistIds()
{
    QList<qint64> ids;
    DbAccess::Rows rows = DatabaseOperations::DbConnection.rows(
        QStringLiteral("SELECT PlaylistID FROM PlaylistHeader WHERE PlaylistType = 'A' ORDER BY PlaylistID"));
    while (rows.next()) {
        if (const auto id = rows.int64(0); id && *id != 0)
            ids.append(*id);
    }
    return ids;
}

std::optional<QString> readPlaylistName(qint64 id)
{
    DbAccess::Rows rows = DatabaseOperations::DbConnection.rows(
        QStringLiteral("SELECT PlaylistName FROM PlaylistHeader WHERE PlaylistID = ?"), {id});
    if (!rows.next())
        return std::nullopt;
    return rows.text(0);
}

// The sleep window shown and given the focus on its switch (the tray's open entry).
SleepTimer* showSleepTimer()
{
    SleepTimer* timer = SleepTimer::instance();
    timer->showNormal();
    timer->raise();
    timer->activateWindow();
    timer->sleepButton->setFocus();
    return timer;
}

// The tray menu's sleep entries, and what the sleep windows reach in the tray menu.
void installSleepTimer(Menu* menu)
{
    SleepServices& sleep = sleepServices();
    sleep.setStartStopCaption = [menu](const QString& caption) {
        if (QAction* entry = menu->entry(QStringLiteral("mnuSleepStartStop")))
            entry->setText(caption);
    };
    sleep.setSleepEntryEnabled = [menu](bool enabled) {
        if (QAction* entry = menu->entry(QStringLiteral("mnuSleep")))
            entry->setEnabled(enabled);
    };
    sleep.audioEntryEnabled = [menu] {
        QAction* entry = menu->entry(QStringLiteral("mnuAudio"));
        return !entry || entry->isEnabled();
    };
    // The players as the tray menu reaches them.
    sleep.openAudioPlaylist = [menu] { menu->mnuAudio_Click(); };
    sleep.unloadAudioPlayer = [] { Menu::players().audio.unload(); };
    sleep.unloadCdPlayer = [] { Menu::players().cd.unload(); };
    sleep.loadCdPlayer = [](bool fromAlarm) { Menu::players().cd.loadAudio(fromAlarm); };
    // An accepted power-off leaves through the tray's Exit: tray icon removed, database closed.
    sleep.exitProgram = [menu] {
        if (QAction* exit = menu->entry(QStringLiteral("mnuExit")))
            exit->trigger();
    };
    if (QAction* open = menu->entry(QStringLiteral("mnuSleepOpen")))
        QObject::connect(open, &QAction::triggered, menu, [] {
            if (!CommonRoutines::ExitInProgress)
                showSleepTimer();
        });
    if (QAction* startStop = menu->entry(QStringLiteral("mnuSleepStartStop")))
        QObject::connect(startStop, &QAction::triggered, menu, [] {
            if (!CommonRoutines::ExitInProgress)
                showSleepTimer()->sleepButton_Click();
        });
}

void installAlarmClock(MenuServices& svc)
{
    svc.loadAlarmClock = [] { AlarmClock::Load(); };
    AlarmServices& alarm = alarmServices();
    alarm.testCommandLine = [] {
        if (Menu* menu = Menu::existing())
            menu->TestCommandLine();
    };
    alarm.setTrayAlarmCaption = [](const QString& caption) {
        if (Menu* menu = Menu::existing()) {
            if (QAction* entry = menu->entry(QStringLiteral("mnuAlarmStartStop")))
                entry->setText(caption);
        }
    };
}

} // namespace

void installServices()
{
    MenuServices& svc = Menu::services();
    svc.openDatabase = [] { return DatabaseOperations::OpenDatabase(); };
    svc.closeDatabase = [] { DatabaseOperations::CloseDatabase(); };
    svc.audioPlaylists = &readAudioPlaylists;
    svc.getSelectedAudioPlaylist = [] { return OrvalenModule::GetSelectedAudioPlaylist(); };
    svc.audioPlaylistIds = &readAudioPlaylistIds;
    svc.playlistName = &readPlaylistName;
    svc.setSelectedAudioPlaylist = [](qint64 id) { OrvalenModule::SetSelectedAudioPlaylist(id); };
    svc.deletePlaylist = [](qint64 id, const QString& name) { OrvalenModule::DeletePlaylist(id, name); };
    svc.openMixer = [] { MixerModule::OpenMixerOnFirstUse(0); };
    svc.closeMixer = [] { MixerModule::CloseMixer(); };
    svc.resetFileAssociations = [] { AssociationMaintenance::ResetFileAssociations(); };
    installAlarmClock(svc);
    svc.checkForUpdate = [] { checkForUpdate(false); };
    installHelpAndAbout();
    installOptions();
    MixerModule::SetMciCommandSender(
        [](const QString& command) { return quint32(platform::mci::sendString(command)); });

    DatabaseOperations::ShowSplashStatus = [](const QString& text) {
        if (Logo* logo = Logo::existing())
            logo->SetMessage(text);
    };
    PlayerTagReader::Install();
    OrvalenModule::WindowServiceHooks& windows = OrvalenModule::WindowHooks();
    windows.stepVolume = [](qint16 direction) { CommonRoutines::StepVolume(direction); };
    windows.toggleMute = [] { CommonRoutines::ToggleMute(); };
    installSleepTimer(Menu::instance());
    OrvalenModule::LoadPlaylistsHook = [] {
        if (Menu* menu = Menu::existing())
            menu->LoadPlaylists();
        // The editor's name list follows playlists added or deleted elsewhere.
        if (PlayListEditor* editor = PlayListEditor::existing())
            editor->PlaylistsChanged();
    };
    Menu::players().open.openPlaylistEditor = &PlayListEditor::Open;
    PlayListEditor::hooks().openAudioPlayer = [] {
        if (Menu* menu = Menu::existing())
            menu->mnuAudio_Click();
    };
    installAudioPlayer();
    installCdPlayer(svc);
    installHotkeys();
    installSongWindows();
}
