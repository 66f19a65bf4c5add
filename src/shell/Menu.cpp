#include "Menu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>

#include <cmath>
#include <utility>

#include "Logo.h"
#include "Termination.h"
#include "UpdateCheckDay.h"
#include "platform/files/UserFolders.h"
#include "platform/ui/Units.h"
#include "players/audio/PlayAudio.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "services/StartTrace.h"
#include "uiservices/BoxWait.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/StartupTables.h"
#include "uiservices/SystemFacts.h"
#include "uiservices/SystemMonitor.h"
#include "uiservices/TrayIcon.h"

namespace {

QPointer<Menu>& slot()
{
    static QPointer<Menu> menu;
    return menu;
}

struct EntryDef {
    const char* name;
    const char* caption; // "-" is a separator
    const char* parent; // nullptr: top level
    bool checkable;
};

// clang-format off
constexpr EntryDef kTrayEntries[] = {
    {"mnuAudioMain", "Audio Playlist", nullptr, false},
    {"mnuAudio", "Start/Open Playlist", "mnuAudioMain", false},
    {"mnuAddPlaylist", "Add New Playlist", "mnuAudioMain", false},
    {"mnuUpdatePlaylist", "Update Current Playlist", "mnuAudioMain", false},
    {"mnuDeletePlaylist", "Delete Current Playlist", "mnuAudioMain", false},
    {"mnuSearchPlaylist", "Search Current Playlist", "mnuAudioMain", false},
    {"mnuSearch", "Search Computer for a Music File", nullptr, false},
    {"Separator3", "-", nullptr, false},
    {"mnuCDMain", "Music CD Player", nullptr, false},
    {"mnuCD", "Start CD Player", "mnuCDMain", false},
    {"mnuOpenCD", "Open CD Door", "mnuCDMain", false},
    {"mnuCloseCD", "Close CD Door", "mnuCDMain", false},
    {"mnuCDDB", "Change CDDB Options", "mnuCDMain", false},
    {"Separator", "-", nullptr, false},
    {"mnuSleep", "Sleep Timer", nullptr, false},
    {"mnuSleepOpen", "Open Sleep Timer", "mnuSleep", false},
    {"mnuSleepStartStop", "Turn On Sleep Timer", "mnuSleep", false},
    {"mnuAlarm", "Alarm Clock", nullptr, false},
    {"mnuAlarmOpen", "Open Alarm Clock", "mnuAlarm", false},
    {"mnuAlarmStartStop", "Turn On Alarm Clock", "mnuAlarm", false},
    {"Separator4", "-", nullptr, false},
    {"mnuOptions", "Orvalen Options", nullptr, false},
    {"mnuStartup", "Load Orvalen (in tray) at desktop start up?", "mnuOptions", true},
    {"mnuQuickLaunch", "Place a Link to Orvalen in the Quick Launch bar?", "mnuOptions", true},
    {"mnuSplash", "Display Splash Screen During Program Start Up?", "mnuOptions", true},
    {"mnuUpdateCheckAtStart", "Automatically (daily) Check for Program Updates?", "mnuOptions", true},
    {"mnuAutoStart", "Start Audio Playlist After Program Start Up?", "mnuOptions", true},
    {"mnuOpenMinimized", "Minimize Audio Playlist After Auto-Start?", "mnuOptions", true},
    {"mnuHelp", "Display Help Data in \"Popup Windows\"?", "mnuOptions", true},
    {"mnuSongChange", "Show Song-Change \"Popup Windows\"?", "mnuOptions", true},
    {"mnuOntop", "Show Music Players on Top of Other Windows?", "mnuOptions", true},
    {"mnuMinToTray", "Minimize \"Players\" to the System Tray?", "mnuOptions", true},
    {"mnuHotkeys", "Activate Hotkeys?", "mnuOptions", true},
    {"mnuExitPrompt", "Show Exit Prompt When Closing Orvalen?", "mnuOptions", true},
    {"OptionDivider", "-", "mnuOptions", false},
    {"mnuAllOptions", "Define All Options", "mnuOptions", false},
    {"mnuHotkeyChange", "Change Hotkeys", "mnuOptions", false},
    {"mnuFileTypes", "Change File Types", "mnuOptions", false},
    {"mnuColors", "Change Appearance Settings", "mnuOptions", false},
    {"mnuMixer", "Audio Mixer Settings", nullptr, false},
    {"mnuMMProperties", "Multimedia Properties", nullptr, false},
    {"separator2", "-", nullptr, false},
    {"mnuShowHelp", "Orvalen Help", nullptr, false},
    {"mnuVersion", "Check for New Version", nullptr, false},
    {"mnuAbout", "About Orvalen", nullptr, false},
    {"mnuExit", "Exit", nullptr, false},
};
// clang-format on

} // namespace

