// The song search window's title search over playlists of 100, 1,000, 10,000 and 32,767 rows of
// tagged MP3 files, once with a word no title holds and once with a word every title holds,
// against a plain loop of FindSongTags::ReadSongInfo over the same files in the same run: what
// the window adds to reading the tags (its grid walk, the event loop run three times per row,
// matching, listing the matches), in processor time per row. A match should cost the window no
// more than a row that does not match.
//
// Each file: 2 KiB of MPEG-like audio bytes and an ID3v1 trailer. All passes run over files that
// are in the page cache, taken in turns, best of three each, so that all see the same load.
//
// Second: the search's MP3 reader over 10,000 files with an ID3v2 tag (UTF-16 texts, a picture)
// and an ID3v1 trailer, against the former reader in the same run, which took the trailer and
// the raw text of the file's first 1028 bytes.
//
// Third: the window in the real program, under a private display with a window manager and a
// tray host, over the audio player open on a playlist of 100, 1,000, 10,000 and 32,767 rows (each
// row the same song, titled "Song of Love"; the player plays the first): its open, from the click
// on the player's Search button to the window mapped as the X server has it, with the 100-row
// open as the baseline of the others; and the title search for a word no row holds and for one
// every row holds, from the Return to the count shown, in processor time per row. The programs
// take turns, so that all see the same load. Last, the open from the tray menu with the player
// not yet open, which opens the player on the playlist first, at 100 and 32,767 rows. Needs
// PULSE_SERVER, sox, lame and sqlite3, as the test command provides; skipped otherwise.
//
//   bench_song_search [--benchmark_filter=...]
//   (ORVALEN_BENCH_OPEN_ROUNDS: 7 counted opens, ORVALEN_BENCH_SEARCH_ROUNDS: 3 counted searches,
//   ORVALEN_BENCH_TRAY_ROUNDS: 3 counted opens from the tray;
//   ORVALEN_TEST_BINARY names the program to time, as for the end-to-end tests)

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <poll.h>

#include "CdPlayerSteps.h"
#include "GeneratedFiles.h"
#include "MediaFixtures.h"
#include "OffscreenUi.h"
#include "TrayBench.h"
#include "X11Session.h"
#include "X11Watch.h"
#include "controls/input/NewTextbox.h"
#include "controls/lists/DarkGrid.h"
#include "controls/lists/NewListBox.h"
#include "library/DatabaseOperations.h"
#include "library/DbAccess.h"
#include "library/FindSongTags.h"
#include "library/TagFileIo.h"
#include "services/CommonTables.h"
#include "songinfo/SongPlayer.h"
#include "songsearch/FindSong.h"

