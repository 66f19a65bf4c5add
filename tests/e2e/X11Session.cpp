#include "X11Session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

#include "library/DatabaseOperations.h"
#include "library/DbAccess.h"
#include "platform/instance/SingleInstance.h"
#include "platform/registry/RegistryStore.h"
#include "services/RegistryModule.h"
#include "shell/OrvalenMain.h"

#include "Slowdown.h"

namespace e2e {

namespace {

// How long a tool run on the display may take before it counts as failed.
constexpr int kToolBoundMs = 60000;

const QString kSettingsKey = QStringLiteral("Software\\Kestrune\\Orvalen\\Settings");

// The display, the window manager and the tray host start slowly on a loaded machine, where a
// short wait would skip the whole test instead of running it; a start that succeeds never waits
// for the bound.
int startBound(int ms)
{
    return int(testsupport::wallBound(ms));
}

void stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
    }
}

// Runs `program` with `env` again and again until it prints `shown`, for at most `boundMs`, `beforeEach` first each
// time: whether it did. A run that a loaded machine makes late is waited for, not cut off and counted as a no: every
// one cut off left the whole session unstarted and its test skipped.
template <typename BeforeEach>
bool probeUntil(const QProcessEnvironment& env, const QString& program, const QStringList& args,
    const QByteArray& shown, int boundMs, BeforeEach beforeEach)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < boundMs) {
        beforeEach();
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(program, args);
        probe.waitForFinished(kToolBoundMs);
        if (probe.readAllStandardOutput().contains(shown))
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool probeUntil(const QProcessEnvironment& env, const QString& program, const QStringList& args,
    const QByteArray& shown, int boundMs)
{
    return probeUntil(env, program, args, shown, boundMs, [] {});
}

} // namespace

X11Session::X11Session(Tray tray, Server server)
{
    for (const char* sub : {"/config", "/data", "/runtime", "/xdg-config", "/xdg-data", "/home"})
        QDir().mkpath(m_root.path() + QLatin1String(sub));
    QFile::setPermissions(
        m_root.path() + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Which start failed, and after how long, goes to the test's output: the test itself only
    // says it was skipped.
    QElapsedTimer took;
    took.start();
    if (!(server == Server::Xvfb ? startXvfb() : startCompositor())) {
        std::fprintf(stderr, "the display server did not start (%lld ms, load factor %.1f)\n",
            static_cast<long long>(took.elapsed()), testsupport::loadFactor());
        return;
    }
    took.restart();
    m_ok = tray == Tray::Later || startTray();
    if (!m_ok)
        std::fprintf(stderr, "the tray host did not start on %s (%lld ms, load factor %.1f)\n", qPrintable(m_display),
            static_cast<long long>(took.elapsed()), testsupport::loadFactor());
}

bool X11Session::startXvfb()
{
    // Xvfb picks a free display and writes its number to the descriptor given.
    m_xvfb.start(QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_xvfb.waitForStarted(startBound(5000)))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!m_xvfb.canReadLine() && timer.elapsed() < startBound(10000))
        m_xvfb.waitForReadyRead(200);
    const QByteArray number = m_xvfb.readLine().trimmed();
    if (number.isEmpty())
        return false;
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    // The number can come before the display takes clients: a tray host or window manager
    // started then could not open it, and the session went unstarted, its test skipped.
    return probeUntil(environment(), QStringLiteral("xdpyinfo"), {}, "name of display", startBound(10000));
}

bool X11Session::startCompositor()
{
    // Weston's XWayland module makes its X socket in the folder every X server shares, which an X
    // server makes itself when it is missing: weston does not.
    const QString sockets = QStringLiteral("/tmp/.X11-unix");
    if (!QFileInfo::exists(sockets) && QDir().mkpath(sockets))
        ::chmod(sockets.toLocal8Bit().constData(), 01777);

    // The compositor's socket and everything of its own in the session's runtime folder; its X
    // display is the first free one, named in its log (XWayland itself starts on the first X
    // client).
    const QString log = m_root.path() + QStringLiteral("/weston.log");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.path() + QStringLiteral("/runtime"));
    m_compositor.setProcessEnvironment(env);
    m_compositor.setProcessChannelMode(QProcess::MergedChannels);
    m_compositor.setStandardOutputFile(m_root.path() + QStringLiteral("/weston.out"));
    m_compositor.start(QStringLiteral("weston"),
        {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--xwayland"),
            QStringLiteral("--socket=orvalen-wayland"), QStringLiteral("--width=1024"), QStringLiteral("--height=768"),
            QStringLiteral("--idle-time=0"), QStringLiteral("--log=") + log});
    if (!m_compositor.waitForStarted(startBound(5000)))
        return false;
    const QRegularExpression listening(QStringLiteral(R"(xserver listening on display (:\d+))"));
    QElapsedTimer timer;
    timer.start();
    while (m_compositor.state() == QProcess::Running && timer.elapsed() < startBound(10000)) {
        QFile f(log);
        if (f.open(QIODevice::ReadOnly)) {
            const auto m = listening.match(QString::fromUtf8(f.readAll()));
            if (m.hasMatch()) {
                m_display = m.captured(1);
                m_waylandDisplay = QStringLiteral("orvalen-wayland");
                return true;
            }
        }
        QThread::msleep(50);
    }
    return false;
}