void MenuServices::toMainForm(int message)
{
    if (Menu* menu = Menu::existing())
        menu->Form_MouseMove(message);
}

Menu* Menu::instance()
{
    if (!slot())
        slot() = new Menu;
    return slot();
}

Menu* Menu::existing()
{
    return slot();
}

MenuServices& Menu::services()
{
    static MenuServices s;
    return s;
}

PlayerServices& Menu::players()
{
    static PlayerServices s;
    return s;
}

Menu::Menu()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Menu"));
    setWindowTitle(kCaption);
    buildTrayMenu();
    clsMenu::DeclareMainMenu(this, m_menuTray);
    m_timer1 = new QTimer(this);
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &Menu::Timer1_Timer);
    m_processTimer = new QTimer(this);
    m_processTimer->setInterval(100);
    connect(m_processTimer, &QTimer::timeout, this, &Menu::ProcessTimer_Timer);
    connectTrayEvents();
    connectPlayerEntries();
    connectEntries({{"mnuSearchPlaylist", &Menu::mnuSearchPlaylist_Click}});
    connectTimerEntries();
}

void Menu::buildTrayMenu()
{
    m_menuTray = new QMenu(this);
    m_menuTray->setObjectName(QStringLiteral("MenuTray"));
    QHash<QString, QMenu*> submenus;
    for (const EntryDef& def : kTrayEntries) {
        QMenu* parent = def.parent ? submenus.value(QLatin1String(def.parent)) : m_menuTray;
        QAction* action = nullptr;
        const bool opensSubmenu = std::any_of(std::begin(kTrayEntries), std::end(kTrayEntries),
            [&](const EntryDef& e) { return e.parent && qstrcmp(e.parent, def.name) == 0; });
        if (qstrcmp(def.caption, "-") == 0) {
            action = parent->addSeparator();
        } else if (opensSubmenu) {
            QMenu* sub = parent->addMenu(QString::fromUtf8(def.caption));
            sub->setObjectName(QLatin1String(def.name));
            submenus.insert(QLatin1String(def.name), sub);
            action = sub->menuAction();
        } else {
            action = parent->addAction(QString::fromUtf8(def.caption));
            action->setCheckable(def.checkable);
        }
        action->setObjectName(QLatin1String(def.name));
        m_entries.insert(QLatin1String(def.name), action);
    }
    connectToggles();
}

void Menu::connectEntries(std::initializer_list<std::pair<const char*, void (Menu::*)()>> handlers)
{
    for (const auto& [name, handler] : handlers) {
        const auto h = handler;
        // An entry chosen while a box waits (or a window yields in its work) acts once that is
        // over. Exit acts at once: the end comes whatever box is open.
        if (qstrcmp(name, "mnuExit") == 0) {
            connect(m_entries.value(QLatin1String(name)), &QAction::triggered, this, [this, h] { (this->*h)(); });
            continue;
        }
        connect(m_entries.value(QLatin1String(name)), &QAction::triggered, this, [this, h] {
            if (OutsideCommands::Waiting())
                CommonRoutines::BringWaitingBoxesForward(CommonRoutines::BoxesForward::WithTheirWindows);
            OutsideCommands::Run([menu = QPointer<Menu>(this), h] {
                if (menu)
                    (menu->*h)();
            });
        });
    }
}

void Menu::SplashStatus(const QString& text)
{
    if (!CommonRoutines::ShowSplash)
        return;
    if (Logo* logo = Logo::existing())
        logo->SetMessage(text);
    CommonRoutines::WaitSeconds(1);
}

