/*
 * Joins the windows, the library, the timers and the tray menu by filling tables of callbacks, so
 * that each side calls through a table and not the other's class. installServices is the entry: it
 * fills some tables itself and leaves the rest to the install functions. The callbacks mostly look
 * their window up when they run: existing() may give null and the call then does nothing or
 * returns a neutral value, while instance() is used as a window without a check. Tables such as
 * Menu::players() are shared state read at call time, so an entry may be used in a callback before
 * the line that fills it has run, but not called before then.
 */
#include "ServiceWiring.h"

#include "AbovePlayers.h"
#include "AudioPlayerWiring.h"
#include "FirstTimeGuide.h"
#include "HotkeyWiring.h"
#include "Logo.h"
#include "Menu.h"
#include "NoticeWiring.h"
#include "OptionsWiring.h"
#include "SongWindowsWiring.h"
#include "TimerWiring.h"
#include "WelcomeTexts.h"
#include "about/frmAbout.h"
#include "controls/chrome/AboutBoxHook.h"
#include "controls/chrome/Button.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "controls/lists/DarkGrid.h"
#include "editor/PlayListEditor.h"
#include "engine/MixerModule.h"
#include "engine/VolumeSteps.h"
#include "filesearch/FindFiles.h"
#include "help/HelpScreen.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "library/LibraryMessages.h"
#include "library/PlayerTagReader.h"
#include "options/OptionsEntry.h"
#include "options/colorselect/ColorSelect.h"
#include "platform/mci/Mci.h"
#include "players/audio/PlayAudio.h"
#include "players/audio/SequenceOptions.h"
#include "players/cd/CDDriveSelect.h"
#include "players/cd/CdLookup.h"
#include "players/cd/CdTitles.h"
#include "players/cd/PlayCD.h"
#include "players/cd/titles/CDTitle.h"
#include "services/AssociationMaintenance.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "services/StartTrace.h"
#include "timers/alarm/AlarmClock.h"
#include "timers/alarm/AlarmServices.h"
#include "timers/hotkeys/Hotkeys.h"
#include "timers/sleep/SleepServices.h"
#include "timers/sleep/SleepTimer.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/WindowServices.h"
#include "update/InternetUpdate.h"
#include "update/UpdateKey.h"
#include "widgets/PushButton.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

