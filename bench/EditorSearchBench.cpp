// The playlist editor's folder search as the real program runs it, under a private display with
// a window manager and a tray host: "Add New Playlist" picked in the tray menu on music folders
// of 10,000, 100,000 and 300,000 files, against `find <folder> -iname '*.mp3'` on the same folder in
// the same run. The folders come in three shapes, as users keep their songs:
//   albums   an artist folder of twenty album folders, forty songs and ten other files to an album;
//   folders  folders of 25 files side by side, "000123 - Song of the tree.mp3", one file in five
//            a text file;
//   artists  artist and album folders whose names hold blanks and accented letters, 10 to 25
//            files to an album, one file in five a picture, a text or a list.
// Each shape is searched by a user with one playlist and by one with 1,000. With --beside, the
// music folder sits among that many files (half loose, half in folders of 25) in the folder
// holding it, as in a crowded home folder, which the editor's folder tree shows.
//
// The editor is timed as a user meets it, in a program started afresh for each round: from the
// Return on the tray entry to its window mapped (as the X server has it), and to its first search
// done (every song counted, the list filled, Search enabled again, as the window report has it,
// asked whenever all the program's threads are found asleep, and at least every quarter second
// of a quiet machine); that search's own part runs from the map, when the first
// activation starts it, to the end. Then in the open editor a click in the file-name box, "*"
// typed, Return, to the search done: the first search a Return starts after the program's start;
// and Return once more: a later search. The program's resident memory is read before the Return
// on the tray entry, at the map and once the first search is done: its growth over the search,
// for each result listed. The rounds take turns with `find`, the first of them in turn, and the
// first round of each folder warms the caches and is not counted.
//
// Processor time (user and system) is counted too: `find`'s from the kernel's account of the
// child, the program's from its own account over the same span as its wall time, less what the
// window reports asked meanwhile cost it (each report's cost measured on the open editor after
// the round, by as many reports again). The reports are few: the watch reads the states of the
// program's threads from /proc, which costs the program nothing, and asks for a report when none
// of them runs; a report asked every few milliseconds cost the program a third of what the search
// did on a busy core, and what is taken off for it is only as sure as its measure.
//
//   bench_editor_search [rounds] [--sizes=10000,100000,300000] [--shapes=albums,folders,artists]
//                       [--playlists=1,1000] [--beside=0,50000] [--busy=0,30,60] [--locales=C,en_US.UTF-8]
//   (7 counted rounds of each unless given)
//
// With --busy, the program and `find` run on two cores of their own that that many endless loops
// keep busy beside them, as on a heavily loaded machine, each number of loops in rounds of its
// own (0: the machine as it is); a last table gives, for each, how the program's processor time
// against find's compares with the quiet rounds'. Every wait for a step (the sessions' starts
// among them) is as much longer as the loops and the load the machine already has make it.
// With --locales, the program runs in each of them in the same turns (find in the benchmark's).
//
// ORVALEN_TEST_BINARY names the program to time, as for the end-to-end tests; ORVALEN_BENCH_BEFORE
// may name a second build of it, run in a session of its own and timed in the same turns.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BusyCore.h"
#include "CdPlayerSteps.h"
#include "CollectionNames.h"
#include "PrivateSoundServer.h"
#include "TrayBench.h"
#include "X11Session.h"
#include "X11Watch.h"
#include "services/FolderSearch.h"

namespace {

// How much longer than on a quiet machine every wait lasts: the share of a core the program gets.
int waitFactor = 1;

// The load the machine has over its cores, as /proc tells it now: at a load of 80 on eight cores
// each step takes ten times as long as on a quiet one.
int loadFactor()
{
    const double load = bench::loadAverage().toDouble();
    const int cores = std::max(1, QThread::idealThreadCount());
    return std::max(1, int(std::ceil(load / cores)));
}

// Sets the waits for `busyLoops` loops beside the program on the machine as it is now, the
// sessions' own among them.
void setWaits(int busyLoops)
{
    waitFactor = std::max(1, busyLoops / 2) * loadFactor();
    qputenv("ORVALEN_TEST_SLOWDOWN", QByteArray::number(waitFactor));
}
qint64 searchTimeoutMs()
{
    return qint64(120000) * waitFactor;
}

// What runs the program and find: on the busy cores, or as they are.
QStringList runWrapper;
// Each side's build and locale, in the order the summaries give their figures.
QStringList sideNames;

// Makes empty files in one folder after another; the number of songs among them is counted.
class TreeMaker {
public:
    explicit TreeMaker(QString root)
        : m_root(std::move(root))
    {
    }

