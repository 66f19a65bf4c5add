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
//   bench_editor_search [rounds]   (7 counted rounds of each size unless given)
//
// ORVALEN_TEST_BINARY names the program to time, as for the end-to-end tests.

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

double timeFind(const QString& music, int songs)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.start(QStringLiteral("find"), {music, QStringLiteral("-iname"), QStringLiteral("*.mp3")});
    find.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    return find.readAllStandardOutput().count('\n') == songs ? ms : -1;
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
};

// Opens the editor from the tray menu, times it, and closes it again.
Round timeEditor(const e2e::X11Session& session, bench::X11Watch& watch, int songs)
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
    QElapsedTimer timer;
    timer.start();
    watch.press(0xff0d); // Return
    round.mapped = watch.untilMapped(timer, 20000);
    while (timer.elapsed() < kSearchTimeoutMs) {
        const QString report = session.inspect(5000);
        const Control counted = control(report, QStringLiteral("Count3"));
        const Control start = control(report, QStringLiteral("startButton"));
        if (counted.text == count && start.enabled) {
            round.listed = timer.nsecsElapsed() / 1e6;
            break;
        }
        QThread::msleep(kReportEveryMs);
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

struct Figures {
    std::vector<double> find, mapped, searched, total;
};

bool runSize(const QString& music, int files, int rounds)
{
    const int songs = files / (kSongsPerAlbum + kOthersPerAlbum) * kSongsPerAlbum;
    e2e::X11Session session;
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
    bench::X11Watch watch(session.display());
    if (!watch.ok()) {
        std::fprintf(stderr, "no connection to the display\n");
        return false;
    }
    session.start({}, {}, QProcess::ForwardedErrorChannel);
    if (!session.waitForReport(&e2e::X11Session::trayShown, 20000)) {
        std::fprintf(stderr, "the program did not reach the tray\n");
        return false;
    }
    Figures f;
    for (int i = 0; i <= rounds; ++i) {
        double find = -1;
        Round editor;
        if (i % 2 == 0) {
            find = timeFind(music, songs);
            editor = timeEditor(session, watch, songs);
        } else {
            editor = timeEditor(session, watch, songs);
            find = timeFind(music, songs);
        }
        if (find < 0 || editor.listed < 0 || editor.mapped < 0) {
            std::fprintf(stderr, "round %d of %d files failed: find %.1f, mapped %.1f, listed %.1f\n", i, files, find,
                editor.mapped, editor.listed);
            return false;
        }
        if (i == 0)
            continue; // the caches' first round
        f.find.push_back(find);
        f.mapped.push_back(editor.mapped);
        f.searched.push_back(editor.listed - editor.mapped);
        f.total.push_back(editor.listed);
    }
    const double find = bench::median(f.find);
    const double searched = bench::median(f.searched);
    const double total = bench::median(f.total);
    std::printf("%d files (%d MP3s), medians of %d interleaved rounds:\n", files, songs, rounds);
    std::printf("  find -iname '*.mp3'                        %7.1f ms\n", find);
    std::printf("  editor: Return to the window mapped         %7.1f ms\n", bench::median(f.mapped));
    std::printf("  editor: the map to the search done          %7.1f ms  (%.2fx find)\n", searched, searched / find);
    std::printf("  editor: Return to the search done           %7.1f ms  (%.2fx find)\n", total, total / find);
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
        if (!runSize(music, files, rounds))
            return 1;
    }
    return 0;
}
