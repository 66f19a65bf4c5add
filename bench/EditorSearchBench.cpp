// The playlist editor's folder search as the real program runs it, under a private display with
// a window manager and a tray host: "Add New Playlist" picked in the tray menu on a music folder
// of 10,000 and of 100,000 files (four in five of them MP3s, forty songs and ten other files to
// an album folder), against `find <folder> -iname '*.mp3'` on the same folder in the same run.
//
// The editor is timed from the Return on the tray entry: to its window mapped (as the X server
// has it), and to its search done (every song counted, the list filled, Search enabled again,
// as the window report has it, asked every few milliseconds). The search's own part runs from
// the map, when the first activation starts it, to the end. The rounds take turns with `find`,
// the first of them in turn, and the first round of each size warms the caches and is not
// counted.
//
// Processor time (user and system) is counted too: `find`'s from the kernel's account of the
// child, the program's from its own account over the same span as its wall time, less what the
// window reports asked meanwhile cost it (each report's cost measured on the open editor after
// the round, by as many reports again).
//
//   bench_editor_search [rounds]   (7 counted rounds of each size unless given)
//
// ORVALEN_TEST_BINARY names the program to time, as for the end-to-end tests; ORVALEN_BENCH_BEFORE
// may name a second build of it, run in a session of its own and timed in the same turns.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CdPlayerSteps.h"
#include "TrayBench.h"
#include "X11Session.h"
#include "X11Watch.h"
#include "services/FolderSearch.h"

