#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "Slowdown.h"
#include "TestSupport.h"
#include "X11Session.h"
#include "library/DatabaseOperations.h"
#include "library/DbAccess.h"

// Steps and checks that several end-to-end tests share.
namespace e2e {

// Runs a helper program (xdotool, import) on the session's display; its exit code, -1 when it
// did not end within ten seconds (grown by the run's slowdown, as its own pauses may be).
inline int runOnDisplay(const X11Session& session, const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.start(program, args);
    return p.waitForFinished(int(testsupport::slowed(10000))) ? p.exitCode() : -1;
}

// Runs the xdotool steps `focus` (a search and a window's focus or activation), then sends `keys`
// (a `key` or `type` command) through the server as a user's keyboard does, in a second xdotool:
// its exit code, the first that failed. A `key` chained after a search is aimed at the window
// found, and xdotool then sends each press or release through the server when that window has
// the focus and straight to the window when it has not. A box the keys open takes the focus
// between a press and its release, the release goes to the window alone, and the server holds
// the key down from then on: every later key carries the held Alt, and no button takes Return.
inline int keysAfterFocus(const X11Session& session, const QStringList& focus, const QStringList& keys)
{
    const int focused = runOnDisplay(session, QStringLiteral("xdotool"), focus);
    return focused != 0 ? focused : runOnDisplay(session, QStringLiteral("xdotool"), keys);
}

// Every thread's stack of a running program, for a test's failure message when the program
// stalls: which wait it is in says more than any timeout. Empty without gdb.
inline QString threadStacks(qint64 pid)
{
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral("gdb"),
        {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-nx"),
            QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
    if (!gdb.waitForFinished(60000)) {
        gdb.kill();
        gdb.waitForFinished();
    }
    return QString::fromLocal8Bit(gdb.readAll());
}

// What a helper program (xprop, xdotool) run on the session's display prints, trimmed; empty
// when it failed.
inline QString outputOf(const X11Session& session, const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.start(program, args);
    if (!p.waitForFinished(int(testsupport::slowed(10000))) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The work area the window manager publishes, in pixels; empty without one.
inline QRect workArea(const X11Session& session)
{
    const QString out
        = outputOf(session, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    const QRegularExpression numbers(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    const auto m = numbers.match(out);
    if (!m.hasMatch())
        return {};
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

// The whole screen as the X server shows it, not as a window would paint itself: kept as
// `name`.png in the session's folder, and beside the prefix ORVALEN_KEEP_SHOT names when it is
// set, to be looked at after the run. A null picture when it could not be taken.
inline QImage screenPicture(const X11Session& session, const QString& name)
{
    const QString path = session.root() + QLatin1Char('/') + name + QStringLiteral(".png");
    if (runOnDisplay(session, QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}) != 0)
        return {};
    if (const QString keep = qEnvironmentVariable("ORVALEN_KEEP_SHOT"); !keep.isEmpty()) {
        // The latest picture of that name, the one a test judged last.
        const QString kept = keep + QLatin1Char('-') + name + QStringLiteral(".png");
        QFile::remove(kept);
        QFile::copy(path, kept);
    }
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Gives the shown window whose title contains `title` the keyboard focus (also with no window
// manager) and presses `key` in it; the helper's exit code.
inline int pressKeyInWindow(const X11Session& session, const QString& title, const QString& key)
{
    return keysAfterFocus(session,
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title,
            QStringLiteral("windowfocus"), QStringLiteral("--sync")},
        {QStringLiteral("key"), key});
}

// Presses `key` in the window titled `title` until the report shows `done`: a window still busy
// with its first steps on a loaded machine can miss a single press. False when it never showed.
template <typename Done>
bool pressKeyInWindowUntil(const X11Session& session, const QString& title, const QString& key, Done done,
    int attempts = 3, int perAttemptMs = 5000, QString* report = nullptr)
{
    for (int i = 0; i < attempts; ++i) {
        pressKeyInWindow(session, title, key);
        if (session.waitForReport(done, perAttemptMs, report))
            return true;
    }
    return false;
}

// Where the program's icon is docked in the tray host, once its place has settled; empty when it
// never did.
inline QRect waitForDockedIcon(const X11Session& session)
{
    return session.settledDockedIcon();
}

inline const QString kDataFileMessage = QStringLiteral("The Orvalen data file is missing or corrupted!");

// Starts a copy whose data file is missing after a first run, and waits until it shows its
// message about that. Nothing when the message did not come.
inline QProcess* startUnderDataFileMessage(X11Session& session)
{
    session.setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
    session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
    QProcess* program = session.start();
    QString report;
    if (!session.waitForReport([](const QString& r) { return r.contains(kDataFileMessage); }, 15000, &report))
        return nullptr;
    EXPECT_TRUE(report.contains(QStringLiteral("TrayIcon\tshown=0")));
    return program;
}

// The closing steps ran: the song-search position was saved and the data file was closed and
// compacted, whole, with `playlists` playlists.
inline void expectClosingStepsRan(const X11Session& session, int playlists = 2)
{
    EXPECT_EQ(session.setting(QStringLiteral("FindSongLeft")), QStringLiteral("0"));
    QByteArray out;
    ASSERT_EQ(testsupport::runProgram(QStringLiteral("sqlite3"),
                  {session.dataDir() + QStringLiteral("/Haldenvault.HVD"),
                      QStringLiteral("PRAGMA integrity_check; SELECT COUNT(*) FROM PlaylistHeader;")},
                  &out),
        0);
    EXPECT_EQ(out, QByteArray("ok\n") + QByteArray::number(playlists) + '\n');
    EXPECT_FALSE(QFile::exists(session.dataDir() + QStringLiteral("/MediaTemp.HVD")));
}

// A data file with one audio playlist of `files`, in single-play order, made the current one.
// Auto-start is off: the player is opened by the test's own road.
inline bool writeAudioPlaylist(const X11Session& session, const QStringList& files)
{
    if (!session.prepareNormalStart(false, 0))
        return false;
    DbAccess::Connection db(QStringLiteral("e2e-audio"));
    if (!db.open(session.dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName))
        return false;
    bool ok = db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistID, PlaylistName, PlaylistType, "
                                        "PlaylistSequence) VALUES (1, 'Road', 'A', 0)"));
    int row = 0;
    for (const QString& file : files) {
        ok = ok
            && db.execute(QStringLiteral("INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, "
                                         "PlaylistFile) VALUES (1, ?, 0, ?)"),
                {++row, file});
    }
    db.close();
    session.setSetting(QStringLiteral("AudioPlaylistSelected"), QStringLiteral("1"));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    return ok;
}

// Whether a window report shows the sleep timer's window.
inline bool sleepTimerShown(const QString& report)
{
    return report.contains(
        QRegularExpression(QStringLiteral("^SleepTimer\\tSleepTimer\\t[^\\t]*\\t[^\\t]*\\tvisible=1"),
            QRegularExpression::MultilineOption));
}

// Adds rows `from` to `to` to playlist 1 of the session's data file with the sqlite3 tool (a
// hundred thousand rows in a moment); each row's file is the SQL expression `file` of its
// number i.
inline bool addPlaylistRows(const X11Session& session, int from, int to, const QString& file)
{
    return testsupport::runProgram(QStringLiteral("sqlite3"),
               {session.dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName,
                   QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                                  "INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) "
                                  "SELECT 1, i, 0, %3 FROM n;")
                       .arg(from)
                       .arg(to)
                       .arg(file)})
        == 0;
}

// The sqlite3 tool's integrity check of the session's data file and the row count of its
// playlist 1: {"ok", count} for a sound file; empty when the tool failed.
inline QList<QByteArray> checkedPlaylistRows(const X11Session& session)
{
    QByteArray out;
    if (testsupport::runProgram(QStringLiteral("sqlite3"),
            {session.dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName,
                QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM PlaylistFiles WHERE PlaylistID = 1;")},
            &out)
        != 0)
        return {};
    return out.trimmed().split('\n');
}

// The place of a window on the screen as the X server has it, pixels; empty when unknown.
inline QRect windowGeometry(const X11Session& session, const QString& id)
{
    const QString out = outputOf(
        session, QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    QHash<QString, int> values;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QStringList pair = line.split(QLatin1Char('='));
        if (pair.size() == 2)
            values.insert(pair[0].trimmed(), pair[1].trimmed().toInt());
    }
    if (!values.contains(QStringLiteral("WIDTH")))
        return {};
    return {values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
        values.value(QStringLiteral("HEIGHT"))};
}

// The texts of the message boxes the report shows.
inline QStringList messageBoxTexts(const QString& report)
{
    QStringList texts;
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("MessageBox\tMsgText\t")))
            texts.append(line.section(QLatin1Char('\t'), 3, 3));
    }
    return texts;
}

// The title of the window the window manager has made the active one; empty when none.
inline QString activeWindowTitle(const X11Session& session)
{
    return outputOf(
        session, QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
}

// The titles of the windows the window manager lists, from the bottom of its stack to the top.
inline QStringList stackedWindowTitles(const X11Session& session)
{
    const QString stacking = outputOf(
        session, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QStringList titles;
    for (const QString& id : stacking.mid(stacking.indexOf(QLatin1Char('#')) + 1).split(QLatin1Char(','))) {
        if (!id.trimmed().isEmpty())
            titles << outputOf(session, QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id.trimmed()});
    }
    return titles;
}

// Whether the window titled `upper` stands above the one titled `lower` in that stack.
inline bool stackedAbove(const X11Session& session, const QString& upper, const QString& lower)
{
    const QStringList titles = stackedWindowTitles(session);
    const qsizetype lowerAt = titles.indexOf(lower);
    return lowerAt >= 0 && titles.indexOf(upper) > lowerAt;
}

// Waits until the active window's title contains `title`. Keys typed after a click that brings
// another window up go to the window that had the keyboard until the window manager has acted
// on the click, which on a loaded machine comes late.
inline bool waitForActiveWindow(const X11Session& session, const QString& title, qint64 timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!activeWindowTitle(session).contains(title)) {
        if (waited.elapsed() > timeoutMs * testsupport::waitStretch())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Polls `done` until it holds or the time is up (grown by the machine's load).
inline bool waitUntil(const std::function<bool()>& done, qint64 timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs * testsupport::waitStretch()) {
        if (done())
            return true;
        QThread::msleep(20);
    }
    return done();
}

// Waits until the process catches `signal`: before that the dynamic loader is still loading the
// libraries (on a loaded machine that can take longer than the moment a test picks), and the
// signal would end the process before any of its code has run.
inline bool waitUntilCaught(qint64 pid, int signal, qint64 timeoutMs)
{
    return waitUntil(
        [&] {
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            if (!status.open(QIODevice::ReadOnly))
                return false;
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("SigCgt:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1)
                    return true;
            }
            return false;
        },
        timeoutMs);
}

// How a program sent a signal ended: whether it did within the bound, how long after the signal,
// and what it wrote on its error output (it must have been started with separate channels).
struct SignalledEnd {
    bool ended = false;
    qint64 tookMs = 0;
    QString errors;
};

// Sends `signal` to the program and waits up to `timeoutMs` for its end; one that outlives the
// bound is killed, so that no program of a failed test runs on beside the next.
inline SignalledEnd endBySignal(QProcess& program, int signal, qint64 timeoutMs)
{
    const auto pid = pid_t(program.processId());
    SignalledEnd end;
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(pid, signal);
    end.ended = program.waitForFinished(int(timeoutMs));
    end.tookMs = sinceSignal.elapsed();
    if (!end.ended) {
        ::kill(pid, SIGKILL);
        program.waitForFinished(5000);
    }
    end.errors = QString::fromUtf8(program.readAllStandardError());
    return end;
}

// Whether a sound server's `pactl list sink-inputs` shows a stream of the process that is
// playing (not corked).
inline bool playingStreamIn(const QByteArray& sinkInputs, qint64 pid)
{
    const QString ownPid = QStringLiteral("application.process.id = \"%1\"").arg(pid);
    for (const QString& block : QString::fromUtf8(sinkInputs).split(QStringLiteral("Sink Input #"))) {
        if (block.contains(ownPid) && block.contains(QStringLiteral("Corked: no")))
            return true;
    }
    return false;
}

// Whether the session's sound server has a stream of the process that is playing.
inline bool playingStreamOf(const X11Session& session, qint64 pid)
{
    return playingStreamIn(
        outputOf(session, QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")}).toUtf8(),
        pid);
}

// One control's line of the window report: text, visible, enabled and its place in twips.
struct Line {
    QString text;
    bool visible = false;
    bool enabled = false;
    QRect twips;
};

inline std::optional<Line> lineOf(const QString& report, const QString& window, const QString& name)
{
    for (const QString& l : report.split(QLatin1Char('\n'))) {
        const QStringList f = l.split(QLatin1Char('\t'));
        if (f.size() < 8 || f[0] != window || f[1] != name)
            continue;
        Line line;
        line.text = f[3];
        line.visible = f[4] == QLatin1String("visible=1");
        line.enabled = f[5] == QLatin1String("enabled=1");
        const QStringList g = f[7].mid(int(qstrlen("twips="))).split(QLatin1Char(','));
        if (g.size() == 4)
            line.twips = QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt());
        return line;
    }
    return std::nullopt;
}

// The tray icon's place on the screen as the program has it, from the report; empty when the
// report does not give it.
inline QRect iconPixels(const QString& report)
{
    static const QRegularExpression re(QStringLiteral("TrayIcon\t.*\tpixels=(-?\\d+),(-?\\d+),(\\d+),(\\d+)"));
    const auto m = re.match(report);
    if (!m.hasMatch())
        return QRect();
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

// Whether the X server's place of a window, `shown`, is the report's `line` of it (within the
// rounding of twips to pixels).
inline bool placeMatches(const QRect& shown, const Line& line)
{
    const QRect reported(line.twips.topLeft() / 15, line.twips.size() / 15);
    return shown.isValid() && (shown.topLeft() - reported.topLeft()).manhattanLength() <= 2
        && std::abs(shown.height() - reported.height()) <= 2;
}

// Whether the report's place of the top-level window `window` is where the X server shows one of
// the windows of the program `pid`. A window just shown, or moved by the window manager, stands in
// the report where the program asked for it until the program hears where the window manager put
// it, which on a busy core comes after the report; a click aimed from that place lands on whatever
// lies there.
inline bool placeAgrees(const X11Session& session, const QString& report, const QString& window, qint64 pid)
{
    const auto line = lineOf(report, window, window);
    if (!line || !line->visible)
        return false;
    const QString ids = outputOf(session, QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (placeMatches(windowGeometry(session, id.trimmed()), *line))
            return true;
    }
    return false;
}

// A report whose place of `window` is the one on the screen (see placeAgrees), asked for until it
// is, for at most the load's bound; the last report asked for when it never was.
inline QString reportWithPlaceSettled(const X11Session& session, const QString& window, qint64 pid)
{
    QString report;
    if (!waitUntil(
            [&] {
                report = session.inspect();
                return placeAgrees(session, report, window, pid);
            },
            testsupport::wallBound(5000))) {
        const auto line = lineOf(report, window, window);
        std::fprintf(stderr, "%s: its place in the report (%d,%d, twips) never agreed with the screen's\n",
            qPrintable(window), line ? line->twips.x() : -1, line ? line->twips.y() : -1);
    }
    return report;
}

// The place (pixels) of a shown menu's entry, from the menu's place and the entry's inside it.
inline QPoint menuEntryCentre(const QString& report, const QString& menu, const QString& entry)
{
    const auto window = lineOf(report, menu, menu);
    const auto item = lineOf(report, menu, entry);
    if (!window || !window->visible || !item)
        return {};
    return (window->twips.topLeft() + item->twips.center()) / 15;
}

// Clicks an entry of a shown menu once the report shows it; false when it never showed. A click
// lands where the menu is drawn, whereas keys sent as the menu shows can come before it holds
// the keyboard and go nowhere.
inline bool clickMenuEntry(const X11Session& session, const QString& menu, const QString& entry)
{
    QPoint at;
    session.waitForReport(
        [&](const QString& r) {
            at = menuEntryCentre(r, menu, entry);
            return !at.isNull();
        },
        int(testsupport::slowed(30000)));
    if (at.isNull())
        return false;
    return runOnDisplay(session, QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
                   QStringLiteral("0.3"), QStringLiteral("click"), QStringLiteral("1")})
        == 0;
}

// Whether a window report shows the tray menu open.
inline bool trayMenuShown(const QString& report)
{
    const auto menu = lineOf(report, QStringLiteral("MenuTray"), QStringLiteral("MenuTray"));
    return menu && menu->visible;
}

// Opens the tray menu with a right click on the icon, once the report shows it open; a click
// that a loaded machine lost (the menu not shown after a while) is made again, as a user does.
inline bool openTrayMenu(const X11Session& session)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QRect icon = waitForDockedIcon(session);
        if (!icon.isValid()
            || runOnDisplay(session, QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                       QStringLiteral("click"), QStringLiteral("3")})
                != 0)
            return false;
        if (session.waitForReport(&trayMenuShown, int(testsupport::slowed(10000))))
            return true;
    }
    return false;
}

// Chooses an entry of the tray menu, through its submenus: `path` names the entries from the
// top.
inline bool chooseTrayEntry(const X11Session& session, const QStringList& path)
{
    if (!openTrayMenu(session))
        return false;
    QString menu = QStringLiteral("MenuTray");
    for (const QString& entry : path) {
        if (!clickMenuEntry(session, menu, entry))
            return false;
        menu = entry;
    }
    return true;
}

// A download location on a port of this machine where nothing listens: the update check fails
// at once and says so in its box.
inline QString unreachableDownloadUrl()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return QString();
    return QStringLiteral("https://127.0.0.1:%1/downloads/").arg(probe.serverPort());
}