    bool folder(const QString& relative)
    {
        m_folder = m_root + QLatin1Char('/') + relative + QLatin1Char('/');
        return QDir().mkpath(m_folder);
    }
    bool file(const QString& name)
    {
        if (name.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
            ++m_songs;
        ++m_files;
        return QFile(m_folder + name).open(QIODevice::WriteOnly);
    }
    int files() const { return m_files; }
    int songs() const { return m_songs; }

private:
    QString m_root;
    QString m_folder;
    int m_files = 0;
    int m_songs = 0;
};

QString zeroPadded(int n, int width)
{
    return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

// The benchmark's first tree: artist folders of twenty albums, forty songs and ten other files
// to an album.
bool makeAlbums(TreeMaker& tree, int files)
{
    static const char* const others[] = {"cover.jpg", "folder.jpg", "back.png", "notes.txt", "lyrics.txt", "album.nfo",
        "rip.log", "disc.cue", "booklet.pdf", "list.m3u"};
    constexpr int songsPerAlbum = 40;
    constexpr int albumsPerArtist = 20;
    constexpr int perAlbum = songsPerAlbum + int(std::size(others));
    for (int album = 0; album < files / perAlbum; ++album) {
        if (!tree.folder(QStringLiteral("Artist %1/Album %2")
                             .arg(zeroPadded(album / albumsPerArtist, 3), zeroPadded(album % albumsPerArtist, 2))))
            return false;
        for (int i = 0; i < songsPerAlbum; ++i) {
            if (!tree.file(QStringLiteral("%1 - Song number %2.mp3").arg(zeroPadded(i, 2)).arg(tree.songs())))
                return false;
        }
        for (const char* other : others) {
            if (!tree.file(QString::fromLatin1(other)))
                return false;
        }
    }
    return true;
}

// Folders of 25 files side by side, numbered through, one file in five a text file.
bool makeFolders(TreeMaker& tree, int files)
{
    constexpr int perFolder = 25;
    for (int n = 0; n < files; ++n) {
        if (n % perFolder == 0 && !tree.folder(QStringLiteral("Folder %1").arg(zeroPadded(n / perFolder, 4))))
            return false;
        const QString kind = n % 5 == 4 ? QStringLiteral("txt") : QStringLiteral("mp3");
        if (!tree.file(QStringLiteral("%1 - Song of the tree.%2").arg(zeroPadded(n, 6), kind)))
            return false;
    }
    return true;
}

// Artist and album folders named with blanks and accented letters, 10 to 25 files to an album
// and up to twelve albums to an artist, one file in five a picture, a text or a list.
bool makeArtists(TreeMaker& tree, int files)
{
    const auto& artists = bench::kArtistNames;
    const auto& albums = bench::kAlbumNames;
    const auto& titles = bench::kTitleNames;
    static const char* const others[] = {"cover.jpg", "notes.txt", "playlist.m3u", "booklet.pdf"};
    constexpr int albumsPerArtist = 12;
    int album = 0;
    while (tree.files() < files) {
        const int artist = album / albumsPerArtist;
        if (!tree.folder(QStringLiteral("%1 %2/%3 (%4) %5")
                             .arg(QString::fromUtf8(artists[artist % std::size(artists)]))
                             .arg(artist / std::size(artists) + 1)
                             .arg(1970 + album % 50)
                             .arg(QString::fromUtf8(albums[album % std::size(albums)]))
                             .arg(album)))
            return false;
        const int perAlbum = std::min(10 + (album * 7) % 16, files - tree.files());
        for (int i = 0; i < perAlbum; ++i) {
            const QString name = i % 5 == 4
                ? QString::fromLatin1(others[(i / 5) % std::size(others)])
                : QStringLiteral("%1 - %2 %3.mp3")
                      .arg(zeroPadded(i + 1, 2), QString::fromUtf8(titles[(album + i) % std::size(titles)]))
                      .arg(tree.songs());
            if (!tree.file(name))
                return false;
        }
        ++album;
    }
    return true;
}

struct Shape {
    const char* name;
    bool (*make)(TreeMaker& tree, int files);
};

const Shape kShapes[] = {{"albums", makeAlbums}, {"folders", makeFolders}, {"artists", makeArtists}};

// Where the songs put in just before a search typed in the open editor go (one before the first,
// two before the next, so that each search ends on a count of its own): two levels down, in a
// folder the folder tree has not opened, so that the tree, which watches the folders it shows,
// has nothing to read again.
QString addedSong(const QString& music, int i = 0)
{
    return music + QStringLiteral("/zz added/meanwhile/zz added meanwhile %1.mp3").arg(i);
}

// A music folder of about `files` files of one shape (and one of its own) in a private folder
// beside the program (see SongTree.h for why not in the shared temporary folder); the number of
// its songs, or -1 when it could not be made.
int makeMusic(const QString& root, const Shape& shape, int files)
{
    // The window keeps a folder as its start only when the folder holds a file of its own.
    if (!QDir().mkpath(root) || !QFile(root + QStringLiteral("/folder.jpg")).open(QIODevice::WriteOnly)
        || !QDir().mkpath(QFileInfo(addedSong(root)).path()))
        return -1;
    TreeMaker tree(root);
    return shape.make(tree, files) ? tree.songs() : -1;
}

// Makes `files` files beside the music folders in `parent`, half of them loose and half in folders
// of 25, after taking away those made before.
bool putBeside(const QString& parent, int files)
{
    QDir folder(parent);
    for (const QString& name :
        folder.entryList({QStringLiteral("Beside *")}, QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (!QFile::remove(folder.filePath(name)) && !QDir(folder.filePath(name)).removeRecursively())
            return false;
    }
    TreeMaker tree(parent);
    constexpr int perFolder = 25;
    const int loose = files / 2;
    if (!tree.folder(QStringLiteral(".")))
        return false;
    for (int n = 0; n < files; ++n) {
        if (n >= loose && (n - loose) % perFolder == 0
            && !tree.folder(QStringLiteral("Beside folder %1").arg(zeroPadded(n, 6))))
            return false;
        if (!tree.file(QStringLiteral("Beside %1.dat").arg(zeroPadded(n, 6))))
            return false;
    }
    return true;
}

// Each profile with each number of files beside the music folder.
std::vector<std::pair<QString, QString>> runsOf(const QStringList& profiles, const QStringList& besides)
{
    std::vector<std::pair<QString, QString>> runs;
    for (const QString& beside : besides) {
        for (const QString& profile : profiles)
            runs.emplace_back(profile, beside);
    }
    return runs;
}

// Wall and processor time in milliseconds.
struct Spent {
    double wall = -1;
    double cpu = -1;
};

// A process's resident memory now, in bytes, as the kernel has it.
double residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    }
    return -1;
}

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
    // taskset, when there is one, becomes find: the child's account is find's alone.
    QList<QByteArray> words;
    for (const QString& word : runWrapper)
        words.append(word.toLocal8Bit());
    words << "find" << QFile::encodeName(music) << "-iname"
          << "*.mp3";
    std::vector<char*> args;
    for (QByteArray& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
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
    double typed = -1; // Return in the open editor to its search done, the first after the start
    double typedCpu = -1; // processor time over the same span
    double typedReportsCpu = -1; // what the window reports asked meanwhile cost, taken off
    double later = -1; // Return in the open editor once more, to its search done
    double laterCpu = -1;
    double residentAtReturn = -1; // the program's resident memory before the Return on the tray entry
    double residentAtMap = -1; // at the window's map
    double residentDone = -1; // once the first search is done
};

// A process's processor time so far, in milliseconds: the kernel's nanosecond account of all its
// threads, those that ended among them (the search's walk ends with the search). The account
// /proc gives in clock ticks is rounded to 10 ms, as much as a tenth of a search's span.
struct Cpu {
    double ms = 0;
};

Cpu cpuOf(qint64 pid)
{
    clockid_t clock {};
    timespec spent {};
    if (clock_getcpuclockid(pid_t(pid), &clock) != 0 || clock_gettime(clock, &spent) != 0)
        return {bench::usage(pid).cpuSeconds * 1000};
    return {double(spent.tv_sec) * 1000 + double(spent.tv_nsec) / 1e6};
}

double cpuMsBetween(const Cpu& from, const Cpu& to)
{
    return to.ms - from.ms;
}

// What `reports` window reports cost the program `pid` now, measured by asking as many again,
// `apartMs` apart as the watch asked them (at most half a second), less what the program spends
// over as long a time with no report asked. On a busy core each report then finds the program's
// thread asleep with its caches gone cold, as the watch's reports did; reports asked back to back
// find them warm and measured a half to two thirds of that, which left part of the watch's cost in
// the program's.
double reportsCostMs(const e2e::X11Session& session, qint64 pid, int reports, double apartMs)
{
    constexpr double kMostApartMs = 500;
    const auto apart = quint64(std::clamp(apartMs, 1.0, kMostApartMs));
    const Cpu before = cpuOf(pid);
    QElapsedTimer asking;
    asking.start();
    for (int i = 0; i < reports; ++i) {
        session.inspect(5000 * waitFactor);
        QThread::msleep(apart);
    }
    const qint64 askedFor = asking.elapsed();
    const Cpu asked = cpuOf(pid);
    QThread::msleep(quint64(askedFor));
    const double unasked = cpuMsBetween(asked, cpuOf(pid));
    return std::max(0.0, cpuMsBetween(before, asked) - unasked);
}

// Whether a window report shows the menu `name` open.
bool menuOpen(const QString& report, const QString& name)
{
    return report.contains(QRegularExpression(QStringLiteral("\\t%1\\tQMenu\\t[^\\t]*\\tvisible=1").arg(name)));
}

// Where the control `name` of the window `window` is, in twips, as the window report has it; empty
// when the report does not show it.
QRect twipsOf(const QString& report, const QString& window, const QString& name)
{
    const QRegularExpression line(
        QStringLiteral("^%1\\t%2\\t[^\\n]*?\\ttwips=(-?\\d+),(-?\\d+),(\\d+),(\\d+)(?:\\t|$)").arg(window, name),
        QRegularExpression::MultilineOption);
    const auto m = line.match(report);
    return m.hasMatch()
        ? QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt())
        : QRect();
}

constexpr int kTwipsPerPixel = 15;

// Where the entry `name` of the open menu `menu` is on the screen, in pixels; empty when the report
// does not show it.
QRect entryRect(const QString& report, const QString& menu, const QString& name)
{
    const QRect menuRect = twipsOf(report, menu, menu);
    const QRect entry = twipsOf(report, menu, name);
    if (menuRect.isEmpty() || entry.isEmpty())
        return {};
    return {(menuRect.x() + entry.x()) / kTwipsPerPixel, (menuRect.y() + entry.y()) / kTwipsPerPixel,
        entry.width() / kTwipsPerPixel, entry.height() / kTwipsPerPixel};
}

// Where the editor window's inside begins on the screen, in pixels, as the X server has it (the
// window report gives the place of its frame); null when it cannot be told.
QPoint editorInside(const e2e::X11Session& session)
{
    QProcess xwininfo;
    xwininfo.setProcessEnvironment(session.environment());
    xwininfo.start(QStringLiteral("sh"),
        {QStringLiteral("-c"),
            QStringLiteral("xwininfo -id \"$(xdotool search --name '^ Playlist Editor$' | head -n 1)\"")});
    if (!xwininfo.waitForFinished(10000))
        return {};
    const QString info = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    const QRegularExpression x(QStringLiteral("Absolute upper-left X:\\s+(\\d+)"));
    const QRegularExpression y(QStringLiteral("Absolute upper-left Y:\\s+(\\d+)"));
    const auto mx = x.match(info);
    const auto my = y.match(info);
    return mx.hasMatch() && my.hasMatch() ? QPoint(mx.captured(1).toInt(), my.captured(1).toInt()) : QPoint();
}

// The screen pixel at the middle of the editor's control `name` in its pane `pane`; null when it
// cannot be told.
QPoint editorControlCentre(
    const e2e::X11Session& session, const QString& report, const QString& pane, const QString& name)
{
    const QString window = QStringLiteral("PlayListEditor");
    const QPoint inside = editorInside(session);
    const QRect frame = twipsOf(report, window, pane);
    const QRect box = twipsOf(report, window, name);
    if (inside.isNull() || frame.isEmpty() || box.isEmpty())
        return {};
    return inside + (frame.topLeft() + box.center()) / kTwipsPerPixel;
}

// The processor time from `from` to `to`, less what `reports` window reports asked over
// `spanMs` cost (measured now on the open editor, by as many reports again), and that cost.
std::pair<double, double> cpuLessReports(
    const e2e::X11Session& session, qint64 pid, const Cpu& from, const Cpu& to, int reports, double spanMs)
{
    const double reportsCost = reportsCostMs(session, pid, reports, reports > 0 ? spanMs / reports : 0);
    return {std::max(0.0, cpuMsBetween(from, to) - reportsCost), reportsCost};
}

// Whether no thread of the process `pid` runs or waits to run now (each asleep or stopped), as the
// kernel has them; false when it cannot be told.
bool allThreadsAsleep(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return false;
    for (const QString& task : threads) {
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        // "tid (name) S ...": the name may hold blanks and parentheses, the state follows its last.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || close + 2 >= line.size())
            return false;
        const char state = line.at(close + 2);
        if (state != 'S' && state != 'I' && state != 'T' && state != 't')
            return false;
    }
    return true;
}

// Asks for window reports until the editor shows `count` results and Search enabled again; the
// wall time from `timer`'s start then, the processor time then, and the number of reports asked,
// or a wall time of -1 when it did not within the time allowed. A report is asked once all the
// program's threads are found asleep (the search ends with the list filled and the window idle),
// and at least every quarter second of a quiet machine; the end's time and processor time are
// those at which the program was first found asleep before the report that shows it done.
struct Done {
    double wall = -1;
    Cpu cpu;
    int reports = 0;
};

Done untilListed(const e2e::X11Session& session, qint64 pid, const QElapsedTimer& timer, const QString& count)
{
    constexpr int kLookEveryMs = 2;
    const qint64 reportAtLeastEveryMs = qint64(250) * waitFactor;
    Done done;
    Control counted;
    qint64 lastReport = timer.elapsed();
    while (timer.elapsed() < searchTimeoutMs()) {
        const bool asleep = allThreadsAsleep(pid);
        if (!asleep && timer.elapsed() - lastReport < reportAtLeastEveryMs) {
            QThread::msleep(kLookEveryMs);
            continue;
        }
        const double wall = timer.nsecsElapsed() / 1e6;
        const Cpu cpu = cpuOf(pid);
        const QString report = session.inspect(5000 * waitFactor);
        ++done.reports;
        lastReport = timer.elapsed();
        counted = control(report, QStringLiteral("Count3"));
        if (counted.text == count && control(report, QStringLiteral("startButton")).enabled) {
            // Found asleep, the program had ended the search before the report was asked; a
            // report asked on time shows it ended by the time it was answered.
            done.wall = asleep ? wall : timer.nsecsElapsed() / 1e6;
            done.cpu = asleep ? cpu : cpuOf(pid);
            return done;
        }
        QThread::msleep(kLookEveryMs);
    }
    std::fprintf(stderr, "the editor counted \"%s\" of \"%s\"\n", qPrintable(counted.text), qPrintable(count));
    return done;
}

// The search a user starts in the open editor once its first one has ended: a click in the
// file-name box, what it holds taken away, "*" typed (every name, as when the box is empty),
// Return. `added` songs put among the others just before make the count this search ends on
// differ from the last one's, so that the last one's count, still shown until the Return is
// handled, is not taken for this one's end.
Spent timeTypedSearch(const e2e::X11Session& session, bench::X11Watch& watch, qint64 pid, const QString& music,
    int songs, int added, double* reportsCpu)
{
    QString report = session.inspect(5000 * waitFactor);
    const QPoint box = editorControlCentre(session, report, QStringLiteral("Frame1"), QStringLiteral("FileName"));
    if (box.isNull()) {
        std::fprintf(stderr, "the window report shows no file-name box\n");
        return {};
    }
    e2e::runTool(session, QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(box.x()), QString::number(box.y()), QStringLiteral("sleep"),
            QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("sleep"),
            QStringLiteral("0.2"), QStringLiteral("key"), QStringLiteral("End"), QStringLiteral("BackSpace"),
            QStringLiteral("BackSpace"), QStringLiteral("type"), QStringLiteral("*")});
    const auto typed = [](const QString& r) { return control(r, QStringLiteral("FileName")).text; };
    if (!session.waitForReport(
            [&typed](const QString& r) { return typed(r) == QLatin1String("*"); }, 10000 * waitFactor, &report)) {
        std::fprintf(stderr, "the file-name box holds \"%s\" after a click at %d,%d and \"*\" typed\n",
            qPrintable(typed(report)), box.x(), box.y());
        return {};
    }
    QStringList addedSongs;
    for (int i = 0; i < added; ++i) {
        addedSongs << addedSong(music, i);
        if (!QFile(addedSongs.last()).open(QIODevice::WriteOnly))
            return {};
    }
    QThread::msleep(200);
    watch.drain();
    const Cpu cpuAtReturn = cpuOf(pid);
    QElapsedTimer timer;
    timer.start();
    watch.press(0xff0d); // Return
    const Done done = untilListed(session, pid, timer, CommonRoutines::FormatFileCount(songs + added));
    for (const QString& song : std::as_const(addedSongs))
        QFile::remove(song);
    if (done.wall < 0)
        return {};
    Spent spent {done.wall, -1};
    std::tie(spent.cpu, *reportsCpu) = cpuLessReports(session, pid, cpuAtReturn, done.cpu, done.reports, done.wall);
    return spent;
}