namespace {

constexpr int kSongsPerAlbum = 40;
constexpr int kOthersPerAlbum = 10;
constexpr int kAlbumsPerArtist = 20;
constexpr int kReportEveryMs = 10;
constexpr qint64 kSearchTimeoutMs = 120000;

const char* const kOtherFiles[kOthersPerAlbum] = {"cover.jpg", "folder.jpg", "back.png", "notes.txt", "lyrics.txt",
    "album.nfo", "rip.log", "disc.cue", "booklet.pdf", "list.m3u"};

// A music folder of `files` files (and one of its own) in a private folder beside the program (see SongTree.h for why
// not in the shared temporary folder); false when it could not be made.
bool makeMusic(const QString& root, int files)
{
    const int albums = files / (kSongsPerAlbum + kOthersPerAlbum);
    // The window keeps a folder as its start only when the folder holds a file of its own.
    if (!QDir().mkpath(root) || !QFile(root + QStringLiteral("/folder.jpg")).open(QIODevice::WriteOnly))
        return false;
    int song = 0;
    for (int album = 0; album < albums; ++album) {
        const QString folder = root
            + QStringLiteral("/Artist %1/Album %2")
                  .arg(album / kAlbumsPerArtist, 3, 10, QLatin1Char('0'))
                  .arg(album % kAlbumsPerArtist, 2, 10, QLatin1Char('0'));
        if (!QDir().mkpath(folder))
            return false;
        QStringList names;
        for (int i = 0; i < kSongsPerAlbum; ++i, ++song)
            names << QStringLiteral("%1 - Song number %2.mp3").arg(i, 2, 10, QLatin1Char('0')).arg(song);
        for (const char* other : kOtherFiles)
            names << QString::fromLatin1(other);
        for (const QString& name : names) {
            QFile file(folder + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
    }
    return true;
}

// Wall and processor time in milliseconds.
struct Spent {
    double wall = -1;
    double cpu = -1;
};

double cpuMs(const rusage& usage)
{
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// find's times, its output read through a pipe as the program's list would take it; wall -1
// when it missed songs.
Spent timeFind(const QString& music, int songs)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const QByteArray folder = QFile::encodeName(music);
    char* const args[] = {const_cast<char*>("find"), const_cast<char*>(folder.constData()), const_cast<char*>("-iname"),
        const_cast<char*>("*.mp3"), nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "find", &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return {};
    }
    qint64 lines = 0;
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0)
            break;
        lines += std::count(buffer, buffer + n, '\n');
    }
    close(out[0]);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    const double wall = timer.nsecsElapsed() / 1e6;
    if (lines != songs || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {wall, cpuMs(usage)};
}

// A control's text and whether it is enabled, from the editor's lines of a window report.
struct Control {
    QString text;
    bool enabled = false;
    bool found = false;
};

Control control(const QString& report, const QString& name)
{
    const QRegularExpression line(
        QStringLiteral("^PlayListEditor\\t%1\\t[^\\t]*\\t([^\\t]*)\\tvisible=\\d\\tenabled=(\\d)").arg(name),
        QRegularExpression::MultilineOption);
    const auto m = line.match(report);
    return m.hasMatch() ? Control {m.captured(1), m.captured(2) == QLatin1String("1"), true} : Control {};
}

bool editorShown(const QString& report)
{
    return e2e::windowShown(report, QStringLiteral("PlayListEditor"));
}

struct Round {
    double mapped = -1; // Return to the window mapped
    double listed = -1; // Return to the search done
    double searchCpu = -1; // processor time from the map to the search done
    double totalCpu = -1; // processor time from the Return to the search done
    double reportsCpu = -1; // what the window reports asked meanwhile cost, taken off both
};

double cpuMsOf(qint64 pid)
{
    return bench::usage(pid).cpuSeconds * 1000;
}

// Opens the editor from the tray menu, times it, and closes it again.
Round timeEditor(const e2e::X11Session& session, bench::X11Watch& watch, qint64 pid, int songs)
{
    Round round;
    const QRect icon = session.dockedIcon();
    if (!icon.isValid())
        return round;
    e2e::runTool(session, QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
            QStringLiteral("click"), QStringLiteral("3")});
    if (!session.waitForReport([](const QString& r) { return e2e::windowShown(r, QStringLiteral("MenuTray")); }, 10000))
        return round;
    // "Audio Playlist", its submenu, "Add New Playlist".
    e2e::runTool(session, QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("Down"),
            QStringLiteral("Right"), QStringLiteral("Down")});
    QThread::msleep(200);
    watch.drain();
    const QString count = CommonRoutines::FormatFileCount(songs);
    const double cpuAtReturn = cpuMsOf(pid);
    QElapsedTimer timer;
    timer.start();
    watch.press(0xff0d); // Return
    round.mapped = watch.untilMapped(timer, 20000);
    const double cpuAtMap = cpuMsOf(pid);
    int reports = 0;
    double cpuAtEnd = -1;
    while (timer.elapsed() < kSearchTimeoutMs) {
        const QString report = session.inspect(5000);
        ++reports;
        const Control counted = control(report, QStringLiteral("Count3"));
        const Control start = control(report, QStringLiteral("startButton"));
        if (counted.text == count && start.enabled) {
            round.listed = timer.nsecsElapsed() / 1e6;
            cpuAtEnd = cpuMsOf(pid);
            break;
        }
        QThread::msleep(kReportEveryMs);
    }
    if (round.listed >= 0) {
        const double reportsCost = bench::reportsCostMs(session, pid, reports);
        round.reportsCpu = reportsCost;
        round.totalCpu = std::max(0.0, cpuAtEnd - cpuAtReturn - reportsCost);
        round.searchCpu = std::max(0.0, cpuAtEnd - cpuAtMap - reportsCost);
    }
    // Esc closes the editor; nothing was added, so it asks nothing.
    e2e::runTool(session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    if (!session.waitForReport([](const QString& r) { return !editorShown(r); }, 20000)) {
        std::fprintf(stderr, "the editor did not close\n");
        round.listed = -1;
    }
    QThread::msleep(300);
    return round;
}

// One build of the program in a session of its own, and its figures.
struct Side {
    QString binary;
    std::unique_ptr<e2e::X11Session> session;
    std::unique_ptr<bench::X11Watch> watch;
    std::unique_ptr<QProcess> program;
    std::vector<double> mapped, searched, total, searchCpu, totalCpu, reportsCpu;
};

// A session whose program searches `music` when the editor opens; false (said on stderr) when it
// could not be had.
bool startSide(Side& side, const QString& music)
{
    side.session = std::make_unique<e2e::X11Session>();
    e2e::X11Session& session = *side.session;
    if (!session.ok() || !session.startWindowManager()) {
        std::fprintf(stderr, "no Xvfb, tray host or window manager\n");
        return false;
    }
    session.setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
    session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("LastAudioFolder"), music);
    session.setSetting(QStringLiteral("SelectAll"), QStringLiteral("True"));
    session.setSetting(QStringLiteral("SearchSubfolders"), QStringLiteral("True"));
    if (!session.createDatabase(0)) {
        std::fprintf(stderr, "could not make the data file\n");
        return false;
    }
    side.watch = std::make_unique<bench::X11Watch>(session.display());
    if (!side.watch->ok()) {
        std::fprintf(stderr, "no connection to the display\n");
        return false;
    }
    side.program = std::make_unique<QProcess>();
    side.program->setProcessEnvironment(session.environment());
    side.program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    side.program->setStandardOutputFile(QProcess::nullDevice());
    side.program->start(side.binary, {});
    if (!session.waitForReport(&e2e::X11Session::trayShown, 20000)) {
        std::fprintf(stderr, "the program did not reach the tray (%s)\n", qPrintable(side.binary));
        return false;
    }
    return true;
}

