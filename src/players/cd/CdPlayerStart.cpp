#include "CdPlayerStart.h"

#include <QApplication>
#include <QTimer>

#include "CdPlayRules.h"
#include "PlayCD.h"
#include "engine/MixerModule.h"
#include "engine/modCDAudio.h"
#include "services/CdDrives.h"
#include "services/CommonRoutines.h"
#include "services/Settings.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/MsgDefs.h"

namespace CdPlayerStart {

namespace {

// The wait between taking a track file from the command line and opening it.
constexpr int kCommandDelayMs = 100;

void clearCommandLine()
{
    CommonRoutines::CommandLine.clear();
    Settings::Write(Settings::CommandLine1, QString());
}

// Shows the player window again, restored from the task bar or the tray.
void showPlayer(PlayCD* player)
{
    if (player->isMinimized())
        player->showNormal();
    player->show();
    player->raise();
    player->activateWindow();
}

} // namespace

void StartFromTray()
{
    if (MixerModule::GetSoundDevices() == 0) {
        MsgDefs::AppMessageBox().MsgBox(
            QStringLiteral("Your computer is not configured to play audio files"), 48, QStringLiteral("Sound Setup"));
        return;
    }
    if (PlayCD* player = PlayCD::existing(); player && CommonRoutines::CdPlayerActive) {
        showPlayer(player);
        return;
    }
    PlayCD::services().unloadAudioPlayer();
    if (modCDAudio::CDIsPlaying())
        return;
    CommonRoutines::GetAudioCdDrives();
    if (CommonRoutines::CdDriveCount < 1)
        return;
    // Several drives with a disc: the first stands in for the user's choice.
    CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(CommonRoutines::CdDriveList.first());
    clearCommandLine();
    PlayCD* player = PlayCD::instance();
    player->LoadAudio(false);
    if (PlayCD* shown = PlayCD::existing())
        showPlayer(shown);
}

bool OpenCommandLine()
{
    const QString line = CommonRoutines::CommandLine.trimmed();
    if (line.isEmpty())
        return false;
    CommonRoutines::GetCdDrives();
    const QString root = CdPlayRules::DriveForPath(line, CommonRoutines::CdDriveList);
    if (root.isEmpty())
        return false;
    const bool isTrack = CdPlayRules::RequestedTrack(line) > 0;
    if (isTrack && !CommonRoutines::CdTrackFileExists(line))
        return false;
    CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(root);
    if (!isTrack) {
        // A drive root: the player opens on that drive, by the disc's play order.
        clearCommandLine();
        PlayCD::instance()->LoadAudio(false);
        return true;
    }
    QTimer::singleShot(kCommandDelayMs, qApp, [] {
        PlayCD::instance()->LoadAudio(false);
        clearCommandLine();
    });
    return true;
}

} // namespace CdPlayerStart
