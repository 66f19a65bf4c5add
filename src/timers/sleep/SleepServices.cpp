/*
 * Supplies the routines that SleepServices entries start with where the program already has one:
 * the audio player's unload hook, the shared key handler, the mixer's master mute, the CD drive
 * list and the program's exit. Callers reach them through the single object sleepServices()
 * returns, so an entry replaced there changes for every caller. The two message functions stand
 * outside that table and differ only in whether the caller waits.
 */
#include "SleepServices.h"

#include <QCoreApplication>
#include <QWidget>

#include "engine/MixerModule.h"
#include "library/CurrentPlaylist.h"
#include "services/CdDrives.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/MsgDefs.h"
#include "uiservices/WindowServices.h"

namespace {

constexpr int kExclamationOk = 48;

} // namespace

SleepServices& sleepServices()
{
    static SleepServices services;
    return services;
}

void SleepServices::unloadAudioPlayerThroughHook()
{
    if (OrvalenModule::UnloadAudioPlayerHook)
        OrvalenModule::UnloadAudioPlayerHook();
}

void SleepServices::sharedKeys(QWidget* window, int keyCode, int shift)
{
    OrvalenModule::HandleFormKeyDown(window, keyCode, shift, false, false);
}

bool SleepServices::readMasterMute()
{
    return MixerModule::GetMixerSwitch(MixerModule::MasterMute);
}

void SleepServices::writeMasterMute(bool muted)
{
    MixerModule::SetMixerSwitch(MixerModule::MasterMute, muted);
}

void showSleepMessage(const QString& text)
{
    MsgDefs::AppMessageBox().MsgBox(text, kExclamationOk, QStringLiteral("Sleep Timer"));
}

void showSleepMessageFromTimer(const QString& text)
{
    MsgDefs::AppMessageBox().MsgBoxAsync(text, kExclamationOk, QStringLiteral("Sleep Timer"));
}

QStringList SleepServices::listCdDrives()
{
    CommonRoutines::GetCdDrives();
    QStringList drives = CommonRoutines::CdDriveList;
    // Empty entries go, so callers can treat each string as a drive path.
    drives.removeAll(QString());
    return drives;
}

void SleepServices::quitApplication()
{
    QCoreApplication::quit();
}