void Menu::MeasureWindowMetrics()
{
    // A window manager draws the frames here; the metrics are what its style reports.
    const double tpp = platform::ui::TwipsPerPixel();
    const QStyle* style = QApplication::style();
    const int caption = style->pixelMetric(QStyle::PM_TitleBarHeight);
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    CommonRoutines::SizeForm1BorderWidth = int(std::nearbyint(2 * border * tpp));
    CommonRoutines::SizeForm1CaptionHeight = int(std::nearbyint((caption + 2 * border) * tpp));
    CommonRoutines::SizeForm2BorderWidth = int(std::nearbyint(2 * border * tpp));
    CommonRoutines::SizeForm2CaptionHeight = int(std::nearbyint((caption + 2 * border) * tpp));
}

void Menu::readSwitch(const char* entryName, bool on)
{
    if (QAction* a = m_entries.value(QLatin1String(entryName)))
        a->setChecked(on);
}

bool Menu::Form_Load()
{
    MenuServices& svc = services();
    m_exitRequested = false;
    MeasureWindowMetrics();
    CommonRoutines::InitMessageBox();
    MsgDefs::AppMessageBox().setDefaultTitle(QStringLiteral("Orvalen"));
    StartTrace::Mark("window metrics, message box");
    OrvalenModule::SettingsDefined = Settings::Read(Settings::Defined) != QLatin1String("No");
    CommonRoutines::HideFromTaskList(true);

    // The splash shows only when the setting is exactly the number 1 and no command was given;
    // a text that is no number shows it too (its comparison fails and is passed over).
    CommonRoutines::ShowSplash = false;
    {
        bool numeric = false;
        const double value = Settings::Read(Settings::ShowSplashScreen).trimmed().toDouble(&numeric);
        const bool splashOn = !numeric || value == 1.0;
        if (numeric)
            readSwitch("mnuSplash", splashOn);
        CommonRoutines::ShowSplash = splashOn;
    }
    if (!CommonRoutines::CommandLine.isEmpty())
        CommonRoutines::ShowSplash = false;
    if (CommonRoutines::ShowSplash) {
        Logo* logo = Logo::instance();
        logo->show();
        logo->SetMessage(logo->Message());
        CommonRoutines::WaitSeconds(1);
    }
    // A termination request stops the start-up after any step that waits; the caller then
    // runs the closing steps.
    if (Termination::Requested())
        return false;

    if (!m_menuColors)
        m_menuColors = std::make_unique<clsMenu>();
    m_menuColors->setMainMenuHwnd(this);
    SetMenuColor();

    StartTrace::Mark("tray-menu colours");
    CommonRoutines::OsIsNT = CommonRoutines::IsWindowsNT();
    // Translucent windows are the window manager's opacity property, which X11 has.
    CommonRoutines::LayeredWindowsSupported = QGuiApplication::platformName() == QLatin1String("xcb");
    const bool wow64 = CommonRoutines::IsWow64();
    const bool vista = CommonRoutines::IsWindowsVistaOrLater();
    OrvalenModule::OsIsVistaOrWow64 = wow64 || vista;

    const QString dataFolder = platform::files::dataFolder();
    QDir().mkpath(dataFolder);
    QDir::setCurrent(dataFolder);

    OrvalenModule::MyMusicFolder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (OrvalenModule::MyMusicFolder.isEmpty())
        OrvalenModule::MyMusicFolder = QDir::homePath();
    CommonRoutines::PlaylistEditorWait = false;

    StartTrace::Mark("folders");
    if (!svc.openDatabase() || Termination::Requested())
        return false;
    StartTrace::Mark("data file open");

    const bool autoStart = Settings::IsOn(Settings::Read(Settings::AutoStart));
    m_autoStartPending = autoStart;
    readSwitch("mnuAutoStart", autoStart);
    m_entries.value(QStringLiteral("mnuOpenMinimized"))->setEnabled(autoStart);
    readSwitch("mnuOpenMinimized", Settings::IsOn(Settings::Read(Settings::OpenMinimized)));
    readSwitch("mnuUpdateCheckAtStart", Settings::IsOn(Settings::Read(Settings::UpdateCheck)));
    CommonRoutines::ShowPopupHelp = Settings::IsOn(Settings::Read(Settings::ShowPopupHelp));
    readSwitch("mnuHelp", CommonRoutines::ShowPopupHelp);
    readSwitch("mnuSongChange", Settings::IsOn(Settings::Read(Settings::ShowSongChangePopup)));
    readSwitch("mnuOntop", Settings::IsOn(Settings::Read(Settings::KeepOnTop)));
    readSwitch("mnuMinToTray", Settings::IsOn(Settings::Read(Settings::MinToTray)));
    const bool hotkeys = Settings::IsOn(Settings::Read(Settings::EnableHotkeys));
    readSwitch("mnuHotkeys", hotkeys);
    m_entries.value(QStringLiteral("mnuHotkeyChange"))->setEnabled(hotkeys);
    readSwitch("mnuExitPrompt", Settings::IsOn(Settings::Read(Settings::ShowExitPrompt)));
    CommonRoutines::TranslucentPopups = Settings::IsOn(Settings::Read(Settings::TranslucentPopups));
    CommonRoutines::TranslucentPlayers = Settings::IsOn(Settings::Read(Settings::TranslucentPlayers));
    CommonRoutines::TranslucentOther = Settings::IsOn(Settings::Read(Settings::TranslucentOther));
    {
        bool ok = false;
        const int level = Settings::Read(Settings::TranslucentLevel).trimmed().toShort(&ok);
        if (ok) {
            CommonRoutines::TranslucentLevel = level;
            CommonRoutines::TranslucentAlpha = CommonRoutines::TranslucentAlphaFor(level);
        }
    }

    CommonRoutines::ExitInProgress = false;
    CommonRoutines::AppFolder = QCoreApplication::applicationDirPath();
    CommonRoutines::ExePath = QCoreApplication::applicationFilePath();
    CommonRoutines::ShortExePath = CommonRoutines::ExePath;

    StartTrace::Mark("settings read");
    if (Settings::Read(Settings::OptionsSaved) == QLatin1String("Yes")) {
        SplashStatus(QStringLiteral("PLEASE WAIT... Resetting file associations"));
        svc.resetFileAssociations();
    }
    if (Termination::Requested())
        return false;
    if (SystemMonitor::SubclassMainWindow(this))
        SystemMonitor::StartShellNotify(this);
    StartTrace::Mark("desktop notices");
    m_firstActivationPending = true;
    svc.loadWelcomeTexts();

    if (OrvalenModule::SettingsDefined) {
        m_firstRunPending = false;
        SplashStatus(QStringLiteral("PLEASE WAIT... Loading playlists"));
        // A data file without a stored choice gets it written once the icon is in the tray (see
        // the first activation): the write waits for the disk (the journal, the file, the
        // journal again), and nothing before the icon reads it back from the file.
        OrvalenModule::CurrentPlaylistID = svc.getSelectedAudioPlaylistUnstored(&m_playlistChoiceToStore);
        const bool noneRecorded = OrvalenModule::CurrentPlaylistID == 0;
        LoadPlaylists();
        if (noneRecorded) {
            // The repair rewrites the record, which must be there first.
            StorePlaylistChoice();
            RepairSelectedPlaylist();
        }
        StartTrace::Mark("playlists loaded");
        SplashStatus(QStringLiteral("PLEASE WAIT... Loading program help"));
        // The colour picker's hidden form is made once the icon is in the tray: nothing before
        // the icon shows it, and drawing its colour square costs more than the rest of the
        // start after the display connection. Whatever opens it first makes it then.
        m_colorSelectPending = true;
        if (Settings::Read(Settings::AlarmStatus) != QLatin1String("Off")) {
            SplashStatus(QStringLiteral("PLEASE WAIT... Loading alarm clock"));
            m_entries.value(QStringLiteral("mnuAlarmStartStop"))->setText(QStringLiteral("Turn Off Alarm Clock"));
            svc.loadAlarmClock();
        }
        OutsideCommands::DoEvents();
        SplashStatus(QStringLiteral("PLEASE WAIT... Performing final setup"));
    } else {
        m_firstRunPending = true;
    }
    if (Termination::Requested())
        return false;
    // The mixer's connection to the sound server is opened once the icon is in the tray: no
    // step before the icon reads it, and the connection costs as much as the rest of the start.
    m_mixerPending = true;
    CommonRoutines::CommandLine = m_startCommandLine.value_or(Settings::Read(Settings::CommandLine1));
    if (CommonRoutines::ShowSplash) {
        CommonRoutines::ShowSplash = false;
        Logo::unload();
    }
    if (m_firstRunPending) {
        m_firstRunPending = false;
        svc.runFirstTimeGuide();
        if (Termination::Requested())
            return false;
        TrayIcon::AddTrayIcon(this, QStringLiteral("Orvalen"));
    } else {
        // Started at the first activation (see there): the grabs wait for the display's answer.
        m_hotkeysPending = true;
    }
    StartTrace::Mark("form loaded");
    return true;
}

