// Start-up time: from exec to the tray icon shown (each program's own line on a pipe), median
// of 10 (or more) interleaved runs, for the program and for a bare Qt program that shows a tray icon,
// under a private display with a tray host, with a data file of 1,000 playlists; and where it
// goes: exec to main (loading and relocating the libraries, static objects), the application
// object with its display connection, and the rest up to the icon. Also from exec to the icon
// docked in the tray host, as the display has it: what a user sees, whatever the program does
// after its icon call.
//
// The same again with every start (of either program) in a new home of its own: HOME and the
// runtime folder new and empty but for the program's profile (its settings and data file)
// copied into their usual places under that home, with no XDG folders set, so whatever a start
// makes on its first run in a home (caches, the settings' folders) is counted as a user who
// copies a profile to another account sees it. The profile is copied as the earlier starts
// left it, and, once more, as it was made before the program ever ran on it: such a start
// also makes what a first start stores (the hand-over setting, the choice of playlist in the
// data file), each with its wait for the disk.
//
//   bench_startup [settings megabytes]   (a settings file grown to that size, see LargeSettingsFile.h)
//
// ORVALEN_TEST_BINARY times another build of the program (as for the end-to-end tests);
// ORVALEN_BENCH_BEFORE names one more build, timed in the same runs, taking turns with the rest,
// and printed beside the first (a change's before and after); ORVALEN_BENCH_RUNS asks for more
// than 10 runs of each.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include <xcb/xcb.h>

#include "LargeSettingsFile.h"
#include "TrayBench.h"
#include "X11Session.h"

namespace {

// When each program reached its own code, its display connection and its icon, and when the
// tray host had the icon docked, in ms since exec.
struct Phases {
    double main = -1;
    double display = -1;
    double icon = -1;
    double docked = -1;
};

// Watches the tray host's panel on the display for a window of a given class instance.
class DockWatch {
public:
    explicit DockWatch(const QString& display)
        : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        // The panel is the root's child, or a window manager's frame's.
        std::vector<xcb_window_t> pending {xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root};
        for (int depth = 0; depth < 3 && !m_panel; ++depth) {
            std::vector<xcb_window_t> next;
            for (const xcb_window_t parent : pending) {
                for (const xcb_window_t w : children(parent)) {
                    if (instanceOf(w) == "panel")
                        m_panel = w;
                    next.push_back(w);
                }
            }
            pending.swap(next);
        }
    }
    ~DockWatch() { xcb_disconnect(m_connection); }
    DockWatch(const DockWatch&) = delete;
    DockWatch& operator=(const DockWatch&) = delete;

    bool ok() const { return m_panel != 0; }

    // Whether an icon window of that instance sits in the panel (in its socket window).
    bool docked(const QByteArray& instance)
    {
        for (const xcb_window_t socket : children(m_panel)) {
            for (const xcb_window_t icon : children(socket)) {
                if (instanceOf(icon) == instance)
                    return true;
            }
        }
        return false;
    }

private:
    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        std::vector<xcb_window_t> result;
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr), &free);
        if (tree) {
            const xcb_window_t* c = xcb_query_tree_children(tree.get());
            result.assign(c, c + xcb_query_tree_children_length(tree.get()));
        }
        return result;
    }

    QByteArray instanceOf(xcb_window_t window)
    {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(m_connection,
                xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr),
            &free);
        if (!reply)
            return {};
        const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
        const int length = xcb_get_property_value_length(reply.get());
        return QByteArray(value, int(strnlen(value, size_t(length))));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_panel = 0;
};

// The lines each program writes at those points, in order.
struct Lines {
    QByteArray main;
    QByteArray display;
    QByteArray icon;
};

// Both programs are timed the same way: from exec to the lines each writes as it starts (the
// program's start trace, the bare program's own), read from a pipe. Asking the program's report
// instead would start a second copy for every look and count its start too.
Phases timeLines(QProcess& p, const QString& binary, const QProcessEnvironment& environment,
    QProcess::ProcessChannel channel, const Lines& lines, const QByteArray& instance)
{
    DockWatch dock(environment.value(QStringLiteral("DISPLAY")));
    p.setProcessEnvironment(environment);
    p.setReadChannel(channel);
    QElapsedTimer timer;
    timer.start();
    p.start(binary, {});
    Phases phases;
    while (timer.elapsed() < 20000 && (phases.icon < 0 || (phases.docked < 0 && dock.ok()))) {
        if (phases.docked < 0 && dock.ok() && dock.docked(instance))
            phases.docked = timer.nsecsElapsed() / 1e6;
        if (!p.canReadLine()) {
            p.waitForReadyRead(1);
            continue;
        }
        const QByteArray seen = p.readLine();
        const double now = timer.nsecsElapsed() / 1e6;
        if (phases.main < 0 && seen.contains(lines.main))
            phases.main = now;
        else if (phases.display < 0 && seen.contains(lines.display))
            phases.display = now;
        else if (seen.contains(lines.icon))
            phases.icon = now;
    }
    return phases;
}