bool X11Session::startTray(int height)
{
    return startTray(QStringLiteral("bottom"), false, height);
}

bool X11Session::startTray(const QString& edge, bool reserveRoom, int height)
{
    stopTray();
    const QProcessEnvironment env = environment();
    m_tray.setProcessEnvironment(env);
    const QStringList args {QStringLiteral("--edge"), edge, QStringLiteral("--align"), QStringLiteral("right"),
        QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120"),
        QStringLiteral("--heighttype"), QStringLiteral("pixel"), QStringLiteral("--height"), QString::number(height),
        QStringLiteral("--SetPartialStrut"), reserveRoom ? QStringLiteral("true") : QStringLiteral("false")};
    // At a load of 60 to 80 a tray host now and then runs on without ever showing its panel, as
    // the window manager does: such a start is ended and made once more.
    constexpr int kStarts = 2;
    for (int start = 1; start <= kStarts; ++start) {
        m_tray.start(QStringLiteral("trayer"), args);
        if (!m_tray.waitForStarted(startBound(5000)))
            return false;
        // The tray host is ready once it owns the tray selection of screen 0. One that ended at
        // its start (it could not open the display then) is started again.
        if (probeUntil(env, QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, "panel",
                startBound(5000), [&] {
                    if (m_tray.state() == QProcess::NotRunning) {
                        m_tray.start(QStringLiteral("trayer"), args);
                        m_tray.waitForStarted(startBound(5000));
                    }
                }))
            return true;
        std::fprintf(stderr, "the tray host showed no panel on %s (start %d of %d, load factor %.1f, %s)\n",
            qPrintable(m_display), start, kStarts, testsupport::loadFactor(),
            m_tray.state() == QProcess::NotRunning ? "ended" : "running");
        stop(m_tray);
    }
    return false;
}

void X11Session::stopTray()
{
    stop(m_tray);
}

bool X11Session::startWindowManager()
{
    const QProcessEnvironment env = environment();
    m_windowManager.setProcessEnvironment(env);
    // At a load of 60 to 80 openbox now and then runs on without ever naming itself on the root
    // window; such a start is ended and made once more before the session counts as unstarted.
    constexpr int kStarts = 2;
    for (int start = 1; start <= kStarts; ++start) {
        m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QElapsedTimer took;
        took.start();
        if (m_windowManager.waitForStarted(startBound(5000)) && waitForWindowManager())
            return true;
        std::fprintf(stderr, "the window manager did not start on %s (start %d of %d, %lld ms, load factor %.1f, %s)\n",
            qPrintable(m_display), start, kStarts, static_cast<long long>(took.elapsed()), testsupport::loadFactor(),
            m_windowManager.state() == QProcess::NotRunning ? "ended" : "running");
        stop(m_windowManager);
    }
    return false;
}

bool X11Session::waitForWindowManager() const
{
    // A window manager manages the screen once it names itself on the root window.
    return probeUntil(environment(), QStringLiteral("xprop"),
        {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, "window id", startBound(10000));
}

X11Session::~X11Session()
{
    for (QProcess* p : m_programs) {
        stop(*p);
        delete p;
    }
    stop(m_tray);
    stop(m_windowManager);
    stop(m_xvfb);
    // Weston ends the XWayland it started.
    stop(m_compositor);
}

QProcessEnvironment X11Session::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    if (m_waylandDisplay.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandDisplay);
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    }
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.path() + QStringLiteral("/xdg-config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.path() + QStringLiteral("/xdg-data"));
    env.insert(QStringLiteral("ORVALEN_CONFIG_DIR"), configDir());
    env.insert(QStringLiteral("ORVALEN_DATA_DIR"), dataDir());
    env.insert(QStringLiteral("ORVALEN_TEST_INSPECT"), inspectFile());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    if (m_endRoom)
        env.insert(QStringLiteral("ORVALEN_TEST_END_BOUND_SCALE"), QString::number(int(testsupport::loadFactor())));
    return env;
}

QString X11Session::binary()
{
    return qEnvironmentVariable("ORVALEN_TEST_BINARY", QStringLiteral(ORVALEN_BINARY));
}

QProcess* X11Session::start(const QStringList& args, const QStringList& wrapper, QProcess::ProcessChannelMode channels)
{
    auto* p = new QProcess;
    p->setProcessEnvironment(environment());
    p->setProcessChannelMode(channels);
    if (wrapper.isEmpty())
        p->start(binary(), args);
    else
        p->start(wrapper.first(), wrapper.mid(1) + QStringList {binary()} + args);
    p->waitForStarted(5000);
    m_programs << p;
    return p;
}