// The place on the screen, in pixels, of the first (or `nth`, from 0) shown control `name` of
// `window` (with the text `text` when given), or of the window itself when `name` is the window's: the window's
// place plus its own and its shown ancestors' places, `ancestors` naming them from the window
// down. The report gives each control's place inside
// its parent. The control's report line goes to `fields` when asked.
inline std::optional<QRect> screenPlace(const QString& report, const QString& window, const QStringList& ancestors,
    const QString& name, const QString& text = QString(), QStringList* fields = nullptr, int nth = 0)
{
    // The `skip`th match (from 0) of the named control; the first of every ancestor.
    auto first = [&](const QString& control, const QString& wanted, int skip = 0) -> std::optional<QStringList> {
        for (const QString& l : report.split(QLatin1Char('\n'))) {
            const QStringList f = l.split(QLatin1Char('\t'));
            if (f.size() >= 8 && f[0] == window && f[1] == control && f[4] == QLatin1String("visible=1")
                && (wanted.isNull() || f[3] == wanted) && skip-- == 0)
                return f;
        }
        return std::nullopt;
    };
    auto pixels = [](const QStringList& f) {
        const QStringList g = f[7].mid(int(qstrlen("twips="))).split(QLatin1Char(','));
        return QRect(g[0].toInt() / 15, g[1].toInt() / 15, g[2].toInt() / 15, g[3].toInt() / 15);
    };
    const auto top = first(window, QString());
    if (!top)
        return std::nullopt;
    if (name == window && ancestors.isEmpty()) {
        if (fields)
            *fields = *top;
        return pixels(*top);
    }
    QPoint origin = pixels(*top).topLeft();
    for (const QString& ancestor : ancestors) {
        const auto a = first(ancestor, QString());
        if (!a)
            return std::nullopt;
        origin += pixels(*a).topLeft();
    }
    const auto control = first(name, text, nth);
    if (!control)
        return std::nullopt;
    if (fields)
        *fields = *control;
    return pixels(*control).translated(origin);
}

} // namespace e2e