// Where a start's settings and data files are: the session's own folders, whose caches earlier
// starts have made, or copies of a profile's files (those folders) in a new home.
struct Home {
    bool fresh = false;
    QString config;
    QString data;
};

// A new home for one start: the session's environment with HOME and the runtime folder new,
// no XDG or program folders set (so each takes its place under the home), and the profile's
// settings and data files copied where the program looks for them then.
class NewHome {
public:
    NewHome(const e2e::X11Session& session, const Home& profile)
        : m_environment(session.environment())
    {
        const QString home = m_dir.path();
        const QString runtime = home + QStringLiteral("/runtime");
        m_ok = m_dir.isValid() && QDir().mkpath(runtime)
            && QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            && copyFiles(profile.config, home + QStringLiteral("/.config/orvalen"))
            && copyFiles(profile.data, home + QStringLiteral("/.local/share/orvalen"));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                 "ORVALEN_CONFIG_DIR", "ORVALEN_DATA_DIR", "ORVALEN_TEST_INSPECT"})
            m_environment.remove(QLatin1String(name));
        m_environment.insert(QStringLiteral("HOME"), home);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }

    bool ok() const { return m_ok; }
    const QProcessEnvironment& environment() const { return m_environment; }

private:
public:
    static bool copyFiles(const QString& from, const QString& to)
    {
        if (!QDir().mkpath(to))
            return false;
        const QDir source(from);
        for (const QString& name : source.entryList(QDir::Files)) {
            if (!QFile::copy(source.filePath(name), to + QLatin1Char('/') + name))
                return false;
        }
        return true;
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    bool m_ok = false;
};

Phases timeBuild(const QString& binary, const e2e::X11Session& session, const Home& where)
{
    const std::unique_ptr<NewHome> home = where.fresh ? std::make_unique<NewHome>(session, where) : nullptr;
    if (home && !home->ok())
        return {};
    QProcessEnvironment environment = home ? home->environment() : session.environment();
    environment.insert(QStringLiteral("ORVALEN_START_TRACE"), QStringLiteral("1"));
    QProcess p;
    Phases phases = timeLines(p, binary, environment, QProcess::StandardError,
        {QByteArrayLiteral("  main"), QByteArrayLiteral("display connection"), QByteArrayLiteral("tray icon added")},
        QByteArrayLiteral("orvalen"));
    // The icon really is in the tray (and the pipe said so in time); in a new home, whose
    // copy has no window report, the tray host has it docked.
    if (home ? phases.docked < 0 : !session.inspect(5000).contains(QStringLiteral("TrayIcon\tshown=1")))
        phases.icon = -1;
    p.terminate();
    p.waitForFinished(5000);
    return phases;
}

Phases timeProgram(const e2e::X11Session& session, const Home& where)
{
    return timeBuild(e2e::X11Session::binary(), session, where);
}

Phases timeOther(const e2e::X11Session& session, const Home& where)
{
    return timeBuild(qEnvironmentVariable("ORVALEN_BENCH_BEFORE"), session, where);
}

Phases timeBare(const e2e::X11Session& session, const Home& where)
{
    const std::unique_ptr<NewHome> home = where.fresh ? std::make_unique<NewHome>(session, where) : nullptr;
    if (home && !home->ok())
        return {};
    QProcess p;
    const Phases phases = timeLines(p, QStringLiteral(BARE_TRAY_BINARY),
        home ? home->environment() : session.environment(), QProcess::StandardOutput,
        {QByteArrayLiteral("main"), QByteArrayLiteral("application"), QByteArrayLiteral("shown")},
        QByteArrayLiteral("bench_bare_tray"));
    p.terminate();
    p.waitForFinished(5000);
    return phases;
}

struct Series {
    std::vector<double> total, main, display, icon, docked;
    void add(const Phases& p)
    {
        total.push_back(p.icon);
        main.push_back(p.main);
        display.push_back(p.display - p.main);
        icon.push_back(p.icon - p.display);
        docked.push_back(p.docked);
    }
};

void printPhase(const char* name, const std::vector<double>& program, const std::vector<double>& bare)
{
    const double a = bench::median(program);
    const double b = bench::median(bare);
    std::printf("  %-34s orvalen %7.1f ms, bare %7.1f ms, difference %6.1f ms\n", name, a, b, a - b);
}

