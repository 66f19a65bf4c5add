#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

#include "controls/chrome/clsMenu.h"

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
    std::function<void()> openMixer = [] {};
    std::function<void()> closeMixer = [] {};
    std::function<void()> resetFileAssociations = [] {};
    std::function<void()> startHotkeys = [] {};
    std::function<void()> stopHotkeys = [] {};
    std::function<void()> loadAlarmClock = [] {};
    std::function<void()> loadColorSelect = [] {};
    std::function<void()> runFirstTimeGuide = [] {};
    std::function<void()> loadWelcomeTexts = [] {};
    std::function<void(bool quiet, bool loadOnly)> startAudioPlaylist = [](bool, bool) {};
    std::function<void()> checkForUpdate = [] {};
    // The tray menu's "Add New Playlist": opens the playlist editor on a new playlist.
    std::function<void()> addPlaylist = [] {};
    // Acts on CommonRoutines::CommandLine; true when it handled a command. Until the command
    // handling exists, a command is taken (and cleared) without acting on it.
    std::function<bool()> testCommandLine = &MenuServices::takeCommandLine;
    std::function<void()> processCommand = [] {};
    // The right button opens the tray menu; the rest of the icon's mouse handling comes later.
    std::function<void(int message)> trayMouse = &MenuServices::openTrayMenuOnRightClick;
    std::function<void(int action)> transportAction = [](int) {};

    static bool takeCommandLine();
    static void openTrayMenuOnRightClick(int message);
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

    inline static const QString kCaption = QStringLiteral(" Orvalen");

    // Runs the load handler; false when the program must end at once (no database).
    bool Form_Load();
    void Form_Activate();
    // The closing steps of a shut-down without questions (a signal, the session ending).
    void CloseWithoutQuestions();

    void SetMenuColor();
    void LoadPlaylists();
    void ProcessTimer_Timer();

    QMenu* MenuTray() const { return m_menuTray; }
    // Colours the tray menu; made at load.
    clsMenu* MenuColors() const { return m_menuColors.get(); }
    QAction* entry(const QString& name) const { return m_entries.value(name); }
    QTimer* Timer1() const { return m_timer1; }
    QTimer* ProcessTimer() const { return m_processTimer; }

    bool FirstActivationPending() const { return m_firstActivationPending; }
    bool AutoStartPending() const { return m_autoStartPending; }
    void setAutoStartPending(bool on) { m_autoStartPending = on; }

    // Sets a splash status when the splash is shown: caption, repaint, one second's wait.
    static void SplashStatus(const QString& text);

    // The autostart and desktop launcher marks, from the launcher files.
    void UpdateShortcutMarks();

private:
    Menu();
    void buildTrayMenu();
    void MeasureWindowMetrics();
    void CheckForUpdateAtStart();
    void Timer1_Timer();
    void readSwitch(const char* entryName, bool on);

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
    QTimer* m_processTimer = nullptr;
    bool m_firstActivationPending = false;
    bool m_autoStartPending = false;
    bool m_firstRunPending = false;
    bool m_exitRequested = false;
    bool m_closed = false;
    bool m_mixerPending = false;
};