namespace {

// Answers false for three cases alike: no menu yet, no entry of that name, or an entry without its
// mark. Callers therefore need no check of their own during start-up or closing.
bool entryChecked(const char* name)
{
    Menu* menu = Menu::existing();
    QAction* entry = menu ? menu->entry(QLatin1String(name)) : nullptr;
    return entry && entry->isChecked();
}

// The CD player window for the main form's tray entries and command line, its tray marks and
// entry, and its part of the transport actions.
// The CD player's side of the main form's transport actions: the player's own part of each, and
// its track numbers for the row moves.
class PlayCdTransport final : public CdTransport {
public:
    // The pointer is taken as it is and used unchecked in every method, so the caller must pass a
    // live window; cdTransport() tests for that first.
    explicit PlayCdTransport(PlayCD* player)
        : m_player(player)
    {
    }
    void Run(OrvalenModule::TransportAction action) override { m_player->RunTransportAction(action); }
    void Jump(int seconds, bool forward) override
    {
        if (forward)
            m_player->JumpForward(seconds);
        else
            m_player->JumpBackward(seconds);
    }
    int CurrentTrack() const override { return m_player->CurrentTrack; }
    int NmbrTracks() const override { return m_player->NmbrTracks; }
    void PlayTrack(int track) override
    {
        // PreviousTrack is cleared before the row moves, so anything the row change sets off
        // already finds 0 there and not the track played before. The track number is used as the
        // row unchanged: track 3 selects row 3.
        m_player->PreviousTrack = 0;
        m_player->SongList()->setRow(track);
    }

private:
    // Borrowed, not owned: the adapter neither closes nor deletes the window and is of use only
    // while that window lives.
    PlayCD* m_player;
};

// Gives the menu an adapter for the CD window as it is now, or null when there is none or it is
// already closing. Each successful call replaces the static adapter and so destroys the one handed
// out before: use the pointer at once and ask again next time, never keep it.
CdTransport* cdTransport()
{
    static std::unique_ptr<PlayCdTransport> adapter;
    PlayCD* player = PlayCD::existing();
    if (!player || player->Closing())
        return nullptr;
    adapter = std::make_unique<PlayCdTransport>(player);
    return adapter.get();
}

void installCdActions()
{
    ActionServices& actions = Menu::actions();
    // The function itself is stored, not its result, so the menu gets a fresh answer at each
    // action and follows the CD window as it comes and goes.
    actions.cd = &cdTransport;
    actions.minimizeCd = [] {
        if (PlayCD* player = PlayCD::existing())
            player->Header_FormMinimize();
    };
    actions.unloadCdTitleEditor = [] { PlayCD::services().unloadTitleEditor(); };
    // Hands out the address of the window's own flag, so the caller can change it as well as read
    // it. The test on player comes before the comparison: without it, a null window would match a
    // player that does not exist. Any window other than the two players gives null.
    actions.itsOnTop = [](QWidget* window) -> bool* {
        if (PlayCD* player = PlayCD::existing(); player && window == player)
            return &player->ItsOnTop;
        if (PlayAudio* player = PlayAudio::existing(); player && window == player)
            return &player->ItsOnTop;
        return nullptr;
    };
    // These three send the CD window's wishes to the menu instead of acting in the window. The way
    // back is PlayCdTransport, whose methods call the player's own part, so the two directions
    // must stay apart: pointing one of these at the adapter would go round the menu.
    PlayCDServices& cd = PlayCD::services();
    cd.transportAction = [](OrvalenModule::TransportAction action) {
        if (Menu* menu = Menu::existing())
            menu->RunTransportAction(action);
    };
    cd.jumpBackward = [](int seconds) {
        if (Menu* menu = Menu::existing())
            menu->JumpBackward(seconds);
    };
    cd.jumpForward = [](int seconds) {
        if (Menu* menu = Menu::existing())
            menu->JumpForward(seconds);
    };
}

void installCdPlayer()
{
    PlayCDServices& cd = PlayCD::services();
    cd.keepOnTop = [] { return entryChecked("mnuOntop"); };
    cd.minimizeToTray = [] { return entryChecked("mnuMinToTray"); };
    // The bytes qPrintable makes live until the end of the full expression, which covers the call.
    // entryChecked reads them as Latin-1, so this holds for entry names in plain ASCII.
    cd.menuChecked = [](const QString& name) { return entryChecked(qPrintable(name)); };
    cd.openTitleEditor = [](int left, int top) {
        if (PlayCD* player = PlayCD::existing())
            CDTitle::Open(player, left, top);
    };
    cd.unloadTitleEditor = &CDTitle::UnloadExisting;
    // The play-order pop-up the audio player shows also serves the CD player: it reads the
    // order to mark from the request and hands the pick back through it.
    cd.openSequenceOptions = [](const PlayCDServices::SequenceRequest& request) {
        // There is one set of hooks for the CD player, and each opening overwrites it. It has to
        // be filled before Display, or the pop-up would work with the order and the receiver of an
        // earlier request.
        SequenceOptions::CdPlayerHooks& hooks = SequenceOptions::cdPlayer();
        // The order and the receiver are copied into the lambdas, because request is only a
        // reference and may be gone when the user picks. The order marked is thus the one at the
        // time of opening.
        hooks.playSequence = [current = request.current] { return current; };
        hooks.choose = [picked = request.picked](const QString&, int row) {
            // An empty std::function throws when called, so a request without a receiver is tested
            // for here and its pick is dropped. The text of the choice is ignored; only the row
            // goes back.
            if (picked)
                picked(row);
        };
        hooks.focusSelector = [] {
            if (PlayCD* player = PlayCD::existing()) {
                player->activateWindow();
                player->pOption()->setFocus();
            }
        };
        SequenceOptions* popup = SequenceOptions::instance();
        popup->setTop(request.top);
        popup->setLeft(request.left);
        popup->Display(request.maxHeight, request.maxWidth, request.onTop);
    };
    cd.sequenceOptionsOpen = [] { return SequenceOptions::existing() != nullptr; };
    cd.unloadSequenceOptions = [] {
        if (SequenceOptions* popup = SequenceOptions::existing())
            popup->HideIt();
    };
    cd.enableCdEntry = [](bool enabled) {
        // The entry is looked up once for the test and again for the change, so a menu that has no
        // such entry is left alone.
        if (Menu* menu = Menu::existing(); menu && menu->entry(QStringLiteral("mnuCD")))
            menu->entry(QStringLiteral("mnuCD"))->setEnabled(enabled);
    };
    installCdActions();

    // From here the defaults of CdPlayerServices, which do nothing, are replaced one by one; the
    // tray entries, the timers and the file search all reach the CD window through them.
    CdPlayerServices& shell = Menu::players().cd;
    shell.window = []() -> QWidget* { return PlayCD::existing(); };
    shell.unload = [] {
        if (PlayCD* player = PlayCD::existing())
            player->Unload();
    };
    // Uses instance() where the other entries of this table use existing(): loading needs a
    // window, while asking, hiding or unloading must be content with none.
    shell.loadAudio = [](bool keepListShown) { PlayCD::instance()->LoadAudio(keepListShown); };
    shell.showControls = [] {
        if (PlayCD* player = PlayCD::existing()) {
            player->Slider2()->setVisible(true);
            player->Check1()->setVisible(true);
            player->Slider1()->setVisible(true);
        }
    };
    shell.displayBalloon = [] {
        if (PlayCD* player = PlayCD::existing())
            player->DisplayBalloon();
    };
    Menu::players().open.chooseCdDrive = [](const OpenerServices::Placement& place) { CDDriveSelect::Choose(place); };
    shell.cdInitialized = [] {
        // No window counts as no disc loaded, the same answer as the default gives.
        const PlayCD* player = PlayCD::existing();
        return player && player->CDInitialized;
    };
}

// The main form's update control (InternetUpdate1), made on first use: the system's certificate
// authorities, the program's own signing key, the download folder from the settings.
InternetUpdate* updateControl()
{
    // One control serves the daily check and the menu entry. QPointer turns null by itself if the
    // control is destroyed, so the next call makes a new one, with its file name and its
    // connection, instead of using a dead pointer.
    static QPointer<InternetUpdate> control;
    if (!control) {
        control = new InternetUpdate(
            {ORVALEN_VERSION_MAJOR, ORVALEN_VERSION_MINOR}, {{}, UpdateKey::PublicKey(), true}, Menu::existing());
        control->setUpdateFile(QStringLiteral("orvaleninstall.run"));
        // An installer that has started ends the program the normal way.
        QObject::connect(control, &InternetUpdate::UpdateStarted, [] {
            StartTrace::Mark("closing road: installer started, Exit follows");
            if (Menu* menu = Menu::existing())
                menu->entry(QStringLiteral("mnuExit"))->trigger();
        });
    }
    // Stands outside the block above on purpose of order: the address is read from the settings at
    // every call, so a changed setting counts for the next check although the control is kept.
    control->setDownloadURL(Settings::Read(Settings::DownloadURL));
    return control;
}

// The daily check says nothing unless there is a newer version; the menu entry tells every
// outcome.
void checkForUpdate(bool showMessage)
{
    InternetUpdate* control = updateControl();
    // Both switches are set before each check because the control is shared: after a check from
    // the menu entry, showMessage is still true, and the silent daily check must turn it off
    // again.
    control->setShowStatus(true);
    control->setShowMessage(showMessage);
    control->TestAndUpdate();
}

void installHelpAndAbout()
{
    HelpScreen::services().setShowHelpEnabled = [](bool enabled) {
        if (Menu* menu = Menu::existing())
            menu->entry(QStringLiteral("mnuShowHelp"))->setEnabled(enabled);
    };
    frmAbout::services().versionCheck = [] { checkForUpdate(true); };
    controls::SetAboutBoxHook(&frmAbout::ShowModal);
    MenuServices& svc = Menu::services();
    // Goes through the help table when it runs, so it does not matter that welcomeHelpText is
    // filled only a few lines further down.
    svc.showWelcomeHelp = [] { HelpScreen::ShowCentred(HelpScreen::services().welcomeHelpText()); };
    svc.checkVersion = [] { checkForUpdate(true); };
    svc.showAbout = &frmAbout::ShowModeless;
    HelpScreenServices& help = HelpScreen::services();
    help.welcomeHelpText = [] { return OrvalenModule::WelcomeHelpText; };
    help.optionsHelpText = [] { return OrvalenModule::OptionsHelpText; };
    help.playlistHelpText = [] { return OrvalenModule::PlaylistHelpText; };
    // The texts are held in OrvalenModule and the three getters above return them as they stand at
    // the call, so this has to run before help is shown. The options text depends on
    // LayeredWindowsSupported, which must have its final value by then; a later change does not
    // alter the text.
    svc.loadWelcomeTexts = [] {
        OrvalenModule::WelcomeHelpText = WelcomeTexts::Welcome();
        OrvalenModule::OptionsHelpText = WelcomeTexts::Options(CommonRoutines::LayeredWindowsSupported);
        OrvalenModule::PlaylistHelpText = WelcomeTexts::Playlist();
    };
    svc.runFirstTimeGuide = &FirstTimeGuide::Run;
}

void installOptions()
{
    // The colour picker is loaded hidden during start-up (after the first run).
    Menu::services().loadColorSelect = [] { ColorSelect::Load(); };
    OptionsServices& options = OptionsEntry::services();
    options.defaultCddbServer = [] { return QString::fromLatin1(modCDAudio::kDefaultCddbServer); };
    // A name without an entry reads as unmarked here, and the two setters below ignore it, so an
    // unknown name passes silently.
    options.trayMark = [](const QString& name) {
        const QAction* entry = Menu::instance()->entry(name);
        return entry && entry->isChecked();
    };
    options.showHelpEnabled = [] { return Menu::instance()->entry(QStringLiteral("mnuShowHelp"))->isEnabled(); };
    // What Apply pushes into the running program.
    options.setTrayMark = [](const QString& name, bool checked) {
        if (QAction* entry = Menu::instance()->entry(name))
            entry->setChecked(checked);
    };
    options.setTrayEnabled = [](const QString& name, bool enabled) {
        if (QAction* entry = Menu::instance()->entry(name))
            entry->setEnabled(enabled);
    };
    options.setMenuColor = [] { Menu::instance()->SetMenuColor(); };
    options.resetFileAssociations = [] { return AssociationMaintenance::ResetFileAssociations(); };
    options.closeDialogs = &OptionsWiring::CloseDialogs;
    options.setPlayersOnTop = &OptionsWiring::SetPlayersOnTop;
    options.stopHotkeys = [] { Hotkeys::Unload(); };
    options.startHotkeys = [] { Hotkeys::Load(); };
    options.recolourWindows = &OptionsWiring::RecolourWindows;
    // Passes the question on to the help table, so there is a single source for this text.
    options.optionsHelpText = [] { return HelpScreen::services().optionsHelpText(); };
    HelpScreenServices& help = HelpScreen::services();
    help.optionsOpen = &OptionsEntry::OptionsOpen;
    help.optionsHelpButton = []() -> QWidget* {
        OptionsEntry* window = OptionsEntry::existing();
        return window ? static_cast<QWidget*>(window->HelpButton()) : nullptr;
    };

    // The tray menu's hold on the options window: each change made in the menu is mirrored there
    // only while the window is open. Without one the setters do nothing and the save button counts
    // as disabled.
    ToggleServices& toggles = Menu::toggleServices();
    toggles.optionsOpen = [] { return OptionsEntry::existing() != nullptr; };
    toggles.optionsSaveEnabled = [] {
        OptionsEntry* window = OptionsEntry::existing();
        return window && window->saveButton()->isEnabled();
    };
    toggles.setOptionsSaveEnabled = [](bool enabled) {
        if (OptionsEntry* window = OptionsEntry::existing())
            window->saveButton()->setEnabled(enabled);
    };
    toggles.setOptionsCheck = [](const QString& control, int box, bool checked) {
        if (OptionsEntry* window = OptionsEntry::existing())
            window->SetCheck(control, box, checked);
    };
    toggles.setOptionsEnabled = [](const QString& control, bool enabled) {
        if (OptionsEntry* window = OptionsEntry::existing())
            window->SetControlEnabled(control, enabled);
    };
    toggles.openOptions = [](int tab) {
        OptionsEntry* window = OptionsEntry::instance();
        // Set before the window is shown, as instance() may hand back a window that still carries
        // the value of an earlier use.
        window->CloseOnSave = false;
        window->show();
        window->raise();
        window->activateWindow();
        OutsideCommands::DoEvents();
        // Handling the waiting events can close the window, so the earlier pointer is not trusted
        // after DoEvents and the window is asked for again. The tab is chosen only if it is still
        // there.
        if (OptionsEntry* still = OptionsEntry::existing())
            still->TabControl()->setCurrentIndex(tab);
    };
}

QList<qint64> readAudioPlaylistIds()
{
    QList<qint64> ids;
    DbAccess::Rows rows = DatabaseOperations::DbConnection.rows(
        QStringLiteral("SELECT PlaylistID FROM PlaylistHeader WHERE PlaylistType = 'A' ORDER BY PlaylistID"));
    while (rows.next()) {
        // Null and 0 are left out, since 0 stands for "no playlist" elsewhere, for example in
        // currentPlaylist. Rows 0, 3, null and 7 would give the list 3, 7; no usable row gives an
        // empty list.
        if (const auto id = rows.int64(0); id && *id != 0)
            ids.append(*id);
    }
    return ids;
}

// Keeps "no such playlist" (nullopt) apart from a playlist whose name is empty. The id is bound to
// the placeholder, not written into the statement.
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
    // showNormal also brings back a minimised window, which show alone would leave minimised. The
    // focus comes last, once the window is visible and active.
    timer->showNormal();
    timer->raise();
    timer->activateWindow();
    timer->sleepButton->setFocus();
    return timer;
}