// The figures of one kind of start, the program's beside the bare program's.
void printSeries(const char* title, int runs, const Series& program, const Series& bare)
{
    const double a = bench::median(program.total);
    const double b = bench::median(bare.total);
    std::printf("%s\nstart-up to tray icon, median of %d: orvalen %.1f ms, bare Qt tray program %.1f ms, "
                "difference %.1f ms, ratio %.2f\n",
        title, runs, a, b, a - b, a / b);
    std::printf("each part, medians of the same runs:\n");
    printPhase("exec to main", program.main, bare.main);
    printPhase("main to display connection", program.display, bare.display);
    printPhase("display connection to tray icon", program.icon, bare.icon);
    const double dockedA = bench::median(program.docked);
    const double dockedB = bench::median(bare.docked);
    std::printf("start-up to the icon docked in the tray host, median of %d: orvalen %.1f ms, bare %.1f ms, "
                "difference %.1f ms, ratio %.2f\n",
        runs, dockedA, dockedB, dockedA - dockedB, dockedB > 0 ? dockedA / dockedB : 0.0);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    e2e::X11Session session;
    if (!bench::prepareTraySession(session))
        return 1;
    const qint64 settingsMegabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 0;
    if (settingsMegabytes > 0
        && !benchsettings::growSettingsFile(session.configDir() + QStringLiteral("/user.reg"), settingsMegabytes)) {
        std::fprintf(stderr, "could not grow the settings file\n");
        return 1;
    }

    // The profile as it was made, before the program first ran on it.
    QTemporaryDir unstarted;
    const Home unstartedProfile {
        true, unstarted.path() + QStringLiteral("/config"), unstarted.path() + QStringLiteral("/data")};
    if (!NewHome::copyFiles(session.configDir(), unstartedProfile.config)
        || !NewHome::copyFiles(session.dataDir(), unstartedProfile.data)) {
        std::fprintf(stderr, "could not keep the profile\n");
        return 1;
    }

    // More runs steady the medians on a busy machine. The kinds of start take turns, so that a
    // busy moment of the machine falls on all of them alike.
    const int kRuns = std::max(10, qEnvironmentVariableIntValue("ORVALEN_BENCH_RUNS"));
    const Home warm;
    timeProgram(session, warm); // warm the caches once
    timeBare(session, warm);
    const Home usedProfile {true, session.configDir(), session.dataDir()};
    const bool other = !qEnvironmentVariableIsEmpty("ORVALEN_BENCH_BEFORE");
    Series programWarm, bareWarm, programNew, bareNew, programUnstarted, otherWarm, otherNew, otherUnstarted;
    struct Kind {
        Series& series;
        Phases (*time)(const e2e::X11Session&, const Home&);
        const Home& home;
        const char* failure;
    };
    std::vector<Kind> kinds {
        {programWarm, &timeProgram, warm, "the program's icon was not shown"},
        {bareWarm, &timeBare, warm, "the bare program's icon was not shown"},
        {programNew, &timeProgram, usedProfile, "the program's icon was not docked in a new home"},
        {bareNew, &timeBare, usedProfile, "the bare program's icon was not shown in a new home"},
        {programUnstarted, &timeProgram, unstartedProfile, "the program's icon was not docked in a new home"},
    };
    if (other) {
        timeOther(session, warm);
        kinds.push_back({otherWarm, &timeOther, warm, "the other build's icon was not shown"});
        kinds.push_back({otherNew, &timeOther, usedProfile, "the other build's icon was not docked in a new home"});
        kinds.push_back(
            {otherUnstarted, &timeOther, unstartedProfile, "the other build's icon was not docked in a new home"});
    }
    // Each round takes the kinds in another order (the same orders in every run of the
    // benchmark): a start that leaves the disk busy (a first start's writes, the closing steps'
    // compaction) must not always fall on the same kind after it.
    std::mt19937 shuffler(61);
    std::vector<size_t> order(kinds.size());
    std::iota(order.begin(), order.end(), size_t(0));
    for (int i = 0; i < kRuns; ++i) {
        std::shuffle(order.begin(), order.end(), shuffler);
        for (const size_t k : order) {
            const Kind& kind = kinds[k];
            const Phases phases = kind.time(session, kind.home);
            if (phases.icon < 0) {
                std::fprintf(stderr, "%s\n", kind.failure);
                return 1;
            }
            kind.series.add(phases);
        }
    }
    if (settingsMegabytes > 0)
        std::printf("settings file of %lld MB\n", settingsMegabytes);
    printSeries("== the session's folders, caches warm", kRuns, programWarm, bareWarm);
    printSeries("== every start in a new home with the profile copied in", kRuns, programNew, bareNew);
    printSeries("== the same, with the profile as made before the program first ran on it (bare: as above)", kRuns,
        programUnstarted, bareNew);
    if (other) {
        std::printf("\n==== the other build (%s), in the same runs\n",
            qPrintable(qEnvironmentVariable("ORVALEN_BENCH_BEFORE")));
        printSeries("== the session's folders, caches warm", kRuns, otherWarm, bareWarm);
        printSeries("== every start in a new home with the profile copied in", kRuns, otherNew, bareNew);
        printSeries("== the same, with the profile as made before the program first ran on it (bare: as above)", kRuns,
            otherUnstarted, bareNew);
    }
    return 0;
}
