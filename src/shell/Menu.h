#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include "controls/chrome/clsMenu.h"

#include "ActionServices.h"
#include "PlayerServices.h"
#include "ToggleServices.h"

class QAction;
namespace Settings {
struct Setting;
}
class QMenu;
class QTimer;

// What the main form needs from subsystems that may be built later. Each entry does the least
// its caller needs until the real routine is installed at start-up (see installServices()).
struct MenuServices {
    std::function<bool()> openDatabase = [] { return true; };
    std::function<void()> closeDatabase = [] {};
    // Audio playlists as (identifier, name), ordered by name as the database sorts it.
    std::function<QList<QPair<qint64, QString>>()> audioPlaylists = [] { return QList<QPair<qint64, QString>>(); };
    std::function<qint64()> getSelectedAudioPlaylist = [] { return qint64(0); };
    // The start-up's look-up: a choice the data file does not hold yet comes back in `toStore`,
    // for storeSelectedAudioPlaylist once the icon is in the tray.
    std::function<qint64(std::optional<qint64>* toStore)> getSelectedAudioPlaylistUnstored
        = [](std::optional<qint64>* toStore) {
              toStore->reset();
              return qint64(0);
          };
    // Gives the playlist to go on with: `id`, or the first playlist when the data file refused it.
    std::function<qint64(qint64 id)> storeSelectedAudioPlaylist = [](qint64 id) { return id; };
    std::function<void()> openMixer = [] {};
    std::function<void()> closeMixer = [] {};
    std::function<void()> resetFileAssociations = [] {};
    std::function<void()> startHotkeys = [] {};
    std::function<void()> stopHotkeys = [] {};
    std::function<void()> loadAlarmClock = [] {};
    std::function<void()> loadColorSelect = [] {};
    std::function<void()> runFirstTimeGuide = [] {};
    std::function<void()> loadWelcomeTexts = [] {};
    std::function<void()> checkForUpdate = [] {};
    // The help window with the welcome text, sized and centred; the version check that tells
    // every outcome; the about box, not modal.
    std::function<void()> showWelcomeHelp = [] {};
    std::function<void()> checkVersion = [] {};
    std::function<void()> showAbout = [] {};
    // Every mouse message of the tray icon; the main form's own handler unless a test says otherwise.
    std::function<void(int message)> trayMouse = &MenuServices::toMainForm;
    // The players' transport buttons and system-menu commands: the main form's action.
    std::function<void(int action)> transportAction = &MenuServices::toTransportAction;

    // The audio playlists' identifiers in identifier order; the name of a playlist by its
    // identifier (none when there is no such row); the stored choice; the deletion with its question.
    std::function<QList<qint64>()> audioPlaylistIds = [] { return QList<qint64>(); };
    std::function<std::optional<QString>(qint64 id)> playlistName = [](qint64) { return std::optional<QString>(); };
    std::function<void(qint64 id)> setSelectedAudioPlaylist = [](qint64) {};
    std::function<void(qint64 id, const QString& name)> deletePlaylist = [](qint64, const QString&) {};

    static void toMainForm(int message);
    static void toTransportAction(int action);
};

// The hidden main window: owns the tray icon and the tray menu, runs the start-up sequence and
// the start-up timers, and lives for the whole run. It is never shown: the running copy is
// reached through the single-instance socket, and "activation" is the program becoming the
// active application.
class Menu : public QWidget {
    Q_OBJECT
public:
    static Menu* instance();
    static Menu* existing();
    static MenuServices& services();
    static ToggleServices& toggleServices();
    static PlayerServices& players();
    static ActionServices& actions();
    static TimerServices& timers();
    static ExitServices& exits();

    inline static const QString kCaption = QStringLiteral(" Orvalen");

    // Runs the load handler; false when the program must end at once (no database).
    bool Form_Load();
    // The start's own command line, which the load takes in place of CommandLine1: by then that
    // setting may hold the command of a start beside this one, which comes over the socket.
    void SetStartCommandLine(const QString& line) { m_startCommandLine = line; }
    void Form_Activate();
    // The tray's Exit: the question when the exit prompt is on (a second Exit while it is open
    // brings it to the front), the windows that may refuse, then the closing steps queued on the
    // event loop.
    void mnuExit_Click();
    // The closing steps, in order, ending the event loop: the tray icon, the hotkeys, the
    // windows, the mixer, the database, the desktop notices, the search window's place. A
    // signal or the session ending run them without the question.
    void Form_QueryUnload();
    // The same steps without closing any window: the display may be gone already.
    void CloseWithoutQuestions();
    bool ExitRequested() const { return m_exitRequested; }
    // The closing steps have begun.
    bool Closed() const { return m_closed; }

