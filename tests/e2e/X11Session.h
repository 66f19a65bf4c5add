#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace e2e {

// A private X display (Xvfb on a display it picks itself) with an XEmbed tray host, and fresh
// settings, data and runtime folders, for running the real program. Everything it starts is
// stopped when it goes.
//
// Or a Wayland desktop: a headless Wayland compositor (weston) with XWayland beside it, whose X
// display the session's tools use; the program then gets the Wayland session's variables and
// no chosen platform, as it would in a user's Wayland session.
class X11Session {
public:
    enum class Tray { Started, Later };
    enum class Server { Xvfb, WaylandWithXWayland };
    explicit X11Session(Tray tray = Tray::Started, Server server = Server::Xvfb);
    ~X11Session();

    // Starts the tray host (trayer, bottom right, a panel `height` pixels high) and waits until it
    // is up; false when it did not come.
    bool startTray(int height = 24);
    // The same with the panel along `edge` ("bottom", "top", "left" or "right"), its icons at its
    // far end, reserving its room from the work area (a window manager then keeps windows off
    // it) or not.
    bool startTray(const QString& edge, bool reserveRoom, int height = 24);
    void stopTray();
    // Starts a window manager (openbox), so that windows are activated and focused, and waits
    // until it manages the screen; false when it did not come.
    bool startWindowManager();
    // Waits until a window manager started on the display manages the screen; false when none
    // came.
    bool waitForWindowManager() const;

    // Where the program's icon window sits inside the tray host's panel, from the X server's own
    // window tree; empty while it is not docked.
    QRect dockedIcon() const;
    // The same once the icon is docked and its place has settled (two looks in a row agree: the
    // host lays a new icon out after embedding it, and a click at the first place seen can miss
    // it); empty when it did not within half a minute (grown by the run's slowdown).
    QRect settledDockedIcon() const;

    bool ok() const { return m_ok; }
    QString display() const { return m_display; }
    // The compositor's socket in the runtime folder; empty on Xvfb.
    QString waylandDisplay() const { return m_waylandDisplay; }
    QString configDir() const { return m_root.path() + QStringLiteral("/config"); }
    QString dataDir() const { return m_root.path() + QStringLiteral("/data"); }
    QString inspectFile() const { return m_root.path() + QStringLiteral("/inspect.txt"); }
    QString root() const { return m_root.path(); }
    QProcessEnvironment environment() const;

    // The program under test: ORVALEN_TEST_BINARY when set (to run the tests against another
    // build), else the one built here.
    static QString binary();

    // Starts the program with arguments, behind `wrapper` when given (a command that runs the
    // program, as setpriv or prlimit); the process object stays owned by the session. Its
    // output goes to the test's own unless `channels` says otherwise.
    QProcess* start(const QStringList& args = {}, const QStringList& wrapper = {},
        QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels);
    // For a test that looks at what the closing steps leave behind rather than at how soon the
    // end comes: programs started afterwards give those steps as much more time as the machine
    // is loaded past its cores before their watchdog cuts them short.
    void giveTheEndRoom() { m_endRoom = true; }
    // Stops the X server under whatever runs on it.
    void stopDisplay();
    // Asks the running copy for its window report (the request `orvalen --inspect` sends, from
    // this process, to the session's running copy); empty when it does not answer.
    QString inspect(int timeoutMs = 3000) const;
    // Polls the report until `predicate` holds or the time is up.
    bool waitForReport(
        const std::function<bool(const QString&)>& predicate, int timeoutMs, QString* last = nullptr) const;

    // Makes the data file in the data folder, with `playlists` audio playlists of 3 songs.
    bool createDatabase(int playlists = 0) const;
    // Settings and data of a user who ran the program before: the splash on or off, and a
    // data file with `playlists` playlists.
    bool prepareNormalStart(bool splash, int playlists = 2) const;
    // Whether a window report shows the tray icon (the running copy has finished starting).
    static bool trayShown(const QString& report);

    // A setting of this session's settings folder.
    QString setting(const QString& name, bool localMachine = false) const;
    void setSetting(const QString& name, const QString& value, bool localMachine = false) const;

private:
    bool startXvfb();
    bool startCompositor();

    QTemporaryDir m_root;
    QProcess m_xvfb;
    QProcess m_compositor;
    QString m_waylandDisplay;
    bool m_endRoom = false;
    QProcess m_tray;
    QProcess m_windowManager;
    QList<QProcess*> m_programs;
    QString m_display;
    bool m_ok = false;
};

} // namespace e2e
