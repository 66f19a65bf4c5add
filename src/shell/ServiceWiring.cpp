#include "ServiceWiring.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include "Logo.h"
#include "Menu.h"
#include "engine/MixerModule.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "library/PlayerTagReader.h"
#include "platform/mci/Mci.h"
#include "players/cd/CdPlayerStart.h"
#include "players/cd/PlayCD.h"
#include "services/AssociationMaintenance.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"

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

// The CD player's ties to the main form: its tray marks and entry, its part of the transport
// actions, and the tray entry and command lines that open it.
void installCdPlayer(MenuServices& svc)
{
    CdPlayerServices& cd = PlayCD::services();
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
    svc.testCommandLine = [previous = svc.testCommandLine] { return CdPlayerStart::OpenCommandLine() || previous(); };
    // The tray menu is made after the services; its entry is connected once the loop runs.
    QTimer::singleShot(0, qApp, [] {
        if (Menu* menu = Menu::existing(); menu && menu->entry(QStringLiteral("mnuCD")))
            QObject::connect(
                menu->entry(QStringLiteral("mnuCD")), &QAction::triggered, qApp, &CdPlayerStart::StartFromTray);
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
    OrvalenModule::LoadPlaylistsHook = [] {
        if (Menu* menu = Menu::existing())
            menu->LoadPlaylists();
    };
    installCdPlayer(svc);
}