namespace {

constexpr int kMostRows = 32767;
const int kRowCounts[] = {100, 1000, 10000, kMostRows};

QByteArray padded(const QByteArray& text, int size)
{
    return text.left(size) + QByteArray(std::max(0, size - int(text.size())), ' ');
}

QByteArray mp3File(int n, int audioBytes = 8192)
{
    QByteArray audio;
    while (audio.size() < audioBytes)
        audio += QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(413, char(n & 0x7F));
    const QByteArray title = "Song number " + QByteArray::number(n);
    const QByteArray trailer = "TAG" + padded(title, 30) + padded("Artist", 30) + padded("Album", 30) + "2001"
        + QByteArray(29, '\0') + char(1) + char(17);
    return audio.left(audioBytes) + trailer;
}

// The player as the window sees it: only its grid, which holds the playlist.
class GridOnlyPlayer : public SongPlayer {
public:
    explicit GridOnlyPlayer(const QStringList& paths)
    {
        m_grid.setCols(2);
        m_grid.setRows(int(paths.size()));
        for (int r = 1; r <= paths.size(); ++r) {
            m_grid.setCellData(0, r, QStringLiteral("song%1").arg(r));
            m_grid.setCellData(1, r, paths.at(r - 1));
        }
    }
    QWidget* window() const override { return const_cast<DarkGrid*>(&m_grid); }
    bool active() const override { return true; }
    bool minimised() const override { return false; }
    qint64 height() const override { return 7000; }
    void hideMiddle() override { }
    void showMiddle() override { }
    void show() override { }
    bool transparentNow() const override { return false; }
    bool hoverTimerRunning() const override { return false; }
    QString playingFile() const override { return {}; }
    int largeSize() const override { return 3; }
    DarkGrid* grid() const override { return const_cast<DarkGrid*>(&m_grid); }
    int playState() const override { return 0; }
    int sliderValue() const override { return 0; }
    void setSliderValue(int) override { }
    void stopPlay() override { }
    void pause() override { }
    void setPressedStop(bool) override { }
    void setUpdatingTag(bool) override { }
    void unload() override { }
    void setSmall(bool, bool) override { }
    void deselectAll() override { }
    void selectRow(int) override { }
    void setPlaySequence(int) override { }
    void startAudioPlaylist() override { }
    void processCommand(const QString&) override { }
    bool keepOnTop() const override { return false; }

private:
    DarkGrid m_grid;
};

bench::GeneratedFiles& generatedFiles()
{
    static bench::GeneratedFiles files(kMostRows, [](int n) { return mp3File(n, 2048); });
    return files;
}

// Processor time of the whole process and wall time, in seconds.
struct Spent {
    double cpu = 0;
    double wall = 0;
};

double processorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

template <typename Run>
Spent spent(Run run)
{
    QElapsedTimer wall;
    const double cpu = processorSeconds();
    wall.start();
    run();
    return {processorSeconds() - cpu, double(wall.nsecsElapsed()) / 1e9};
}

Spent best(Spent a, Spent b)
{
    return {std::min(a.cpu, b.cpu), std::min(a.wall, b.wall)};
}

// The plain loop of the tag reader over every file.
Spent readerLoop(const QStringList& paths)
{
    return spent([&paths] {
        FindSongTags tags;
        qsizetype characters = 0;
        for (const QString& path : paths) {
            tags.ReadSongInfo(path);
            characters += tags.TagTitle.size();
        }
        benchmark::DoNotOptimize(characters);
    });
}

// The window's search for a title word; the matches are checked against `expected`.
Spent windowSearch(const QString& word, int expected)
{
    FindSong* window = FindSong::instance();
    window->TitleLabel()->setText(word);
    Q_EMIT window->TitleLabel()->Change();
    const Spent search = spent([window] { window->searchButton_Click(); });
    if (window->FoundRows().size() != expected || window->SongList()->ListCount() != expected)
        std::abort();
    window->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return search;
}

void TitleSearchVsReaderLoop(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QStringList paths = generatedFiles().paths.mid(0, rows);
    GridOnlyPlayer player(paths);
    SongPlayer::install(&player);
    const Spent none {1e9, 1e9};
    Spent loop = none, noMatch = none, allMatch = none;
    for (auto _ : state) {
        readerLoop(paths); // warms the page cache for all
        for (int pass = 0; pass < 3; ++pass) {
            loop = best(loop, readerLoop(paths));
            noMatch = best(noMatch, windowSearch(QStringLiteral("absent"), 0));
            allMatch = best(allMatch, windowSearch(QStringLiteral("song"), rows));
        }
        state.SetIterationTime(allMatch.wall);
    }
    SongPlayer::install(nullptr);
    const auto perRow = [rows](double seconds) { return seconds * 1e6 / rows; };
    state.counters["rows"] = rows;
    state.counters["reader_cpu_us_row"] = perRow(loop.cpu);
    state.counters["no_match_cpu_us_row"] = perRow(noMatch.cpu);
    state.counters["all_match_cpu_us_row"] = perRow(allMatch.cpu);
    state.counters["all_vs_none"] = allMatch.cpu / noMatch.cpu;
    std::printf("%6d rows, load %s  processor time per row: reader loop %6.1f us | window, no match %6.1f us | "
                "window, every row a match %6.1f us (%.2fx no match)   wall per row: %.1f / %.1f / %.1f us\n",
        rows, qPrintable(bench::loadAverage()), perRow(loop.cpu), perRow(noMatch.cpu), perRow(allMatch.cpu),
        allMatch.cpu / noMatch.cpu, perRow(loop.wall), perRow(noMatch.wall), perRow(allMatch.wall));
    std::fflush(stdout);
}
BENCHMARK(TitleSearchVsReaderLoop)
    ->Arg(kRowCounts[0])
    ->Arg(kRowCounts[1])
    ->Arg(kRowCounts[2])
    ->Arg(kRowCounts[3])
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

constexpr int kTaggedFiles = 10000;

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

QByteArray utf16Frame(const char* id, const QString& text)
{
    QByteArray data("\x01\xFF\xFE", 3);
    for (QChar c : text)
        data.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return id + be32(quint32(data.size())) + QByteArray(2, '\0') + data;
}

QByteArray taggedFile(int n)
{
    const QByteArray picture = QByteArray("\0image/jpeg\0\x03\0", 14) + QByteArray(3000, char(n & 0x7F));
    const QByteArray frames = utf16Frame("TIT2", QStringLiteral("Lied Nummer %1").arg(n))
        + utf16Frame("TPE1", QStringLiteral("Künstler %1").arg(n % 97))
        + utf16Frame("TALB", QStringLiteral("Album %1").arg(n % 13)) + utf16Frame("TYER", QStringLiteral("2001"))
        + utf16Frame("TRCK", QStringLiteral("%1/20").arg(n % 20 + 1)) + utf16Frame("TCON", QStringLiteral("(17)"))
        + "APIC" + be32(quint32(picture.size())) + QByteArray(2, '\0') + picture;
    const int padding = 512;
    QByteArray size(4, '\0');
    for (int i = 0; i < 4; ++i)
        size[i] = char(((frames.size() + padding) >> (21 - 7 * i)) & 0x7F);
    const QByteArray tag = "ID3" + QByteArray("\x03\x00\x00", 3) + size + frames + QByteArray(padding, '\0');
    return tag + mp3File(n);
}

// The search's former MP3 reader: the trailer, and the raw text of the file's head for the
// fields the trailer leaves empty.
void formerReader(const QString& path, QString& title, int& year, int& genre)
{
    tagio::WindowReader file(path);
    const qint64 size = file.size();
    if (size < 128)
        return;
    const QByteArray trailer = file.read(size - 128, 128);
    const QString head = tagio::latin1(file.read(0, 1028));
    if (trailer.left(3).toUpper() != "TAG")
        return;
    QString frameId = QStringLiteral("TIT2");
    int length = 30;
    QString field = tagio::latin1(trailer.mid(3, 30));
    field = tagio::trimTrailingBlanks(CommonRoutines::KeepPrintableChars(field));
    title = field.isEmpty() ? CommonRoutines::ParseTrackText(head, frameId, length) : field;
    year = tagio::roundedNumber(tagio::latin1(trailer.mid(93, 4)));
    genre = quint8(trailer.at(127)) + 1;
}

bench::GeneratedFiles& taggedFiles()
{
    static bench::GeneratedFiles files(kTaggedFiles, &taggedFile);
    return files;
}

double formerPass(const QStringList& paths)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype characters = 0;
    for (const QString& path : paths) {
        QString title;
        int year = 0, genre = 0;
        formerReader(path, title, year, genre);
        characters += title.toLower().size() + year + genre;
    }
    benchmark::DoNotOptimize(characters);
    return double(timer.nsecsElapsed()) / 1e9;
}