// Opens the editor from the tray menu, times it and the search typed in it, and closes it again.
Round timeEditor(const e2e::X11Session& session, bench::X11Watch& watch, qint64 pid, const QString& music, int songs)
{
    constexpr xcb_keysym_t kDown = 0xff54;
    constexpr xcb_keysym_t kRight = 0xff53;
    Round round;
    const QRect icon = session.dockedIcon();
    if (!icon.isValid()) {
        std::fprintf(stderr, "the tray shows no icon\n");
        return round;
    }
    e2e::runTool(session, QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
            QStringLiteral("click"), QStringLiteral("3")});
    if (!session.waitForReport(
            [](const QString& r) { return menuOpen(r, QStringLiteral("MenuTray")); }, 10000 * waitFactor)) {
        std::fprintf(stderr, "the tray menu did not open\n");
        return round;
    }
    // "Audio Playlist" and its submenu, by keys that go alone, each pressed and released at once
    // (a key held over a busy moment repeats); then the pointer rests on "Add New Playlist", which
    // makes it the entry that Return chooses whatever the submenu chose first.
    watch.press(kDown);
    watch.press(kRight);
    QString report;
    if (!session.waitForReport([](const QString& r) { return menuOpen(r, QStringLiteral("mnuAudioMain")); },
            10000 * waitFactor, &report)) {
        std::fprintf(stderr, "the playlist menu did not open\n");
        return round;
    }
    const QRect entry = entryRect(report, QStringLiteral("mnuAudioMain"), QStringLiteral("mnuAddPlaylist"));
    if (entry.isEmpty()) {
        std::fprintf(stderr, "the playlist menu shows no \"Add New Playlist\"\n");
        return round;
    }
    e2e::runTool(session, QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(entry.center().x()), QString::number(entry.center().y())});
    QThread::msleep(200);
    watch.drain();
    const QString count = CommonRoutines::FormatFileCount(songs);
    round.residentAtReturn = residentBytes(pid);
    const Cpu cpuAtReturn = cpuOf(pid);
    QElapsedTimer timer;
    timer.start();
    watch.press(0xff0d); // Return
    round.mapped = watch.untilMapped(timer, 20000 * waitFactor);
    if (round.mapped < 0) {
        // What the screen shows instead, to be looked at after the run.
        const QString picture = QDir::tempPath() + QStringLiteral("/bench-editor-search-unmapped.png");
        e2e::runTool(session, QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), picture});
        const QString shown = session.inspect(5000 * waitFactor);
        static const QRegularExpression visible(
            QStringLiteral("^(\\w+)\\t\\1\\t[^\\n]*visible=1"), QRegularExpression::MultilineOption);
        QStringList windows;
        for (auto it = visible.globalMatch(shown); it.hasNext();)
            windows << it.next().captured(1);
        std::fprintf(stderr, "no window mapped after the Return; shown: %s (the screen: %s)\n",
            qPrintable(windows.join(QLatin1Char(' '))), qPrintable(picture));
    }
    const Cpu cpuAtMap = cpuOf(pid);
    round.residentAtMap = residentBytes(pid);
    const Done done = untilListed(session, pid, timer, CommonRoutines::FormatFileCount(songs));
    if (done.wall >= 0) {
        round.residentDone = residentBytes(pid);
        round.listed = done.wall;
        std::tie(round.totalCpu, round.reportsCpu)
            = cpuLessReports(session, pid, cpuAtReturn, done.cpu, done.reports, done.wall);
        round.searchCpu = std::max(0.0, cpuMsBetween(cpuAtMap, done.cpu) - round.reportsCpu);
        const Spent first = timeTypedSearch(session, watch, pid, music, songs, 1, &round.typedReportsCpu);
        round.typed = first.wall;
        round.typedCpu = first.cpu;
        double laterReports = 0;
        const Spent later = timeTypedSearch(session, watch, pid, music, songs, 2, &laterReports);
        round.later = later.wall;
        round.laterCpu = later.cpu;
    }
    // Esc closes the editor; nothing was added, so it asks nothing.
    e2e::runTool(session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    if (!session.waitForReport([](const QString& r) { return !editorShown(r); }, 20000 * waitFactor)) {
        std::fprintf(stderr, "the editor did not close\n");
        round.listed = -1;
    }
    QThread::msleep(300);
    return round;
}