    // The alarm, sleep and hotkey entries (MenuTimers.cpp). Each alarm and sleep handler does
    // nothing while the program is exiting.
    void StartHotkeys();
    void StopHotkeys();
    void mnuHotkeys_Click();
    void mnuAlarmOpen_Click();
    void mnuAlarmStartStop_Click();
    void mnuSleepOpen_Click();
    void mnuSleepStartStop_Click();
    // The help, version and about entries.
    void mnuShowHelp_Click();
    void mnuVersion_Click();
    void mnuAbout_Click();

    void SetMenuColor();
    void LoadPlaylists();
    void ProcessTimer_Timer();

    QMenu* MenuTray() const { return m_menuTray; }
    // Colours the tray menu; made at load.
    clsMenu* MenuColors() const { return m_menuColors.get(); }
    QAction* entry(const QString& name) const { return m_entries.value(name); }
    QTimer* Timer1() const { return m_timer1; }
    // The hover delay (1500 ms) and the hover watch (200 ms) of the tray icon.
    QTimer* Timer2() const { return m_timer2; }
    QTimer* Timer3() const { return m_timer3; }
    QTimer* ProcessTimer() const { return m_processTimer; }

    bool FirstActivationPending() const { return m_firstActivationPending; }
    bool AutoStartPending() const { return m_autoStartPending; }
    void setAutoStartPending(bool on) { m_autoStartPending = on; }

    // Sets a splash status when the splash is shown: caption, repaint, one second's wait.
    static void SplashStatus(const QString& text);

    // The autostart and desktop launcher marks, from the launcher files.
    void UpdateShortcutMarks();

    // Brings the tray menu's enabled states, the launcher marks and the alarm caption up to date.
    void UpdateTrayMenu();
    // The tray icon's mouse message: 515 double click, 517 right button up, anything else hover.
    void Form_MouseMove(int message);
    // The song notice of the active player when it is worth showing: the player minimised, or
    // neither kept on top nor the active window. The delayed form is the hover's.
    void ShowSongBalloon();
    void ShowSongBalloonDelayed();
    // The players, playlists and CD entries of the tray menu (MenuPlayers.cpp). Each does nothing
    // while the program is exiting, except the mixer and multimedia entries.
    void StartAudioPlaylist(bool quiet, bool loadOnly);
    void mnuAudio_Click();
    void mnuAddPlaylist_Click();
    void mnuUpdatePlaylist_Click();
    void mnuDeletePlaylist_Click();
    void mnuSearch_Click();
    void mnuCD_Click();
    void mnuOpenCD_Click();
    void mnuCloseCD_Click();
    void mnuCDDB_Click();
    void mnuMixer_Click();
    void mnuMMProperties_Click();
    // Where the drive dialog stands: its right edge 360 twips left of the work area's right edge,
    // its bottom 120 twips above the work area's bottom (all in twips).
    static QPoint DriveDialogPlace(const QRect& workAreaTwips, const QSize& dialogTwips);

    // The command line and the pending file (MenuCommandLine.cpp). TestCommandLine acts on
    // CommonRoutines::CommandLine; true when it handled the argument (which also cancels the
    // planned automatic start). ProcessCommand opens the pending file in its player.
    bool TestCommandLine();
    // Whether TestCommandLine opens a window for `line` at once (a switch or a drive); a file
    // waits for the process timer.
    static bool CommandOpensWindowAtOnce(const QString& line);
    // While the process timer waits: the fonts the player's window lays its text out with are
    // loaded, and for an audio file the player's controls and display windows are made and the
    // mixer opened, so the window that opens next waits for none of them. `step` is the step
    // to take in this turn of the event loop.
    void PreparePlayer(int step = 0);
    void ProcessCommand();
    // From the command's TestCommandLine until the file it left pending has opened in its player,
    // or failed to with its message answered: the process timer's wait and ProcessCommand.
    bool CommandUnderWay() const;
    static QString GetLongFileName(const QString& path);
    // A file name given as bytes that are no UTF-8 (an old archive's Latin-1, say): no file can
    // be opened by a name lost in its reading, so the user is told which file was not played.
    static void RefuseUnreadableName(const QByteArray& name);
    // Such a name as the user can read it: each byte that is no part of a UTF-8 character as \xNN.
    static QString ReadableName(const QByteArray& name);
    QTimer* Timer4() const { return m_timer4; }