void Menu::Form_Activate()
{
    if (!m_firstActivationPending)
        return;
    StartTrace::Mark("first activation");
    m_firstActivationPending = false;
    // The hotkeys (two dozen grabs, answered by the display together) are taken once the icon is
    // in the tray, in this same turn of the event loop, so nothing that answers from the event
    // loop sees the icon without them. Only a command that opens a window at once opens
    // it before the icon, and the players' menus show the hotkey letters: then they come first.
    // A file waits for the process timer, which starts sooner without them. Switched off, they
    // are not taken at all (they were taken and let go again).
    const bool hotkeysOn = m_entries.value(QStringLiteral("mnuHotkeys"))->isChecked();
    if (!hotkeysOn) {
        m_hotkeysPending = false;
        StopHotkeys();
    } else if (m_hotkeysPending && CommandOpensWindowAtOnce(CommonRoutines::CommandLine)) {
        m_hotkeysPending = false;
        StartHotkeys();
    }
    TestCommandLine();
    if (CommonRoutines::CommandLine.size() < 4) {
        Settings::Write(Settings::CommandLine1, QString());
        CommonRoutines::CommandLine.clear();
    }
    if (m_autoStartPending) {
        m_autoStartPending = false;
        OutsideCommands::DoEvents();
        m_timer1->start();
    }
    StartTrace::Mark("command line taken");
    TrayIcon::AddTrayIcon(this, QStringLiteral("Orvalen"));
    StartTrace::Mark("tray icon added");
    if (m_playlistChoiceToStore)
        QTimer::singleShot(0, this, [this] { StorePlaylistChoice(); });
    if (m_hotkeysPending) {
        m_hotkeysPending = false;
        StartHotkeys();
        StartTrace::Mark("hotkeys");
    }
    if (m_mixerPending || m_colorSelectPending) {
        QTimer::singleShot(0, this, [this] {
            if (m_closed)
                return;
            // A file waiting for the process timer has the turns of the event loop until its
            // tick for its player (PreparePlayer); the hidden colour picker is made after it.
            if (m_colorSelectPending && !m_processTimer->isActive()) {
                m_colorSelectPending = false;
                services().loadColorSelect();
                StartTrace::Mark("colour picker loaded");
            }
            if (m_mixerPending) {
                m_mixerPending = false;
                services().openMixer();
                StartTrace::Mark("mixer open");
            }
        });
    }
    if (m_entries.value(QStringLiteral("mnuUpdateCheckAtStart"))->isChecked())
        CheckForUpdateAtStart();
    if (m_processTimer->isActive())
        QTimer::singleShot(0, this, [this] { PreparePlayer(); });
}

