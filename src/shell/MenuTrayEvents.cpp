// The tray icon's mouse messages and the tray menu's entry states: a double click opens a player,
// a right click opens the tray menu, and resting the pointer on the icon shows the current-song
// notice after a delay and keeps it while the pointer stays.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "Menu.h"
#include "engine/MixerModule.h"
#include "engine/modCDAudio.h"
#include "services/CdDrives.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "uiservices/BoxWait.h"
#include "uiservices/IconLocator.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/TrayIcon.h"
#include "uiservices/WindowServices.h"

namespace {

constexpr int kHoverDelayMs = 1500;
constexpr int kHoverWatchMs = 200;
// The notice's close timer while the pointer moves over the icon, and while it rests there.
constexpr int kNoticeAfterHoverMs = 3000;
constexpr int kNoticeOnIconMs = 200;
// Set for one turn of the message loop before the hover's interval: events queued meanwhile (a
// further mouse message, a tick) find the timer off with a long interval.
constexpr int kNoticeParkedMs = 10000;

const QString kNoPlaylistsPrompt
    = QStringLiteral("You do not have any playlists defined.\r\nDo you wish to create one now?");
const QString kNoPlaylistsTitle = QStringLiteral("Create New Playlist");
constexpr int kYesNoQuestion = 36;

bool playerActive()
{
    return OrvalenModule::AudioPlayerActive || CommonRoutines::CdPlayerActive;
}

QTimer* songCloseTimer()
{
    return OrvalenModule::WindowHooks().songCloseTimer();
}

// The notice's close timer off, a new interval, and on again.
void restartSongCloseTimer(int intervalMs)
{
    if (QTimer* timer = songCloseTimer()) {
        timer->stop();
        timer->setInterval(intervalMs);
        timer->start();
    }
}

} // namespace

void Menu::connectTrayEvents()
{
    m_timer2 = new QTimer(this);
    m_timer2->setInterval(kHoverDelayMs);
    connect(m_timer2, &QTimer::timeout, this, &Menu::Timer2_Timer);
    m_timer3 = new QTimer(this);
    m_timer3->setInterval(kHoverWatchMs);
    connect(m_timer3, &QTimer::timeout, this, &Menu::Timer3_Timer);

    // Whoever shows the menu (our right click, an embedding host on its own, a status-notifier
    // host over the bus), it is brought up to date first, once.
    connect(m_menuTray, &QMenu::aboutToShow, this, [this] {
        if (!m_trayMenuFresh)
            UpdateTrayMenu();
        m_trayMenuFresh = false;
    });
    OrvalenModule::WindowServiceHooks& hooks = OrvalenModule::WindowHooks();
    hooks.trayEntry = [](const QString& name) -> QAction* {
        Menu* menu = Menu::existing();
        return menu ? menu->entry(name) : nullptr;
    };
    hooks.stopHoverDelay = [] {
        if (Menu* menu = Menu::existing())
            menu->Timer2()->stop();
    };
    hooks.stopHoverTimers = [] {
        if (Menu* menu = Menu::existing()) {
            menu->Timer2()->stop();
            menu->Timer3()->stop();
        }
    };
    TrayIcon::SetContextMenu(m_menuTray);
}

void Menu::enableEntry(const char* entryName, bool on)
{
    if (QAction* a = m_entries.value(QLatin1String(entryName)))
        a->setEnabled(on);
}

void Menu::UpdateTrayMenu()
{
    MenuServices& svc = services();
    // 1. A pending file is dropped once the user turns to the menu.
    CommonRoutines::CommandLine.clear();
    // 2. The launcher marks from the files.
    UpdateShortcutMarks();
    // 3-6. Playlist entries.
    enableEntry("mnuAudio", OrvalenModule::PlaylistCount >= 1);
    enableEntry("mnuAddPlaylist", true);
    if (OrvalenModule::CurrentPlaylistID == 0)
        OrvalenModule::CurrentPlaylistID = svc.getSelectedAudioPlaylist();
    const bool current = OrvalenModule::PlaylistCount != 0 && OrvalenModule::CurrentPlaylistID != 0;
    for (const char* name : {"mnuUpdatePlaylist", "mnuDeletePlaylist", "mnuSearchPlaylist"})
        enableEntry(name, current);
    // 7. The alarm caption.
    m_entries.value(QStringLiteral("mnuAlarmStartStop"))
        ->setText(Settings::Read(Settings::AlarmStatus) != QLatin1String("Off")
                ? QStringLiteral("Turn Off Alarm Clock")
                : QStringLiteral("Turn On Alarm Clock"));
    // 8. The CD player entry.
    updateCdEntry();
    // 9. The door entries follow the drives there are.
    CommonRoutines::GetCdDrives();
    enableEntry("mnuOpenCD", CommonRoutines::CdDriveCount > 0);
    enableEntry("mnuCloseCD", CommonRoutines::CdDriveCount > 0);
    // 10. Nothing that plays without a sound device.
    if (MixerModule::GetSoundDevices() == 0) {
        for (const char* name : {"mnuAudio", "mnuAddPlaylist", "mnuCD", "mnuAlarm", "mnuSleep"})
            enableEntry(name, false);
    }
}

void Menu::updateCdEntry()
{
    CommonRoutines::GetAudioCdDrives();
    if (CommonRoutines::CdDriveCount == 0) {
        enableEntry("mnuCD", false);
        return;
    }
    QWidget* cdPlayer = players().cd.window();
    if (CommonRoutines::CdPlayerActive && m_entries.value(QStringLiteral("mnuMinToTray"))->isChecked() && cdPlayer
        && cdPlayer->isMinimized()) {
        enableEntry("mnuCD", true);
        return;
    }
    if (modCDAudio::CDIsPlaying() || players().cd.cdInitialized()) {
        enableEntry("mnuCD", false);
        return;
    }
    // The drive collection: every CD drive, whether it holds a disc now.
    bool ready = false;
    CommonRoutines::GetCdDrives();
    for (const QString& drive : CommonRoutines::CdDriveList.mid(0, CommonRoutines::CdDriveCount)) {
        const CommonRoutines::DriveObject d = CommonRoutines::DriveObject::forPath(drive);
        ready = ready || (d.DriveType == CommonRoutines::kDriveTypeCdRom && d.IsReady());
    }
    enableEntry("mnuCD", ready);
}