// The tray menu's sleep entries, and what the sleep windows reach in the tray menu.
void installSleepTimer(Menu* menu)
{
    // The callbacks that capture menu keep the plain pointer and do not ask Menu::existing()
    // again, so the menu passed in must outlive every use of these tables.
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
        // A menu without the entry counts as enabled: only an entry that exists and is disabled
        // holds the audio player back.
        return !entry || entry->isEnabled();
    };
    // The players as the tray menu reaches them.
    sleep.openAudioPlaylist = [menu] { menu->mnuAudio_Click(); };
    // The table is read when the callback runs, not now. installServices fills the players'
    // entries after this function, and a copy taken here would keep the defaults that do nothing.
    sleep.unloadAudioPlayer = [] { Menu::players().audio.unload(); };
    sleep.unloadCdPlayer = [] { Menu::players().cd.unload(); };
    sleep.loadCdPlayer = [](bool fromAlarm) { Menu::players().cd.loadAudio(fromAlarm); };
    // An accepted power-off ends the session: the closing steps run without Exit's question,
    // once the sleep window's own handler has returned.
    sleep.exitProgram = [menu] {
        StartTrace::Mark("closing road: sleep timer's power-off");
        // With menu as the timer's context object, the call is dropped if the menu is destroyed
        // before the event loop gets to it.
        QTimer::singleShot(0, menu, &Menu::Form_QueryUnload);
    };
    TimerServices& timers = Menu::timers();
    timers.sleepWindow = []() -> QWidget* { return SleepTimer::existing(); };
    timers.showSleep = [] {
        showSleepTimer();
        // The events handled here may close the window or move the focus, so the window is looked
        // up again and its button given the focus a second time.
        OutsideCommands::DoEvents();
        if (SleepTimer* still = SleepTimer::existing())
            still->sleepButton->setFocus();
    };
    timers.sleepButtonClick = [] {
        if (SleepTimer* timer = SleepTimer::existing())
            timer->sleepButton_Click();
    };
    timers.sleepButtonCaption = [] {
        SleepTimer* timer = SleepTimer::existing();
        // An empty caption means there is no sleep window; the caller has to allow for it before
        // comparing captions.
        return timer ? timer->sleepButton->Caption() : QString();
    };
    timers.unloadSleep = [] {
        if (SleepTimer* timer = SleepTimer::existing())
            timer->Unload();
    };
}