void Menu::SetMenuColor()
{
    // Where a StatusNotifier host shows the tray menu itself (over D-Bus), no colour reaches it;
    // the call still succeeds.
    if (!m_menuColors)
        m_menuColors = std::make_unique<clsMenu>();
    const auto entry = OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme);
    if (!entry)
        return;
    m_menuColors->SetBkgColor(m_menuColors->MainMenuHwnd(), *entry, true);
}

void Menu::LoadPlaylists()
{
    OrvalenModule::PlaylistCount = 0;
    OrvalenModule::PlaylistNames = {QString()};
    OrvalenModule::PlaylistIDs = {0};
    for (const auto& [id, name] : services().audioPlaylists()) {
        if (name.isEmpty())
            continue;
        ++OrvalenModule::PlaylistCount;
        OrvalenModule::PlaylistIDs << id;
        OrvalenModule::PlaylistNames << name.trimmed();
    }
    if (OrvalenModule::CurrentPlaylistID == 0 && OrvalenModule::PlaylistCount > 0)
        OrvalenModule::CurrentPlaylistID = OrvalenModule::PlaylistIDs[1];
}

void Menu::StorePlaylistChoice()
{
    const std::optional<qint64> choice = std::exchange(m_playlistChoiceToStore, std::nullopt);
    if (!choice || m_closed)
        return;
    const qint64 goOn = services().storeSelectedAudioPlaylist(*choice);
    if (OrvalenModule::CurrentPlaylistID == *choice)
        OrvalenModule::CurrentPlaylistID = goOn;
}

