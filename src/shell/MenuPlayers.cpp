// The tray menu's player, playlist, search, CD, mixer and multimedia entries, and the one road
// into the audio player. Only one player window exists at a time: opening the audio player
// closes the CD player window and the reverse.
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "Menu.h"
#include "Termination.h"
#include "engine/MixerModule.h"
#include "engine/modCDAudio.h"
#include "platform/mci/Mci.h"
#include "platform/ui/Units.h"
#include "services/CdDrives.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/WindowServices.h"

namespace {

const QString kNoSoundText = QStringLiteral("Your computer is not configured to play audio files");
const QString kNoSoundTitle = QStringLiteral("Sound Setup");
constexpr int kOkExclamation = 48;
const QString kNoCdText = QStringLiteral("No valid CDs are available");
const QString kNoCdTitle = QStringLiteral("CD Player");

// The drive dialog keeps this far from the work area's right and bottom edges.
constexpr int kDriveDialogRightTwips = 360;
constexpr int kDriveDialogBottomTwips = 120;

// The volume control program's tab of the output and input devices' configuration.
const QString kConfigurationTab = QStringLiteral("--tab=5");

bool exiting()
{
    return CommonRoutines::ExitInProgress;
}

// Out of minimised, and shown.
void restoreAndShow(QWidget* window)
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
}

QRect workAreaTwips()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const double tpp = platform::ui::TwipsPerPixel();
    return QRect(
        qRound(area.x() * tpp), qRound(area.y() * tpp), qRound(area.width() * tpp), qRound(area.height() * tpp));
}

} // namespace

void OpenerServices::firstCdDrive(const Placement&)
{
    modCDAudio::DriveSelectCancelled = false;
    if (CommonRoutines::CdDriveCount > 0)
        CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(CommonRoutines::CdDriveList.value(0));
}

void Menu::connectPlayerEntries()
{
    m_timer4 = new QTimer(this);
    m_timer4->setInterval(50);
    m_timer4->setSingleShot(true);
    connect(m_timer4, &QTimer::timeout, this, [] { focusWindow(players().cd.window()); });
    connectEntries({
        {"mnuAudio", &Menu::mnuAudio_Click},
        {"mnuAddPlaylist", &Menu::mnuAddPlaylist_Click},
        {"mnuUpdatePlaylist", &Menu::mnuUpdatePlaylist_Click},
        {"mnuDeletePlaylist", &Menu::mnuDeletePlaylist_Click},
        {"mnuSearch", &Menu::mnuSearch_Click},
        {"mnuCD", &Menu::mnuCD_Click},
        {"mnuOpenCD", &Menu::mnuOpenCD_Click},
        {"mnuCloseCD", &Menu::mnuCloseCD_Click},
        {"mnuCDDB", &Menu::mnuCDDB_Click},
        {"mnuMixer", &Menu::mnuMixer_Click},
        {"mnuMMProperties", &Menu::mnuMMProperties_Click},
    });
}

void Menu::NoSoundMessage()
{
    // Once the end is asked for, the box would only hold up the closing steps that close it.
    if (Termination::Requested())
        return;
    MsgDefs::AppMessageBox().MsgBoxAsync(kNoSoundText, kOkExclamation, kNoSoundTitle);
}

bool Menu::soundReady()
{
    // The first count loads the sound libraries, which a busy machine takes seconds over: an end
    // asked for meanwhile opens nothing, box or window, for the closing steps to close again.
    const bool none = MixerModule::GetSoundDevices() == 0;
    if (none)
        NoSoundMessage();
    return !none && !Termination::Requested();
}

void Menu::focusWindow(QWidget* window)
{
    if (!window)
        return;
    window->activateWindow();
    window->setFocus();
}

