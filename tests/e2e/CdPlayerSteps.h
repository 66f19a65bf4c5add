#pragma once

// Steps of the CD player's end-to-end runs, shared by the tests and the benchmark: the program's
// sound streams on the PulseAudio server, the tray's "Start CD Player", and the player's controls
// as the window report shows them.

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include "Slowdown.h"
#include "X11Session.h"

namespace e2e {

// How many uncorked (running) streams the PulseAudio server has of the process `pid`.
inline int runningSinkInputs(qint64 pid)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000))
        return 0;
    const QString out = QString::fromUtf8(pactl.readAllStandardOutput());
    int running = 0;
    for (const QString& block : out.split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts)) {
        if (block.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid))
            && block.contains(QStringLiteral("Corked: no")))
            ++running;
    }
    return running;
}

// Whether the PulseAudio server has an uncorked (running) stream of the process `pid`.
inline bool runningSinkInput(qint64 pid)
{
    return runningSinkInputs(pid) > 0;
}

inline int runTool(const X11Session& session, const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.start(program, args);
    return p.waitForFinished(10000) ? p.exitCode() : -1;
}

// Starts openbox on the session's display: the player's window gets activation and focus.
inline QProcess* startWindowManager(const X11Session& session)
{
    auto* wm = new QProcess;
    wm->setProcessEnvironment(session.environment());
    wm->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // The program started next finds it managing the screen: one that came later would take over
    // the tray host's panel and the program's windows under it.
    if (wm->waitForStarted(5000))
        session.waitForWindowManager();
    return wm;
}

// A control's text in a window report: the fourth field of its line.
inline QString controlText(const QString& report, const QString& window, const QString& control)
{
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() > 4 && f[0] == window && f[1] == control)
            return f[3];
    }
    return QString();
}

inline bool windowShown(const QString& report, const QString& window)
{
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() > 4 && f[0] == window && f[1] == window)
            return f[4] == QLatin1String("visible=1");
    }
    return false;
}

// A line's geometry in pixels.
inline QRect lineRect(const QString& report, const QString& window, const QString& control)
{
    static const QRegularExpression twips(QStringLiteral("twips=(-?\\d+),(-?\\d+),(\\d+),(\\d+)"));
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() > 4 && f[0] == window && f[1] == control) {
            const auto m = twips.match(line);
            if (m.hasMatch())
                return QRect(m.captured(1).toInt() / 15, m.captured(2).toInt() / 15, m.captured(3).toInt() / 15,
                    m.captured(4).toInt() / 15);
        }
    }
    return {};
}

// Where a control of a top-level window is on the screen: its place in the window (a direct child)
// plus the window's.
inline QRect controlOnScreen(const QString& report, const QString& window, const QString& control)
{
    const QRect w = lineRect(report, window, window);
    const QRect c = lineRect(report, window, control);
    return c.translated(w.topLeft());
}

inline bool click(const X11Session& session, const QPoint& at)
{
    return runTool(session, QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                   QStringLiteral("1")})
        == 0;
}

// Right-clicks the tray icon and picks "Music CD Player" > "Start CD Player" by keys; without
// `pressReturn` it stops on the entry, for the caller to time the Return itself.
inline bool startCdPlayerFromTray(const X11Session& session, bool pressReturn = true)
{
    const QRect icon = session.settledDockedIcon();
    if (!icon.isValid())
        return false;
    const QPoint at = icon.center();
    if (runTool(session, QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                QStringLiteral("3")})
        != 0)
        return false;
    if (!session.waitForReport([](const QString& r) { return windowShown(r, QStringLiteral("MenuTray")); },
            int(testsupport::slowed(10000))))
        return false;
    // "Music CD Player" is the third entry; Right opens it on "Start CD Player".
    QStringList keys {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("Down"),
        QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")};
    if (pressReturn)
        keys << QStringLiteral("Return");
    return runTool(session, QStringLiteral("xdotool"), keys) == 0;
}

// The first of the programs that is not installed; empty when all are.
inline QString missingTool(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QLatin1String(tool);
    }
    return {};
}

// What the sqlite3 program prints for a statement on the session's data file.
inline QString dataFileSql(const X11Session& session, const QString& statement)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {session.dataDir() + QStringLiteral("/Haldenvault.HVD"), statement});
    sqlite.waitForFinished(10000);
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

// Ends a helper process the test started (a window manager); nothing for none.
inline void stopProcess(QProcess* process)
{
    if (!process)
        return;
    process->kill();
    process->waitForFinished(3000);
}

} // namespace e2e