void Id3v2SearchReaderVsFormerReader(benchmark::State& state)
{
    bench::GeneratedFiles& files = taggedFiles();
    double ours = 0;
    double former = 0;
    for (auto _ : state) {
        readerLoop(files.paths); // warms the page cache for both
        ours = 1e9;
        former = 1e9;
        for (int pass = 0; pass < 3; ++pass) {
            ours = std::min(ours, readerLoop(files.paths).wall);
            former = std::min(former, formerPass(files.paths));
        }
        state.SetIterationTime(ours);
    }
    FindSongTags check;
    check.ReadSongInfo(files.paths.at(5));
    if (check.TagArtist != QStringLiteral("künstler 5"))
        std::abort();
    state.counters["files"] = kTaggedFiles;
    state.counters["reader_ms"] = ours * 1000;
    state.counters["former_reader_ms"] = former * 1000;
    state.counters["ratio"] = ours / former;
}
BENCHMARK(Id3v2SearchReaderVsFormerReader)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The window in the real program, over the player

const QString kPlayerWindow = QStringLiteral("PlayAudio");
const QString kSearchWindow = QStringLiteral("FindSong");
constexpr int kRealTimeoutMs = 300000;
constexpr int kPlayerSettleMs = 3000;
constexpr int kReportEveryMs = 20;
const char* const kTitle = "Song of Love";