// One build of the program in a session of its own, and its figures.
struct Side {
    QString binary;
    QString locale; // LC_ALL for the program; empty for the benchmark's own
    std::unique_ptr<e2e::X11Session> session;
    std::unique_ptr<bench::X11Watch> watch;
    std::unique_ptr<QProcess> program;
    std::vector<double> mapped, searched, total, searchCpu, totalCpu, reportsCpu;
    std::vector<double> typed, typedCpu, typedReportsCpu, later, laterCpu;
    std::vector<double> residentFromMap, residentFromReturn, residentDone;
};

// A session whose program will search `music` when the editor opens, for a user with `playlists`
// playlists; false (said on stderr) when it could not be had.
bool startSession(Side& side, const QString& music, int playlists)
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
    if (!session.createDatabase(playlists)) {
        std::fprintf(stderr, "could not make the data file\n");
        return false;
    }
    side.watch = std::make_unique<bench::X11Watch>(session.display());
    if (!side.watch->ok()) {
        std::fprintf(stderr, "no connection to the display\n");
        return false;
    }
    return true;
}

// The program started afresh in its session, up to its tray icon; false (said on stderr) when it
// did not get there.
bool startProgram(Side& side)
{
    const e2e::X11Session& session = *side.session;
    side.program = std::make_unique<QProcess>();
    QProcessEnvironment environment = session.environment();
    if (!side.locale.isEmpty())
        environment.insert(QStringLiteral("LC_ALL"), side.locale);
    side.program->setProcessEnvironment(environment);
    side.program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    side.program->setStandardOutputFile(QProcess::nullDevice());
    // taskset, when there is one, becomes the program: the process id is the program's.
    if (runWrapper.isEmpty())
        side.program->start(side.binary, {});
    else
        side.program->start(runWrapper.first(), runWrapper.mid(1) << side.binary);
    if (!session.waitForReport(&e2e::X11Session::trayShown, 60000 * waitFactor)) {
        std::fprintf(stderr, "the program did not reach the tray (%s)\n", qPrintable(side.binary));
        return false;
    }
    return true;
}

