#include "ServiceWiring.h"

#include <QAction>

#include "Logo.h"
#include "Menu.h"
#include "about/frmAbout.h"
#include "controls/chrome/AboutBoxHook.h"
#include "controls/chrome/Button.h"
#include "engine/MixerModule.h"
#include "engine/VolumeSteps.h"
#include "help/HelpScreen.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "library/PlayerTagReader.h"
#include "options/OptionsEntry.h"
#include "platform/mci/Mci.h"
#include "services/AssociationMaintenance.h"
#include "services/Settings.h"
#include "timers/alarm/AlarmClock.h"
#include "timers/alarm/AlarmServices.h"
#include "uiservices/WindowServices.h"
#include "update/InternetUpdate.h"
#include "update/UpdateKey.h"
#include "widgets/PushButton.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QSslConfiguration>
#include <QTabBar>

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
    svc.openMixer = [] { MixerModule::OpenMixer(0); };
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
    OrvalenModule::LoadPlaylistsHook = [] {
        if (Menu* menu = Menu::existing())
            menu->LoadPlaylists();
    };
}