void Menu::StartAudioPlaylist(bool quiet, bool loadOnly)
{
    if (exiting())
        return;
    MenuServices& svc = services();
    AudioPlayerServices& audio = players().audio;
    players().cd.unload();
    if (modCDAudio::CDIsPlaying())
        modCDAudio::CDStop();
    if (!soundReady())
        return;
    OrvalenModule::CurrentPlaylistID = svc.getSelectedAudioPlaylist();
    qint64 first = 0;
    bool selectedExists = false;
    for (qint64 id : svc.audioPlaylistIds()) {
        if (first == 0)
            first = id;
        selectedExists = selectedExists || id == OrvalenModule::CurrentPlaylistID;
    }
    if (!selectedExists) {
        // The selected playlist went meanwhile (or never was): the lowest audio playlist.
        OrvalenModule::CurrentPlaylistID = first;
        if (first < 1) {
            audio.unload();
            if (!quiet)
                offerNewPlaylist();
            return;
        }
        Settings::Write(Settings::AudioPlaylistSelected, QString::number(first));
        svc.setSelectedAudioPlaylist(first);
    }
    if (OrvalenModule::AudioPlayerActive && audio.window()
        && audio.currentPlaylist() != OrvalenModule::CurrentPlaylistID) {
        audio.unload();
        OutsideCommands::DoEvents();
    }
    const QPointer<QWidget> window = audio.load();
    if (!window)
        return;
    audio.setCurrentPlaylist(OrvalenModule::CurrentPlaylistID);
    audio.setLarge(false);
    if (loadOnly)
        return;
    const auto unminimise
        = [&window] { window->setWindowState(window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)); };
    if (!quiet) {
        // The window the user asked for is on the screen before its first song opens: the
        // sound output's start is the slow part of a first open. The automatic start (quiet)
        // keeps the window back until then, as it may go on minimised.
        unminimise();
        OrvalenModule::ShowBeforeLoading(window);
        // Events ran while it showed: a command handed over meanwhile (the CD player) may have
        // closed the player and deleted its window.
        if (!window)
            return;
    }
    audio.getNextItem(false);
    // The first song's message waits for the user, with the same risk.
    if (!window)
        return;
    window->show();
    audio.focusPauseButton();
    unminimise();
    audio.showControls();
    OrvalenModule::AudioPlayerActive = true;
}

void Menu::mnuAudio_Click()
{
    if (exiting())
        return;
    AudioPlayerServices& audio = players().audio;
    if (OrvalenModule::AudioPlayerActive && audio.currentPlaylist() == OrvalenModule::CurrentPlaylistID) {
        // It shows the current playlist: back into view, neither reloaded nor restarted; only a
        // player the alarm opened is set playing again, once.
        restoreAndShow(audio.window());
        audio.playIfCalledFromAlarm();
    } else {
        if (OrvalenModule::AudioPlayerActive) {
            audio.unload();
            OutsideCommands::DoEvents();
        }
        StartAudioPlaylist(false, false);
        if (OrvalenModule::CurrentPlaylistID == 0)
            return;
    }
    audio.showControls();
    enableEntry("mnuAudio", false);
    OutsideCommands::DoEvents();
    focusWindow(audio.window());
}

void Menu::mnuAddPlaylist_Click()
{
    if (exiting())
        return;
    players().open.openPlaylistEditor(0, OrvalenModule::PlaylistCount != 0);
}

void Menu::mnuUpdatePlaylist_Click()
{
    if (exiting())
        return;
    OrvalenModule::CurrentPlaylistID = services().getSelectedAudioPlaylist();
    players().open.openPlaylistEditor(OrvalenModule::CurrentPlaylistID, true);
}

void Menu::mnuDeletePlaylist_Click()
{
    if (exiting())
        return;
    MenuServices& svc = services();
    OrvalenModule::CurrentPlaylistID = svc.getSelectedAudioPlaylist();
    const qint64 id = OrvalenModule::CurrentPlaylistID;
    if (const std::optional<QString> name = svc.playlistName(id))
        svc.deletePlaylist(id, *name);
}

void Menu::mnuSearch_Click()
{
    if (exiting())
        return;
    // The search window enables the entry again when it closes.
    enableEntry("mnuSearch", false);
    if (!players().open.openFileSearch())
        enableEntry("mnuSearch", true);
}