void stopProgram(Side& side)
{
    if (!side.program)
        return;
    side.program->terminate();
    if (!side.program->waitForFinished(20000)) {
        side.program->kill();
        side.program->waitForFinished(5000);
    }
    side.program.reset();
}

QString sideLocale(const Side& side)
{
    return side.locale.isEmpty() ? QString() : QStringLiteral(" in ") + side.locale;
}

void printSide(const Side& side, const Spent& find)
{
    const double searched = bench::median(side.searched);
    const double total = bench::median(side.total);
    const double searchCpu = bench::median(side.searchCpu);
    const double totalCpu = bench::median(side.totalCpu);
    std::printf("  %s%s\n", qPrintable(side.binary), qPrintable(sideLocale(side)));
    std::printf("    Return to the window mapped         %7.1f ms\n", bench::median(side.mapped));
    std::printf("    the map to the search done          %7.1f ms  (%.2fx find)   processor %7.1f ms  (%.2fx find)\n",
        searched, searched / find.wall, searchCpu, searchCpu / find.cpu);
    std::printf("    Return to the search done           %7.1f ms  (%.2fx find)   processor %7.1f ms  (%.2fx find)\n",
        total, total / find.wall, totalCpu, totalCpu / find.cpu);
    std::printf("    (the window reports that watched the search took %.1f ms of processor time, taken off)\n",
        bench::median(side.reportsCpu));
    const double typed = bench::median(side.typed);
    const double typedCpu = bench::median(side.typedCpu);
    std::printf("    Return in the open editor to done   %7.1f ms  (%.2fx find)   processor %7.1f ms  (%.2fx find)\n",
        typed, typed / find.wall, typedCpu, typedCpu / find.cpu);
    std::printf("    (the window reports that watched that search took %.1f ms of processor time, taken off)\n",
        bench::median(side.typedReportsCpu));
    const double later = bench::median(side.later);
    const double laterCpu = bench::median(side.laterCpu);
    std::printf("    Return once more, to done           %7.1f ms  (%.2fx find)   processor %7.1f ms  (%.2fx find)\n",
        later, later / find.wall, laterCpu, laterCpu / find.cpu);
    std::printf("    resident memory once the first search is done %.1f MiB; its growth from the map %.0f bytes a "
                "result, from the Return on the tray entry %.0f\n",
        bench::median(side.residentDone) / 1048576, bench::median(side.residentFromMap),
        bench::median(side.residentFromReturn));
}