void installAlarmClock(MenuServices& svc)
{
    svc.loadAlarmClock = [] { AlarmClock::Load(); };
    TimerServices& timers = Menu::timers();
    timers.showAlarm = &AlarmClock::ShowFromTray;
    timers.loadAlarm = [] { AlarmClock::Load(); };
    timers.unloadAlarm = &AlarmClock::Unload;
    AlarmServices& alarm = alarmServices();
    // The ring, Snooze and Reset close the players, so that the music they play stops.
    alarm.unloadPlayCD = [] { Menu::players().cd.unload(); };
    alarm.unloadPlayAudio = [] { Menu::players().audio.unload(); };
    // Takes no path: what is to be played has to be in the shared command line before the call,
    // and the menu acts on it.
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

// The windows the Exit entry closes first, each of which may refuse.
void installExit()
{
    ExitServices& exits = Menu::exits();
    exits.unloadPlaylistEditor = [] {
        // Its closing asks about unsaved changes; a refusal sets UnloadCancelled.
        if (PlayListEditor* editor = PlayListEditor::existing())
            editor->close();
    };
    exits.focusPlaylistEditor = [] {
        if (PlayListEditor* editor = PlayListEditor::existing()) {
            editor->activateWindow();
            editor->setFocus();
        }
    };
    exits.unloadOptions = [] {
        // Turns the options window's return value into the same flag the editor uses, so Exit has
        // one thing to test. It is only ever raised here: an accepted closing does not clear a
        // true left from before.
        if (!OptionsEntry::Unload())
            CommonRoutines::UnloadCancelled = true;
    };
    exits.focusOptions = [] {
        if (OptionsEntry* options = OptionsEntry::existing()) {
            options->activateWindow();
            options->setFocus();
        }
    };
    exits.unloadPopups = [] {
        if (QWidget* about = frmAbout::existing())
            about->close();
    };
}

// The file search window behind the tray's search entry, and the players it hands a file to.
void installFileSearch()
{
    // Replaces the default that answers false, by which the menu knows there is no search window
    // to wait for.
    Menu::players().open.openFileSearch = &FindFiles::Open;
    FindFilesServices& search = FindFiles::services();
    search.enableSearchEntry = [](bool enabled) {
        if (Menu* menu = Menu::existing(); menu && menu->entry(QStringLiteral("mnuSearch")))
            menu->entry(QStringLiteral("mnuSearch"))->setEnabled(enabled);
    };
    search.testCommandLine = [] {
        if (Menu* menu = Menu::existing())
            menu->TestCommandLine();
    };
    search.playCdTrack = [] { PlayCD::instance()->LoadAudio(false); };
    // Asked through the players' table, whereas the CD window below is asked for directly; both
    // give null while their window is not loaded.
    search.audioPlayerWindow = [] { return Menu::players().audio.window(); };
    search.cdPlayerWindow = []() -> QWidget* { return PlayCD::existing(); };
    search.cdPlayerDrive = [] {
        const PlayCD* player = PlayCD::existing();
        // An empty string means no CD window, so it must not be taken for a drive.
        return player ? player->SaveDriveLetter : QString();
    };
    search.unloadCdPlayer = [] { Menu::players().cd.unload(); };
    search.loadCdInfo = &modCDAudio::LoadCDInfo;
}

} // namespace

