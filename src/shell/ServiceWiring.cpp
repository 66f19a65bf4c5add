#include "ServiceWiring.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include "Logo.h"
#include "Menu.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "engine/MixerModule.h"
#include "engine/VolumeSteps.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "library/PlayerTagReader.h"
#include "platform/mci/Mci.h"
#include "players/cd/PlayCD.h"
#include "services/AssociationMaintenance.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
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
    OrvalenModule::LoadPlaylistsHook = [] {
        if (Menu* menu = Menu::existing())
            menu->LoadPlaylists();
    };
    installCdPlayer(svc);
}