// One line of the summary: a folder and a profile, find's times and each build's: from the Return
// in the open editor, and from the Return on the tray entry, to the search done.
struct Summary {
    QString what;
    // The folder and profile without the loads, and the endless loops beside the program.
    QString folder;
    int busy = 0;
    Spent find;
    std::vector<Spent> typed;
    std::vector<Spent> later;
    std::vector<Spent> fromTray;
};

bool runFolder(const QString& music, int songs, int playlists, int rounds, std::vector<Side>& sides, Summary& summary)
{
    for (Side& side : sides) {
        if (!startSession(side, music, playlists))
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
            if (!startProgram(side))
                return false;
            const Round editor = timeEditor(*side.session, *side.watch, side.program->processId(), music, songs);
            stopProgram(side);
            if (editor.listed < 0 || editor.mapped < 0 || editor.typed < 0 || editor.later < 0) {
                std::fprintf(stderr, "round %d of %s failed (%s): mapped %.1f, listed %.1f, typed %.1f\n", i,
                    qPrintable(summary.what), qPrintable(side.binary), editor.mapped, editor.listed, editor.typed);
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
            side.typed.push_back(editor.typed);
            side.typedCpu.push_back(editor.typedCpu);
            side.typedReportsCpu.push_back(editor.typedReportsCpu);
            side.later.push_back(editor.later);
            side.laterCpu.push_back(editor.laterCpu);
            side.residentDone.push_back(editor.residentDone);
            side.residentFromMap.push_back((editor.residentDone - editor.residentAtMap) / songs);
            side.residentFromReturn.push_back((editor.residentDone - editor.residentAtReturn) / songs);
        }
    }
    summary.find = {bench::median(finds), bench::median(findCpus)};
    std::printf("%s, %d MP3s, medians of %d interleaved rounds, load %s:\n", qPrintable(summary.what), songs, rounds,
        qPrintable(bench::loadAverage()));
    std::printf("  find -iname '*.mp3'                        %7.1f ms                processor %7.1f ms\n",
        summary.find.wall, summary.find.cpu);
    for (Side& side : sides) {
        printSide(side, summary.find);
        summary.typed.push_back({bench::median(side.typed), bench::median(side.typedCpu)});
        summary.later.push_back({bench::median(side.later), bench::median(side.laterCpu)});
        summary.fromTray.push_back({bench::median(side.total), bench::median(side.totalCpu)});
    }
    std::fflush(stdout);
    return true;
}