// Fills every table once at start-up. QApplication must exist already, because qApp is used at the
// end. Assigning an entry replaces what it held, so of two assignments to the same entry the later
// one counts.
void installServices()
{
    MenuServices& svc = Menu::services();
    svc.openDatabase = [] { return DatabaseOperations::OpenDatabase(); };
    svc.closeDatabase = [] { DatabaseOperations::CloseDatabase(); };
    svc.audioPlaylists = &DatabaseOperations::AudioPlaylistsByName;
    svc.getSelectedAudioPlaylist = [] { return OrvalenModule::GetSelectedAudioPlaylist(); };
    svc.getSelectedAudioPlaylistUnstored
        = [](std::optional<qint64>* toStore) { return OrvalenModule::GetSelectedAudioPlaylist(toStore); };
    // Returns the id that is in force afterwards, which need not be the one asked for. If storing
    // 7 fails and the first audio playlist is 3, the caller gets 3 and should go on with that.
    svc.storeSelectedAudioPlaylist = [](qint64 id) {
        return OrvalenModule::StoreSelectedAudioPlaylist(id) ? id : OrvalenModule::FirstAudioPlaylistID();
    };
    svc.audioPlaylistIds = &readAudioPlaylistIds;
    svc.playlistName = &readPlaylistName;
    svc.setSelectedAudioPlaylist = [](qint64 id) { OrvalenModule::SetSelectedAudioPlaylist(id); };
    svc.deletePlaylist = [](qint64 id, const QString& name) { OrvalenModule::DeletePlaylist(id, name); };
    svc.openMixer = [] { MixerModule::OpenMixerOnFirstUse(0); };
    svc.closeMixer = [] { MixerModule::CloseMixer(); };
    svc.resetFileAssociations = [] { AssociationMaintenance::ResetFileAssociations(); };
    installAlarmClock(svc);
    svc.checkForUpdate = [] { checkForUpdate(false); };
    installHelpAndAbout();
    installOptions();
    MixerModule::SetMciCommandSender(
        [](const QString& command) { return quint32(platform::mci::sendString(command)); });

    LibraryMessages::Show = [](const QString& prompt, int flags, const QString& title) {
        return MsgDefs::AppMessageBox().MsgBox(prompt, flags, title);
    };
    // Progress texts from opening the database go to the splash window while there is one and are
    // dropped otherwise, so the database can also be opened without it.
    DatabaseOperations::ShowSplashStatus = [](const QString& text) {
        if (Logo* logo = Logo::existing())
            logo->SetMessage(text);
    };
    PlayerTagReader::Install();
    OrvalenModule::WindowServiceHooks& windows = OrvalenModule::WindowHooks();
    windows.stepVolume = [](qint16 direction) { CommonRoutines::StepVolume(direction); };
    windows.toggleMute = [] { CommonRoutines::ToggleMute(); };
    // Needs the menu itself and not just its static tables, as the sleep callbacks hold on to this
    // pointer.
    installSleepTimer(Menu::instance());
    installTimerPlayers();
    // The one hook for a changed set of playlists: the menu reloads first, then an open editor is
    // told. Code that adds or deletes playlists need not know who shows them.
    OrvalenModule::LoadPlaylistsHook = [] {
        if (Menu* menu = Menu::existing())
            menu->LoadPlaylists();
        // The editor's name list follows playlists added or deleted elsewhere.
        if (PlayListEditor* editor = PlayListEditor::existing())
            editor->PlaylistsChanged();
    };
    Menu::players().open.openPlaylistEditor = &PlayListEditor::Open;
    PlaylistEditorHooks& editor = PlayListEditor::hooks();
    editor.openAudioPlayer = [] {
        if (Menu* menu = Menu::existing())
            menu->mnuAudio_Click();
    };
    editor.playlistSaved = [](qint64 playlistId) {
        // Only a player that is already loaded is told; saving a playlist does not open one.
        if (PlayAudio* player = PlayAudio::existing())
            player->PlaylistSaved(playlistId);
    };
    editor.showHelp
        = [](const QString&, const QRect& editorFrame) { FirstTimeGuide::ShowPlaylistHelp(editorFrame, false); };
    editor.helpShowsText = [](const QString& text) {
        const HelpScreen* help = HelpScreen::existing();
        // The same help window shows several texts, so being open is not enough: it must be
        // visible and hold exactly this text.
        return help && help->isVisible() && help->Text() == text;
    };
    editor.closeHelp = [] {
        if (HelpScreen* help = HelpScreen::existing())
            help->Header_FormClose();
    };
    installAudioPlayer();
    installNotices();
    installCdPlayer();
    installFileSearch();
    installExit();
    installHotkeys();
    installSongWindows();
    // For the whole run, with the application.
    auto* above = new AbovePlayers(
        [] {
            // Built anew at each call, since the players come and go. Either element is null while
            // its window is not loaded, so the receiver has to pass over nulls.
            return QList<QWidget*> {Menu::players().audio.window(), Menu::players().cd.window()};
        },
        qApp);
    above->install();
}
