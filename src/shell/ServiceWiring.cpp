#include "ServiceWiring.h"

#include <QAction>

#include "Logo.h"
#include "Menu.h"
#include "engine/MixerModule.h"
#include "engine/VolumeSteps.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "library/PlayerTagReader.h"
#include "platform/mci/Mci.h"
#include "services/AssociationMaintenance.h"
#include "services/CommonRoutines.h"
#include "timers/sleep/SleepServices.h"
#include "timers/sleep/SleepTimer.h"
#include "uiservices/WindowServices.h"
#include "widgets/PushButton.h"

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
    };
}