void printSummary(const std::vector<Summary>& summaries, const char* heading, std::vector<Spent> Summary::*sides)
{
    std::printf("\n%s, wall / processor ms, and processor time against find's (editors: %s):\n", heading,
        qPrintable(sideNames.join(QStringLiteral(", "))));
    for (const Summary& s : summaries) {
        std::printf("  %-52s find %7.1f / %7.1f", qPrintable(s.what), s.find.wall, s.find.cpu);
        for (const Spent& side : s.*sides)
            std::printf("   editor %7.1f / %7.1f  %.2fx", side.wall, side.cpu, side.cpu / s.find.cpu);
        std::printf("\n");
    }
}

// For each summary of rounds with loops beside the program, its processor time against find's over
// that of the quiet rounds of the same folder, build and locale: 1.00 where the program's cost
// grows no more with the load than find's.
void printGrowth(const std::vector<Summary>& summaries)
{
    std::printf("\nProcessor time against find's, busy over quiet (editors: %s):\n",
        qPrintable(sideNames.join(QStringLiteral(", "))));
    std::printf("  %-52s %-22s %-22s %s\n", "", "from the tray entry", "the first Return", "a later Return");
    for (const Summary& loaded : summaries) {
        if (loaded.busy == 0)
            continue;
        const auto quiet = std::find_if(summaries.cbegin(), summaries.cend(),
            [&](const Summary& s) { return s.busy == 0 && s.folder == loaded.folder; });
        if (quiet == summaries.cend())
            continue;
        std::printf("  %-52s", qPrintable(loaded.what));
        for (size_t side = 0; side < loaded.fromTray.size() && side < quiet->fromTray.size(); ++side) {
            const auto growth = [&](const std::vector<Spent>& busy, const std::vector<Spent>& calm) {
                return (busy[side].cpu / loaded.find.cpu) / (calm[side].cpu / quiet->find.cpu);
            };
            std::printf("  %.2f / %.2f / %.2f", growth(loaded.fromTray, quiet->fromTray),
                growth(loaded.typed, quiet->typed), growth(loaded.later, quiet->later));
        }
        std::printf("\n");
    }
}