// One program with the audio player open on a playlist of `rows` rows, and its figures.
struct Side {
    int rows = 0;
    std::unique_ptr<e2e::X11Session> session;
    std::unique_ptr<bench::X11Watch> watch;
    QProcess* program = nullptr;
    std::vector<double> openMs, openCpuMs;
    std::vector<double> noMatchCpuMs, noMatchMs, allMatchCpuMs, allMatchMs;
};

// Playlist 1 with `song` in each of its rows, the current one, started with the program or not.
bool writePlaylist(const e2e::X11Session& session, int rows, const QString& song, bool autoStart)
{
    if (!session.prepareNormalStart(false, 0))
        return false;
    {
        DbAccess::Connection db(QStringLiteral("bench-search-open"));
        if (!db.open(session.dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName)
            || !db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistID, PlaylistName, PlaylistType, "
                                          "PlaylistSequence) VALUES (1, 'Open', 'A', 0)")))
            return false;
    }
    QString quoted = song;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
        {session.dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName,
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) "
                           "SELECT 1, i, 0, '%2' FROM n;")
                .arg(rows)
                .arg(quoted)});
    if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0)
        return false;
    session.setSetting(QStringLiteral("AudioPlaylistSelected"), QStringLiteral("1"));
    session.setSetting(QStringLiteral("AutoStart"), autoStart ? QStringLiteral("1") : QStringLiteral("0"));
    return true;
}

bool startSide(Side& side, const QString& song)
{
    side.session = std::make_unique<e2e::X11Session>();
    e2e::X11Session& session = *side.session;
    if (!session.ok() || !session.startWindowManager()) {
        std::fprintf(stderr, "no Xvfb, tray host or window manager\n");
        return false;
    }
    if (!writePlaylist(session, side.rows, song, true)) {
        std::fprintf(stderr, "could not make the data file\n");
        return false;
    }
    side.watch = std::make_unique<bench::X11Watch>(session.display());
    if (!side.watch->ok())
        return false;
    side.program = session.start();
    if (!session.waitForReport([](const QString& r) { return e2e::windowShown(r, kPlayerWindow); }, kRealTimeoutMs)) {
        std::fprintf(stderr, "the player did not open on %d rows\n", side.rows);
        return false;
    }
    // The player's own start is over before the first open is timed.
    QThread::msleep(kPlayerSettleMs);
    return true;
}

double cpuMsOf(const Side& side)
{
    return bench::usage(side.program->processId()).cpuSeconds * 1000;
}

bool clickOn(const Side& side, const QString& window, const QString& control)
{
    const QRect at = e2e::controlOnScreen(side.session->inspect(), window, control);
    return at.isValid() && e2e::click(*side.session, at.center());
}

// Clicks Search on the player and times the search window's map (counted or not). False when the
// window did not come.
bool openSearch(Side& side, bool counted)
{
    e2e::X11Session& session = *side.session;
    const QRect button = e2e::controlOnScreen(session.inspect(), kPlayerWindow, QStringLiteral("searchButton"));
    if (!button.isValid())
        return false;
    e2e::runTool(session, QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(button.center().x()), QString::number(button.center().y())});
    side.watch->drain();
    const double cpuBefore = cpuMsOf(side);
    QElapsedTimer timer;
    timer.start();
    // The click tool's own start counts in every open alike.
    e2e::runTool(session, QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    const double ms = side.watch->untilMapped(timer, kRealTimeoutMs);
    const double cpuMs = cpuMsOf(side) - cpuBefore;
    if (ms < 0
        || !session.waitForReport([](const QString& r) { return e2e::windowShown(r, kSearchWindow); }, kRealTimeoutMs))
        return false;
    if (counted) {
        side.openMs.push_back(ms);
        side.openCpuMs.push_back(cpuMs);
    }
    return true;
}