void Menu::RepairSelectedPlaylist()
{
    // A record of "none" while playlists exist (the first playlist saved, then the program ended
    // with the editor still open) would leave the tray's playlist entries on nothing. The stored
    // choice takes its place when it names a playlist, else the first playlist.
    if (OrvalenModule::PlaylistCount < 1)
        return;
    bool ok = false;
    const qint64 stored = Settings::Read(Settings::AudioPlaylistSelected).trimmed().toLongLong(&ok);
    const qint64 id = ok && OrvalenModule::PlaylistIDs.indexOf(stored) >= 1 ? stored : OrvalenModule::PlaylistIDs[1];
    OrvalenModule::CurrentPlaylistID = id;
    Settings::Write(Settings::AudioPlaylistSelected, QString::number(id));
    services().setSelectedAudioPlaylist(id);
}

void Menu::CheckForUpdateAtStart()
{
    // A setting that is missing or reads as no date counts as a year back: the check runs.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate last = UpdateCheckDay::StoredDay(Settings::Read(Settings::UpdateCheckLast), QLocale(), now.date());
    if (last != now.date()) {
        services().checkForUpdate();
        Settings::Write(Settings::UpdateCheckLast, UpdateCheckDay::Stamp(now));
    }
}

void Menu::Timer1_Timer()
{
    m_timer1->stop();
    if (CommonRoutines::ExitInProgress)
        return;
    AudioPlayerServices& audio = players().audio;
    if (OrvalenModule::AudioPlayerActive) {
        if (QWidget* window = audio.window()) {
            if (window->isMinimized())
                window->showNormal();
            window->show();
        }
    } else {
        StartAudioPlaylist(true, false);
        if (OrvalenModule::CurrentPlaylistID == 0)
            return;
    }
    audio.showControls();
    if (m_entries.value(QStringLiteral("mnuOpenMinimized"))->isChecked()) {
        OutsideCommands::DoEvents();
        if (QWidget* window = audio.window()) {
            // A shown player is minimised in place, so that its own handling of the minimise has
            // the last word: with "to the tray" it stays hidden there. showMinimized() shows the
            // window again after that handling, which left it minimised on the desktop until the
            // window manager's answer came, and only then hid it, depending on the load.
            if (window->isVisible())
                window->setWindowState(window->windowState() | Qt::WindowMinimized);
            else
                window->showMinimized();
        }
        ShowSongBalloon();
    } else {
        // Brought up to date with the tray menu, which enables it again.
        enableEntry("mnuAudio", false);
        OutsideCommands::DoEvents();
        focusWindow(audio.window());
    }
}

bool Menu::CommandUnderWay() const
{
    const PlayAudio* audio = PlayAudio::existing();
    return m_processTimer->isActive() || m_processingCommand || (audio && audio->LoadPending());
}

void Menu::ProcessTimer_Timer()
{
    // The file opens in the player once a box or a window's yield is over: the player's own
    // load may be what waits. The timer looks again at its next tick.
    if (OutsideCommands::Waiting())
        return;
    m_processTimer->stop();
    {
        const QScopedValueRollback processing(m_processingCommand, true);
        ProcessCommand();
    }
    players().audio.dropPrepared();
    Settings::Write(Settings::CommandLine1, QString());
    CommonRoutines::CommandLine.clear();
    Q_EMIT CommandFinished();
    if (m_colorSelectPending) {
        QTimer::singleShot(0, this, [this] {
            if (m_closed || !m_colorSelectPending)
                return;
            m_colorSelectPending = false;
            services().loadColorSelect();
        });
    }
}