// "--name=1,2,3" among the arguments, or `fallback`.
QStringList option(const QStringList& args, const QString& name, const QString& fallback)
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString& arg : args) {
        if (arg.startsWith(prefix))
            return arg.mid(prefix.size()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    return fallback.split(QLatin1Char(','));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int rounds
        = !args.isEmpty() && !args.first().startsWith(QLatin1Char('-')) ? std::max(1, args.first().toInt()) : 7;
    const QStringList sizes = option(args, QStringLiteral("sizes"), QStringLiteral("10000,100000,300000"));
    const QStringList shapes = option(args, QStringLiteral("shapes"), QStringLiteral("albums,folders,artists"));
    const QStringList profiles = option(args, QStringLiteral("playlists"), QStringLiteral("1,1000"));
    const QStringList besides = option(args, QStringLiteral("beside"), QStringLiteral("0"));
    // The program's locales, each a side of its own in the same turns; find runs in the
    // benchmark's own.
    const QStringList locales = option(args, QStringLiteral("locales"), QString());
    // Without a sound device the tray menu offers no playlist entry: a server of the benchmark's own
    // when the test command's is not there.
    std::unique_ptr<testsupport::PrivateSoundServer> sound;
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        sound = std::make_unique<testsupport::PrivateSoundServer>();
        if (!sound->running()) {
            std::fprintf(stderr, "no sound server\n");
            return 1;
        }
        qputenv("PULSE_SERVER", sound->address().toUtf8());
    }
    const QStringList busyLevels = option(args, QStringLiteral("busy"), QStringLiteral("0"));
    QTemporaryDir parent(QCoreApplication::applicationDirPath() + QStringLiteral("/music-XXXXXX"));
    std::vector<Summary> summaries;
    for (const QString& size : sizes) {
        const int files = size.toInt();
        for (const Shape& shape : kShapes) {
            if (!shapes.contains(QLatin1String(shape.name)))
                continue;
            const QString music
                = parent.path() + QStringLiteral("/Music %1 %2").arg(QLatin1String(shape.name)).arg(files);
            const int songs = makeMusic(music, shape, files);
            if (songs <= 0) {
                std::fprintf(stderr, "could not make the music folder\n");
                return 1;
            }
            for (const auto& [profile, beside] : runsOf(profiles, besides)) {
                if (!putBeside(parent.path(), beside.toInt())) {
                    std::fprintf(stderr, "could not make the files beside the music folder\n");
                    return 1;
                }
                QStringList binaries {e2e::X11Session::binary()};
                if (!qEnvironmentVariableIsEmpty("ORVALEN_BENCH_BEFORE"))
                    binaries << qEnvironmentVariable("ORVALEN_BENCH_BEFORE");
                std::vector<Side> sides;
                for (const QString& binary : std::as_const(binaries)) {
                    for (const QString& locale : locales) {
                        sides.emplace_back();
                        sides.back().binary = binary;
                        sides.back().locale = locale;
                    }
                }
                sideNames.clear();
                for (const Side& side : sides)
                    sideNames << side.binary + sideLocale(side);
                for (const QString& level : busyLevels) {
                    const int busyLoops = level.toInt();
                    std::unique_ptr<e2e::BusyCore> busy;
                    runWrapper.clear();
                    if (busyLoops > 0) {
                        busy = std::make_unique<e2e::BusyCore>(busyLoops, 2);
                        if (!busy->ok()) {
                            std::fprintf(stderr, "could not keep cores busy\n");
                            return 1;
                        }
                        runWrapper = busy->wrapper();
                    }
                    setWaits(busyLoops);
                    if (busyLoops > 0)
                        std::printf("the program and find on cores %s beside %d endless loops\n",
                            qPrintable(runWrapper.value(2)), busyLoops);
                    std::printf(
                        "the waits %dx a quiet machine's (load %s)\n", waitFactor, qPrintable(bench::loadAverage()));
                    std::vector<Side> run(sides.size());
                    for (size_t i = 0; i < sides.size(); ++i) {
                        run[i].binary = sides[i].binary;
                        run[i].locale = sides[i].locale;
                    }
                    Summary summary;
                    summary.folder = QStringLiteral("%1 files, %2, %3 playlist(s), %4 beside")
                                         .arg(files)
                                         .arg(QLatin1String(shape.name), profile, beside);
                    summary.busy = busyLoops;
                    summary.what = summary.folder
                        + (busyLoops > 0 ? QStringLiteral(", busy %1").arg(busyLoops) : QStringLiteral(", quiet"));
                    if (!runFolder(music, songs, profile.toInt(), rounds, run, summary))
                        return 1;
                    summaries.push_back(summary);
                }
            }
        }
    }
    printSummary(
        summaries, "The first Return in the open editor after the start to the last result listed", &Summary::typed);
    printSummary(summaries, "A later Return in the open editor to the last result listed", &Summary::later);
    printSummary(summaries, "Return on the tray entry to the last result listed", &Summary::fromTray);
    printGrowth(summaries);
    return 0;
}