void Menu::mnuCD_Click()
{
    if (exiting())
        return;
    if (!soundReady())
        return;
    CdPlayerServices& cd = players().cd;
    if (CommonRoutines::CdPlayerActive && cd.window()) {
        restoreAndShow(cd.window());
        enableEntry("mnuCD", false);
    } else {
        players().audio.unload();
        if (modCDAudio::CDIsPlaying())
            return;
        if (!FindAudioCdInDrives())
            return;
        CommonRoutines::CommandLine.clear();
        cd.loadAudio(false);
    }
    cd.showControls();
    OutsideCommands::DoEvents();
    focusWindow(cd.window());
}

QPoint Menu::DriveDialogPlace(const QRect& workAreaTwips, const QSize& dialogTwips)
{
    // From the work area's edges, wherever the work area starts on the screen.
    const int right = workAreaTwips.x() + workAreaTwips.width();
    const int bottom = workAreaTwips.y() + workAreaTwips.height();
    return QPoint(
        right - dialogTwips.width() - kDriveDialogRightTwips, bottom - dialogTwips.height() - kDriveDialogBottomTwips);
}

// Chooses the drive to start the CD player on; false when cancelled (no audio CD, or the user
// cancelled the drive dialog).
bool Menu::FindAudioCdInDrives()
{
    CommonRoutines::GetAudioCdDrives();
    if (CommonRoutines::CdDriveCount == 0)
        return false;
    if (CommonRoutines::CdDriveCount == 1) {
        for (const QString& drive : CommonRoutines::CdDriveList.mid(0, CommonRoutines::CdDriveCount)) {
            const CommonRoutines::DriveObject d = CommonRoutines::DriveObject::forPath(drive);
            if (d.DriveType == CommonRoutines::kDriveTypeCdRom && d.IsReady()
                && CommonRoutines::CdTrackFileExists(CommonRoutines::CdTrackFilePath(drive, 1))) {
                CommonRoutines::DriveItem = d;
                break;
            }
        }
        return true;
    }
    players().open.chooseCdDrive([](const QSize& size) { return DriveDialogPlace(workAreaTwips(), size); });
    return !modCDAudio::DriveSelectCancelled;
}

// Chooses the drive for the door commands; false when cancelled (no drive: the message).
bool Menu::FindAudioCdDrive()
{
    if (modCDAudio::CDIsPlaying())
        return true;
    CommonRoutines::GetCdDrives();
    if (CommonRoutines::CdDriveCount == 0) {
        MsgDefs::AppMessageBox().MsgBoxAsync(kNoCdText, 0, kNoCdTitle);
        return false;
    }
    if (CommonRoutines::CdDriveCount == 1) {
        CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(CommonRoutines::CdDriveList.value(0));
        return true;
    }
    players().open.chooseCdDrive([](const QSize& size) { return DriveDialogPlace(workAreaTwips(), size); });
    return !modCDAudio::DriveSelectCancelled;
}

// Closing every media device ends the audio player's file too: it is stopped first, as a stop,
// so that its end does not start the next song of the playlist.
void Menu::stopAudioForDoor()
{
    if (players().audio.window())
        players().audio.stopPlaying();
}

void Menu::mnuOpenCD_Click()
{
    if (exiting() || !FindAudioCdDrive())
        return;
    if (!modCDAudio::CDIsPlaying())
        modCDAudio::CDReopen();
    modCDAudio::CDOpenDoor();
    stopAudioForDoor();
    modCDAudio::MciCloseAll();
    players().cd.unload();
}

void Menu::mnuCloseCD_Click()
{
    if (exiting() || !FindAudioCdDrive() || modCDAudio::CDIsPlaying())
        return;
    // A failed query counts as no disc present.
    QString answer;
    if (platform::mci::sendString(QStringLiteral("status cd media present"), &answer) != platform::mci::kOk)
        answer.clear();
    if (answer.trimmed() == QLatin1String("true"))
        return;
    modCDAudio::CDReopen();
    modCDAudio::CDCloseDoor();
    stopAudioForDoor();
    modCDAudio::MciCloseAll();
}

void Menu::mnuCDDB_Click()
{
    openOptionsTab(4);
}

void Menu::mnuMixer_Click()
{
    MixerModule::OpenVolumeControl();
}

void Menu::mnuMMProperties_Click()
{
    MixerModule::OpenVolumeControl({kConfigurationTab});
}