void stopSide(Side& side)
{
    if (!side.program)
        return;
    side.program->terminate();
    if (!side.program->waitForFinished(20000)) {
        side.program->kill();
        side.program->waitForFinished(5000);
    }
}

void printSide(const Side& side, const Spent& find)
{
    const double searched = bench::median(side.searched);
    const double total = bench::median(side.total);
    const double searchCpu = bench::median(side.searchCpu);
    const double totalCpu = bench::median(side.totalCpu);
    std::printf("  %s\n", qPrintable(side.binary));
    std::printf("    Return to the window mapped         %7.1f ms\n", bench::median(side.mapped));
    std::printf("    the map to the search done          %7.1f ms  (%.2fx find)   processor %7.1f ms  (%.2fx find)\n",
        searched, searched / find.wall, searchCpu, searchCpu / find.cpu);
    std::printf("    Return to the search done           %7.1f ms  (%.2fx find)   processor %7.1f ms  (%.2fx find)\n",
        total, total / find.wall, totalCpu, totalCpu / find.cpu);
    std::printf("    (the window reports that watched the search took %.1f ms of processor time, taken off)\n",
        bench::median(side.reportsCpu));
}

bool runSize(const QString& music, int files, int rounds, std::vector<Side>& sides)
{
    const int songs = files / (kSongsPerAlbum + kOthersPerAlbum) * kSongsPerAlbum;
    for (Side& side : sides) {
        if (!startSide(side, music))
            return false;
    }
    std::vector<double> finds, findCpus;
    for (int i = 0; i <= rounds; ++i) {
        // find and each build take turns at going first.
        const size_t turns = sides.size() + 1;
        for (size_t t = 0; t < turns; ++t) {
            const size_t who = (t + size_t(i)) % turns;
            if (who == sides.size()) {
                const Spent find = timeFind(music, songs);
                if (find.wall < 0) {
                    std::fprintf(stderr, "find missed songs\n");
                    return false;
                }
                if (i > 0) {
                    finds.push_back(find.wall);
                    findCpus.push_back(find.cpu);
                }
                continue;
            }
            Side& side = sides[who];
            const Round editor = timeEditor(*side.session, *side.watch, side.program->processId(), songs);
            if (editor.listed < 0 || editor.mapped < 0) {
                std::fprintf(stderr, "round %d of %d files failed (%s): mapped %.1f, listed %.1f\n", i, files,
                    qPrintable(side.binary), editor.mapped, editor.listed);
                return false;
            }
            if (i == 0)
                continue; // the caches' first round
            side.mapped.push_back(editor.mapped);
            side.searched.push_back(editor.listed - editor.mapped);
            side.total.push_back(editor.listed);
            side.searchCpu.push_back(editor.searchCpu);
            side.totalCpu.push_back(editor.totalCpu);
            side.reportsCpu.push_back(editor.reportsCpu);
        }
    }
    const Spent find {bench::median(finds), bench::median(findCpus)};
    std::printf("%d files (%d MP3s), medians of %d interleaved rounds, load %s:\n", files, songs, rounds,
        qPrintable(bench::loadAverage()));
    std::printf("  find -iname '*.mp3'                        %7.1f ms                processor %7.1f ms\n", find.wall,
        find.cpu);
    for (Side& side : sides) {
        printSide(side, find);
        stopSide(side);
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    QTemporaryDir parent(QCoreApplication::applicationDirPath() + QStringLiteral("/music-XXXXXX"));
    for (const int files : {10000, 100000}) {
        const QString music = parent.path() + QStringLiteral("/Music %1").arg(files);
        if (!makeMusic(music, files)) {
            std::fprintf(stderr, "could not make the music folder\n");
            return 1;
        }
        std::vector<Side> sides(1);
        sides[0].binary = e2e::X11Session::binary();
        if (!qEnvironmentVariableIsEmpty("ORVALEN_BENCH_BEFORE")) {
            sides.emplace_back();
            sides[1].binary = qEnvironmentVariable("ORVALEN_BENCH_BEFORE");
        }
        if (!runSize(music, files, rounds, sides))
            return 1;
    }
    return 0;
}