void X11Session::stopDisplay()
{
    for (QProcess* p : {&m_tray, &m_xvfb, &m_compositor}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->kill();
        p->waitForFinished(3000);
    }
}

QString X11Session::inspect(int timeoutMs) const
{
    QFile::remove(inspectFile());
    // Asked from here over the running copy's socket, with the request and the time that
    // `orvalen --inspect` uses: starting that copy for every look took most of a look's time
    // (0.7 s in the sanitizer build), so short-lived states slipped between two looks.
    const auto answer = platform::SingleInstance::send(configDir(), OrvalenModule::kInspectRequest,
        std::max(timeoutMs, 5000), nullptr, m_root.path() + QStringLiteral("/runtime"));
    if (!answer || *answer != "ok")
        return QString();
    QFile f(inspectFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool X11Session::waitForReport(const std::function<bool(const QString&)>& predicate, int timeoutMs, QString* last) const
{
    // The bound stretches with the machine's load, looked at anew on each pass: a report that
    // comes late because the machine is busy is not a fault of the program.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs * testsupport::waitStretch()) {
        const QString report = inspect(1000);
        if (last)
            *last = report;
        if (!report.isEmpty() && predicate(report))
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool X11Session::createDatabase(int playlists) const
{
    DbAccess::Connection db(QStringLiteral("e2e-setup"));
    if (!db.open(dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName, true))
        return false;
    for (const QString& statement : DatabaseOperations::SchemaStatements()) {
        if (!db.execute(statement))
            return false;
    }
    DbAccess::Transaction transaction(db);
    DbAccess::Statement header = db.prepare(
        QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName, PlaylistType, PlaylistSequence) VALUES (?, 'A', 1)"));
    DbAccess::Statement files = db.prepare(QStringLiteral(
        "INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) VALUES (?, ?, 1, ?)"));
    for (int i = 1; i <= playlists; ++i) {
        if (!header.execute({QStringLiteral("Playlist %1").arg(i, 4, 10, QLatin1Char('0'))}))
            return false;
        const qint64 id = header.lastInsertId();
        for (int row = 1; row <= 3; ++row) {
            if (!files.execute({id, row, QStringLiteral("/music/%1/song%2.mp3").arg(i).arg(row)}))
                return false;
        }
    }
    const bool ok = transaction.commit();
    db.close();
    return ok;
}

bool X11Session::prepareNormalStart(bool splash, int playlists) const
{
    setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
    setSetting(QStringLiteral("ShowSplashScreen"), splash ? QStringLiteral("1") : QStringLiteral("0"));
    return createDatabase(playlists);
}

bool X11Session::trayShown(const QString& report)
{
    return report.contains(QStringLiteral("TrayIcon\tshown=1"));
}

QString X11Session::setting(const QString& name, bool localMachine) const
{
    platform::RegistryStore store(configDir());
    const auto v
        = store.value(localMachine ? platform::Hive::LocalMachine : platform::Hive::CurrentUser, kSettingsKey, name);
    return v ? v->text : QString();
}

void X11Session::setSetting(const QString& name, const QString& value, bool localMachine) const
{
    platform::RegistryStore store(configDir());
    const platform::Hive hive = localMachine ? platform::Hive::LocalMachine : platform::Hive::CurrentUser;
    store.createKey(hive, kSettingsKey);
    store.setValue(hive, kSettingsKey, name, platform::RegistryValue::fromString(value));
}

QRect X11Session::dockedIcon() const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    // A bound, not a wait: on a loaded machine the walk of every window took over 5 s, and the
    // icon looked undocked to a test that was about to click it.
    if (!p.waitForFinished(kToolBoundMs))
        return {};
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    // A window line: id "name": ("instance" "class")  WxH+x+y  +absX+absY
    const QRegularExpression window(
        QStringLiteral(R"(^(\s*)0x[0-9a-f]+ .*?(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))"));
    int panelIndent = -1;
    for (const QString& line : lines) {
        const auto m = window.match(line);
        if (!m.hasMatch())
            continue;
        const int indent = int(m.capturedLength(1));
        if (line.contains(QLatin1String(R"(("panel" "trayer"))"))) {
            panelIndent = indent;
            continue;
        }
        if (panelIndent >= 0 && indent <= panelIndent)
            panelIndent = -1;
        if (panelIndent >= 0 && line.contains(QLatin1String(R"(("orvalen" "Orvalen"))")))
            return QRect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    return {};
}

QRect X11Session::settledDockedIcon() const
{
    QElapsedTimer waited;
    waited.start();
    QRect seen;
    while (waited.elapsed() < startBound(10000)) {
        const QRect icon = dockedIcon();
        if (icon.isValid() && icon == seen)
            return icon;
        seen = icon;
        QThread::msleep(50);
    }
    return {};
}

} // namespace e2e
