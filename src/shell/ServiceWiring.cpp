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
#include "timers/alarm/AlarmClock.h"
#include "timers/alarm/AlarmServices.h"
#include "uiservices/WindowServices.h"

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