bool closeSearch(const Side& side)
{
    e2e::runTool(*side.session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    const bool closed = side.session->waitForReport(
        [](const QString& r) { return !e2e::windowShown(r, kSearchWindow); }, kRealTimeoutMs);
    QThread::msleep(300);
    return closed;
}

// Whether the count label shows `count`: it holds "0 items found" hidden from its making on.
bool countShown(const QString& report, const QString& count)
{
    const QString line = kSearchWindow + QStringLiteral("\tSongCount\t");
    for (const QString& l : report.split(QLatin1Char('\n'))) {
        const QStringList f = l.split(QLatin1Char('\t'));
        if (l.startsWith(line) && f.size() > 4)
            return f[3] == count && f[4] == QLatin1String("visible=1");
    }
    return false;
}

// Searches the titles for `word`, which `expected` rows hold, from the Return to the count shown:
// wall and processor time (less what the window reports that watched it cost), in ms.
bool searchOnce(Side& side, const QString& word, int expected, bool counted)
{
    e2e::X11Session& session = *side.session;
    if (!openSearch(side, false) || !clickOn(side, kSearchWindow, QStringLiteral("TitleLabel")))
        return false;
    e2e::runTool(session, QStringLiteral("xdotool"), {QStringLiteral("type"), word});
    if (!session.waitForReport(
            [&word](
                const QString& r) { return e2e::controlText(r, kSearchWindow, QStringLiteral("TitleLabel")) == word; },
            kRealTimeoutMs))
        return false;
    const QString count = FindSong::CountText(expected);
    const double cpuBefore = cpuMsOf(side);
    QElapsedTimer timer;
    timer.start();
    side.watch->press(0xff0d); // Return
    int reports = 0;
    double ms = -1;
    double cpuAfter = 0;
    while (timer.elapsed() < kRealTimeoutMs) {
        const QString report = session.inspect(kRealTimeoutMs);
        ++reports;
        if (countShown(report, count)) {
            ms = timer.nsecsElapsed() / 1e6;
            cpuAfter = cpuMsOf(side);
            break;
        }
        QThread::msleep(kReportEveryMs);
    }
    if (ms < 0)
        return false;
    if (counted) {
        const double cpu
            = std::max(0.0, cpuAfter - cpuBefore - bench::reportsCostMs(session, side.program->processId(), reports));
        (expected == 0 ? side.noMatchMs : side.allMatchMs).push_back(ms);
        (expected == 0 ? side.noMatchCpuMs : side.allMatchCpuMs).push_back(cpu);
    }
    return closeSearch(side);
}

// The tray menu's "Search Current Playlist" in a program started for it, the player not open: the
// search opens the player on its playlist first, minimised, and the window over it. Milliseconds
// from the Return on the entry to the window shown, as the window report has it; -1 when it
// failed.
double openFromTray(int rows, const QString& song)
{
    e2e::X11Session session;
    if (!session.ok() || !session.startWindowManager() || !writePlaylist(session, rows, song, false))
        return -1;
    bench::X11Watch watch(session.display());
    session.start();
    if (!watch.ok() || !session.waitForReport(&e2e::X11Session::trayShown, kRealTimeoutMs))
        return -1;
    QThread::msleep(kPlayerSettleMs);
    const QRect icon = session.dockedIcon();
    if (!icon.isValid())
        return -1;
    e2e::runTool(session, QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
            QStringLiteral("click"), QStringLiteral("3")});
    if (!session.waitForReport([](const QString& r) { return e2e::windowShown(r, QStringLiteral("MenuTray")); }, 10000))
        return -1;
    // "Audio Playlist", its submenu, down to its fifth entry.
    e2e::runTool(session, QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("Down"),
            QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
            QStringLiteral("Down")});
    QThread::msleep(200);
    QElapsedTimer timer;
    timer.start();
    watch.press(0xff0d); // Return
    while (timer.elapsed() < kRealTimeoutMs) {
        if (e2e::windowShown(session.inspect(kRealTimeoutMs), kSearchWindow))
            return timer.nsecsElapsed() / 1e6;
        QThread::msleep(kReportEveryMs);
    }
    return -1;
}

// Each round runs `step` on every side, the first side in turn, so that all see the same load;
// the first round warms what a first use builds and is not counted.
template <typename Step>
bool takeTurns(std::vector<Side>& sides, int rounds, Step step)
{
    for (int round = 0; round <= rounds; ++round) {
        for (size_t t = 0; t < sides.size(); ++t) {
            if (!step(sides[(t + size_t(round)) % sides.size()], round > 0))
                return false;
        }
    }
    return true;
}

int roundsFromEnvironment(const char* name, int otherwise)
{
    return qEnvironmentVariableIsSet(name) ? std::max(1, qEnvironmentVariableIntValue(name)) : otherwise;
}

