#include "ServiceWiring.h"

#include "Logo.h"
#include "Menu.h"
#include "engine/MixerModule.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "library/PlayerTagReader.h"
#include "platform/mci/Mci.h"
#include "services/AssociationMaintenance.h"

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

} // namespace

void installServices()
{
    MenuServices& svc = Menu::services();
    svc.openDatabase = [] { return DatabaseOperations::OpenDatabase(); };
    svc.closeDatabase = [] { DatabaseOperations::CloseDatabase(); };
    svc.audioPlaylists = &readAudioPlaylists;
    svc.getSelectedAudioPlaylist = [] { return OrvalenModule::GetSelectedAudioPlaylist(); };
    svc.openMixer = [] { MixerModule::OpenMixerOnFirstUse(0); };
    svc.closeMixer = [] { MixerModule::CloseMixer(); };
    svc.resetFileAssociations = [] { AssociationMaintenance::ResetFileAssociations(); };
    MixerModule::SetMciCommandSender(
        [](const QString& command) { return quint32(platform::mci::sendString(command)); });

    DatabaseOperations::ShowSplashStatus = [](const QString& text) {
        if (Logo* logo = Logo::existing())
            logo->SetMessage(text);
    };
    PlayerTagReader::Install();
    OrvalenModule::LoadPlaylistsHook = [] {
        if (Menu* menu = Menu::existing())
            menu->LoadPlaylists();
    };
}