    // The transport actions (MenuActions.cpp), on the active player: the audio player when it is
    // active, else the CD player when it is, else none. The first six end with the song notice.
    void HotkeyPlay_HotkeyPressed();
    void HotkeyPause_HotkeyPressed();
    void HotkeyStop_HotkeyPressed();
    void HotkeyRewind_HotkeyPressed();
    void HotkeyFastBack_HotkeyPressed();
    void HotkeyFastForward_HotkeyPressed();
    void HotkeyNext_HotkeyPressed();
    void HotKeyArrowLeft_HotkeyPressed();
    void HotKeyArrowRight_HotkeyPressed();
    void JumpBackward(int seconds);
    void JumpForward(int seconds);
    // One of the seven transport actions by its number (the system menus' commands).
    void RunTransportAction(OrvalenModule::TransportAction action);
    // The volume and mute actions, with the volume notice.
    void HotKeyVolDown_HotkeyPressed();
    void HotKeyVolUp_HotkeyPressed();
    void HotKeyVolDown2_HotkeyPressed();
    void HotKeyVolUp2_HotkeyPressed();
    void HotKeyMute_HotkeyPressed();
    // The window and search actions.
    void HotKeyPlaylist_HotkeyPressed();
    void HotKeyPlayCD_HotkeyPressed();
    void HotKeyOnTop_HotkeyPressed();
    void HotKeyPlaylistSearch_HotkeyPressed();
    void mnuSearchPlaylist_Click();
    void HotKeyShowBalloon_HotkeyPressed();
    void HotKeyAlarmClock_HotkeyPressed();
    void HotKeySleepTimer_HotkeyPressed();
    void HotKeyOptions_HotkeyPressed();

    // The automatic start of the audio playlist after start-up, once.
    void Timer1_Timer();
    // The hover delay's and the hover watch's ticks.
    void Timer2_Timer();
    void Timer3_Timer();

Q_SIGNALS:
    // A command's pending file has opened, or failed to (ProcessCommand has returned).
    void CommandFinished();

private:
    Menu();
    // At start, a current-playlist record of "none" while playlists exist is put right.
    void RepairSelectedPlaylist();
    void StorePlaylistChoice();
    void buildTrayMenu();
    void MeasureWindowMetrics();
    void CheckForUpdateAtStart();
    void showSongBalloon(bool delayed);
    void openPlayerOnDoubleClick();
    void openTrayMenu();
    void updateCdEntry();
    void enableEntry(const char* entryName, bool on);
    void connectTrayEvents();
    void connectPlayerEntries();
    // Each entry's click runs its handler.
    void connectEntries(std::initializer_list<std::pair<const char*, void (Menu::*)()>> handlers);
    bool FindAudioCdInDrives();
    bool FindAudioCdDrive();
    // Exit confirmed (or asked without the question): every other box goes as cancelled, then
    // the windows that may refuse and the closing steps.
    void exitConfirmed();
    void stopAudioForDoor();
    // Asks whether to make a playlist, as there is none; Yes opens the playlist editor.
    void offerNewPlaylist();
    // No sound device: the message, and nothing opens.
    static void NoSoundMessage();
    // Whether a window that plays may open: a sound output is there (else the message says so)
    // and no end was asked for meanwhile.
    static bool soundReady();
    // The focus to a window that may be gone.
    static void focusWindow(QWidget* window);
    void readSwitch(const char* entryName, bool on);
    // The song notice after an action, and the audio player's jump by a signed number of seconds.
    void transportDone();
    void jump(int seconds, bool forward);
    void moveRow(int step);
    void showVolume(const QString& text);
    void stepVolumeTo(int (*rule)(int volume));
    void openFreeSearch();
    void closingSteps(bool unloadWindows);
    void unloadOtherWindows();
    void connectTimerEntries();

    // The settings entries of the options submenu (MenuToggles.cpp).
    void connectToggles();
    void mnuStartup_Click();
    void mnuQuickLaunch_Click();
    void mnuSplash_Click();
    void mnuUpdateCheckAtStart_Click();
    void mnuAutoStart_Click();
    void mnuOpenMinimized_Click();
    void mnuHelp_Click();
    void mnuSongChange_Click();
    void mnuOntop_Click();
    void mnuMinToTray_Click();
    void mnuExitPrompt_Click();
    void mnuAllOptions_Click();
    void mnuHotkeyChange_Click();
    void mnuFileTypes_Click();
    void mnuColors_Click();
    bool flipSetting(const char* entryName, const Settings::Setting& setting);
    void mirrorOptions(const QString& control, int box, bool checked);
    void openOptionsTab(int tab);

    QMenu* m_menuTray = nullptr;
    std::unique_ptr<clsMenu> m_menuColors;
    QHash<QString, QAction*> m_entries;
    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
    QTimer* m_timer3 = nullptr;
    QTimer* m_timer4 = nullptr;
    // The menu was brought up to date for the pop-up about to show.
    bool m_trayMenuFresh = false;
    QTimer* m_processTimer = nullptr;
    bool m_processingCommand = false;
    bool m_firstActivationPending = false;
    bool m_autoStartPending = false;
    bool m_firstRunPending = false;
    std::optional<QString> m_startCommandLine;
    bool m_exitRequested = false;
    bool m_closed = false;
    bool m_mixerPending = false;
    // The playlist choice of a data file that has none stored yet, written after the icon.
    std::optional<qint64> m_playlistChoiceToStore;
    bool m_colorSelectPending = false;
    bool m_hotkeysPending = false;
    // The sleep timer's switch is being carried out (it yields to the event loop).
    bool m_sleepSwitching = false;
};