void Menu::Form_MouseMove(int message)
{
    switch (message) {
    case TrayIcon::WM_LBUTTONDBLCLK:
        m_timer2->stop();
        // Under a box the player comes to the front with it, which is what the click asks.
        if (OutsideCommands::Waiting()
            && CommonRoutines::BringWaitingBoxesForward(CommonRoutines::BoxesForward::WithTheirWindows))
            return;
        OutsideCommands::Run([menu = QPointer<Menu>(this)] {
            if (menu)
                menu->openPlayerOnDoubleClick();
        });
        return;
    case TrayIcon::WM_RBUTTONUP:
        m_timer2->stop();
        openTrayMenu();
        return;
    default:
        break;
    }
    // Hover.
    if (OrvalenModule::SongPopupVisible) {
        QPointer<QTimer> timer = songCloseTimer();
        if (!timer)
            return;
        timer->stop();
        timer->setInterval(kNoticeParkedMs);
        OutsideCommands::DoEvents();
        if (timer) {
            timer->setInterval(kNoticeAfterHoverMs);
            timer->start();
        }
        return;
    }
    if (!playerActive())
        return;
    OrvalenModule::EnableTimer(OrvalenModule::HoverWatchedByIconPlace() ? m_timer3 : m_timer2);
}

void Menu::openPlayerOnDoubleClick()
{
    if (OrvalenModule::AudioPlayerActive) {
        mnuAudio_Click();
        return;
    }
    if (CommonRoutines::CdPlayerActive) {
        mnuCD_Click();
        return;
    }
    UpdateTrayMenu();
    if (m_entries.value(QStringLiteral("mnuAudio"))->isEnabled()) {
        mnuAudio_Click();
    } else if (m_entries.value(QStringLiteral("mnuCD"))->isEnabled()) {
        mnuCD_Click();
    } else if (m_entries.value(QStringLiteral("mnuAddPlaylist"))->isEnabled()) {
        offerNewPlaylist();
    }
}

void Menu::offerNewPlaylist()
{
    // A second double click while the question is open brings it to the front.
    const QPointer<Menu> self(this);
    MsgDefs::AppMessageBox().MsgBoxAsync(kNoPlaylistsPrompt, kYesNoQuestion, kNoPlaylistsTitle, [self](int answer) {
        if (self && !self->m_closed && answer == MsgBoxEnhanced::IDYES)
            self->mnuAddPlaylist_Click();
    });
}

void Menu::openTrayMenu()
{
    // An embedding host has shown the menu itself on the button's press.
    if (m_menuTray->isVisible())
        return;
    UpdateTrayMenu();
    m_trayMenuFresh = true;
    m_menuTray->popup(QCursor::pos());
    if (!m_menuTray->isVisible())
        m_trayMenuFresh = false;
}

void Menu::Timer2_Timer()
{
    m_timer2->stop();
    m_timer3->stop();
    ShowSongBalloonDelayed();
    if (OrvalenModule::SongPopupVisible)
        OrvalenModule::RestartTimer(songCloseTimer());
}

void Menu::Timer3_Timer()
{
    if (!OrvalenModule::HoverWatchedByIconPlace()) {
        m_timer3->stop();
        if (OrvalenModule::SongPopupVisible)
            OrvalenModule::RestartTimer(songCloseTimer());
        else if (playerActive())
            OrvalenModule::EnableTimer(m_timer2);
        return;
    }
    IconLocator::IsCursorOnTrayIcon();
    if (IconLocator::TrayIconRect.Contains(QCursor::pos())) {
        if (OrvalenModule::SongPopupVisible)
            restartSongCloseTimer(kNoticeOnIconMs);
        else if (playerActive())
            OrvalenModule::EnableTimer(m_timer2);
        return;
    }
    m_timer2->stop();
    m_timer3->stop();
    if (OrvalenModule::SongPopupVisible)
        OrvalenModule::ClosePopups();
}

void Menu::ShowSongBalloon()
{
    showSongBalloon(false);
}

void Menu::ShowSongBalloonDelayed()
{
    showSongBalloon(true);
}

void Menu::showSongBalloon(bool delayed)
{
    if (OrvalenModule::SongPopupVisible) {
        if (delayed)
            restartSongCloseTimer(kNoticeOnIconMs);
        else
            OrvalenModule::RestartTimer(songCloseTimer());
        return;
    }
    PlayerServices& p = players();
    QWidget* player = nullptr;
    std::function<void()> displayBalloon;
    if (OrvalenModule::AudioPlayerActive) {
        player = p.audio.window();
        displayBalloon = p.audio.displayBalloon;
    } else if (CommonRoutines::CdPlayerActive) {
        player = p.cd.window();
        displayBalloon = p.cd.displayBalloon;
    } else {
        return;
    }
    // A player minimised to the tray is hidden, and the window system may no longer report it
    // minimised: out of sight all the same.
    if (player && (player->isMinimized() || !player->isVisible())) {
        displayBalloon();
        return;
    }
    const bool keptOnTop = m_entries.value(QStringLiteral("mnuOntop"))->isChecked();
    const bool inFront = player && QApplication::activeWindow() == player;
    if (!keptOnTop && !inFront)
        displayBalloon();
}