void WindowInTheRealProgram(benchmark::State& state)
{
    if (!bench::haveSoundServer()) {
        state.SkipWithError("no sound server");
        return;
    }
    for (const char* tool : {"xdotool", "openbox", "sox", "lame", "sqlite3"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            state.SkipWithError("a tool is missing");
            return;
        }
    }
    const int rounds = roundsFromEnvironment("ORVALEN_BENCH_OPEN_ROUNDS", 7);
    const int searchRounds = roundsFromEnvironment("ORVALEN_BENCH_SEARCH_ROUNDS", 3);
    const int trayRounds = roundsFromEnvironment("ORVALEN_BENCH_TRAY_ROUNDS", 3);
    std::vector<double> trayOpenSmall, trayOpenLarge;
    // A song long enough for the whole run, titled in its trailer.
    QTemporaryDir folder;
    const QString song = folder.filePath(QStringLiteral("song.mp3"));
    {
        QFile tone(testsupport::MediaFixtures::instance().mp3(600));
        QFile file(song);
        if (!tone.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly)
            || file.write(tone.readAll() + mp3File(0, 0).right(128).replace(3, 30, padded(kTitle, 30))) < 0) {
            state.SkipWithError("could not make the song");
            return;
        }
    }
    std::vector<Side> sides(std::size(kRowCounts));
    for (size_t i = 0; i < sides.size(); ++i)
        sides[i].rows = kRowCounts[i];
    for (auto _ : state) {
        for (Side& side : sides) {
            if (!startSide(side, song)) {
                state.SkipWithError("no session");
                return;
            }
        }
        if (!takeTurns(sides, rounds,
                [](Side& side, bool counted) { return openSearch(side, counted) && closeSearch(side); })) {
            state.SkipWithError("the search window did not open or close");
            return;
        }
        std::vector<Side> large;
        const auto searches = [](Side& side, bool counted) {
            return searchOnce(side, QStringLiteral("absent"), 0, counted)
                && searchOnce(side, QStringLiteral("love"), side.rows, counted);
        };
        if (!takeTurns(sides, searchRounds, searches)) {
            state.SkipWithError("a search did not end");
            return;
        }
        for (int round = 0; round <= trayRounds; ++round) {
            for (int i = 0; i < 2; ++i) {
                const int which = (i + round) % 2;
                const double ms = openFromTray(which == 0 ? 100 : kMostRows, song);
                if (ms < 0) {
                    state.SkipWithError("the search from the tray did not open");
                    return;
                }
                if (round > 0)
                    (which == 0 ? trayOpenSmall : trayOpenLarge).push_back(ms);
            }
        }
        state.SetIterationTime(bench::median(sides.back().openMs) / 1000);
    }
    const double small = bench::median(sides[0].openMs);
    std::printf("The real program, load %s: the search window's open over the player (medians of %d interleaved "
                "opens) and a title search (medians of %d), processor time without the window reports' own:\n",
        qPrintable(bench::loadAverage()), rounds, searchRounds);
    for (const Side& side : sides) {
        const double open = bench::median(side.openMs);
        const auto perRow = [&side](const std::vector<double>& ms) { return bench::median(ms) * 1000 / side.rows; };
        std::printf("  %6d rows: open %7.1f ms (%.2fx the 100-row open; processor %6.1f ms)   search per row, "
                    "processor: no match %6.1f us, every row a match %6.1f us (%.2fx)   wall: %6.1f / %6.1f us\n",
            side.rows, open, open / small, bench::median(side.openCpuMs), perRow(side.noMatchCpuMs),
            perRow(side.allMatchCpuMs), perRow(side.allMatchCpuMs) / perRow(side.noMatchCpuMs), perRow(side.noMatchMs),
            perRow(side.allMatchMs));
    }
    const double traySmall = bench::median(trayOpenSmall);
    const double trayLarge = bench::median(trayOpenLarge);
    std::printf("  from the tray's \"Search Current Playlist\", the player not open (it opens on the playlist "
                "first), medians of %d, each in a program started for it:\n"
                "     100 rows: %7.1f ms to the window shown\n"
                "   32767 rows: %7.1f ms to the window shown (%.2fx the 100-row open)\n",
        trayRounds, traySmall, trayLarge, trayLarge / traySmall);
    std::fflush(stdout);
}
BENCHMARK(WindowInTheRealProgram)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    bench::PrepareOffscreenUi();
    QApplication app(argc, argv);
    CommonRoutines::LoadGenreNames();
    CommonRoutines::LoadAudioExtensions();
    bench::RunWithProgramFont(argc, argv);
    return 0;
}
