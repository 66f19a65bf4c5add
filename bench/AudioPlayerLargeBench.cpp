// The audio player on a long playlist against the same player on a short one, in the real
// program under a private display with a window manager and a tray host, the two sizes taking
// turns in the same run:
//
// 1. From the tray: the Return on "Start/Open Playlist" to the window mapped (as the X server
//    has it) and to the first sound (the sound server's notice of the program's running stream),
//    with the program's processor time up to the first sound and over the first 5 s (the rows
//    padded while the list plays are in the second).
// 2. At start-up, the playlist started by the program itself (the automatic start): exec to the
//    first sound, and the processor time up to it.
//
// Every row names its own file (links to one 30-second MP3), in random order, so the first song
// may be any row of the list.
//
//   bench_audio_player_large [runs] [long rows]   (needs PULSE_SERVER, sox and lame; 5 runs and
//                                                  32,767 rows unless given)
//
// ORVALEN_TEST_BINARY names the program to time.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <vector>

#include "CdPlayerSteps.h"
#include "MediaFixtures.h"
#include "StreamWatch.h"
#include "TrayBench.h"
#include "TrayMenuSteps.h"
#include "X11Session.h"
#include "X11Watch.h"
#include "library/DatabaseOperations.h"
#include "library/DbAccess.h"

namespace {

constexpr int kShortRows = 100;
constexpr int kDefaultLongRows = 32767;
constexpr int kRandomOrder = 2;
constexpr qint64 kPlayingWindowMs = 5000;

double nowMs()
{
    return bench::StreamWatch::clock().nsecsElapsed() / 1e6;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

void stop(QProcess& p)
{
    p.terminate();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// `rows` links to `song`, each under its own name; the paths in row order.
QStringList makeSongs(const QString& folder, const QString& song, int rows)
{
    QDir().mkpath(folder);
    QStringList paths;
    paths.reserve(rows);
    for (int r = 1; r <= rows; ++r) {
        const QString path = folder
            + QStringLiteral("/%1 - Artist %2 - A Song Title Of Some Length.mp3")
                  .arg(r, 5, 10, QLatin1Char('0'))
                  .arg(r % 97);
        if (!QFile::exists(path) && !QFile::link(song, path))
            return {};
        paths << path;
    }
    return paths;
}

// The audio player opens playlist `id`: the data file's choice, which the setting only seeds.
bool choosePlaylist(const e2e::X11Session& session, qint64 id)
{
    DbAccess::Connection db(QStringLiteral("bench-choice"));
    if (!db.open(session.dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName))
        return false;
    DbAccess::Transaction transaction(db);
    const bool ok = db.execute(QStringLiteral("DELETE FROM ControlRecord"))
        && db.execute(QStringLiteral("INSERT INTO ControlRecord (AudioPlaylistSelected) VALUES (?)"), {id});
    session.setSetting(QStringLiteral("AudioPlaylistSelected"), QString::number(id));
    return ok && transaction.commit();
}

// Playlist `id` holds `paths`, in random order.
bool fillPlaylist(const e2e::X11Session& session, qint64 id, const QStringList& paths)
{
    DbAccess::Connection db(QStringLiteral("bench-large"));
    if (!db.open(session.dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName))
        return false;
    DbAccess::Transaction transaction(db);
    bool ok = db.execute(QStringLiteral("DELETE FROM PlaylistFiles WHERE PlaylistID = ?"), {id});
    ok = ok
        && db.execute(
            QStringLiteral("UPDATE PlaylistHeader SET PlaylistSequence = ? WHERE PlaylistID = ?"), {kRandomOrder, id});
    DbAccess::Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) VALUES (?, ?, 0, ?)"));
    for (int r = 0; ok && r < paths.size(); ++r)
        ok = insert.execute({id, r + 1, paths.at(r)});
    ok = ok && transaction.commit();
    return ok;
}

struct Open {
    double windowMs = -1;
    double soundMs = -1;
    double cpuToSoundMs = -1;
    double cpuPlayingMs = -1;
};

// Milliseconds of the bench clock when `pid` first played, -1 when not within the time.
double waitForSound(const bench::StreamWatch& watch, qint64 pid, qint64 timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        if (const double at = watch.runningSince(pid); at >= 0)
            return at;
        QThread::msleep(2);
    }
    return -1;
}

// The player opened from the tray in a program started for it.
Open fromTray(const e2e::X11Session& session, bench::X11Watch& xwatch, bench::StreamWatch& watch, int settleMs)
{
    Open open;
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(e2e::X11Session::binary(), {});
    const auto failed = [&](const char* why) {
        std::fprintf(stderr, "%s\n", why);
        stop(p);
        watch.forget(p.processId());
        return Open();
    };
    if (!session.waitForReport(&e2e::X11Session::trayShown, 20000))
        return failed("the program did not reach the tray");
    QThread::msleep(settleMs);
    const QRect icon = session.settledDockedIcon();
    if (!icon.isValid())
        return failed("the icon did not dock");
    // "Start/Open Playlist".
    if (const char* why = bench::walkTrayMenu(session, icon, {QStringLiteral("Down"), QStringLiteral("Right")}))
        return failed(why);
    QThread::msleep(200);
    xwatch.drain();
    const double cpuBefore = bench::usage(p.processId()).cpuSeconds;
    QElapsedTimer since;
    since.start();
    const double pressedAt = nowMs();
    xwatch.press(0xff0d); // Return
    open.windowMs = xwatch.untilMapped(since, 30000);
    const double soundAt = waitForSound(watch, p.processId(), 60000);
    if (soundAt >= 0) {
        open.soundMs = soundAt - pressedAt;
        open.cpuToSoundMs = (bench::usage(p.processId()).cpuSeconds - cpuBefore) * 1000;
    }
    if (since.elapsed() < kPlayingWindowMs)
        QThread::msleep(kPlayingWindowMs - since.elapsed());
    open.cpuPlayingMs = (bench::usage(p.processId()).cpuSeconds - cpuBefore) * 1000;
    const bool shown = session.waitForReport(
        [](const QString& r) { return e2e::windowShown(r, QStringLiteral("PlayAudio")); }, 20000);
    stop(p);
    watch.forget(p.processId());
    if (!shown || open.windowMs < 0 || open.soundMs < 0)
        return failed("the player did not show or play");
    return open;
}

// The playlist started by the program at its start: exec to the first sound.
Open atStart(const e2e::X11Session& session, bench::StreamWatch& watch)
{
    Open open;
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    const double startedAt = nowMs();
    p.start(e2e::X11Session::binary(), {});
    const double soundAt = waitForSound(watch, p.processId(), 60000);
    if (soundAt >= 0) {
        open.soundMs = soundAt - startedAt;
        open.cpuToSoundMs = bench::usage(p.processId()).cpuSeconds * 1000;
    }
    stop(p);
    watch.forget(p.processId());
    return open;
}

struct Figures {
    std::vector<double> window, sound, cpuToSound, cpuPlaying, startSound, startCpu;
};

void line(const char* what, const std::vector<double>& shortRun, const std::vector<double>& longRun)
{
    const double a = bench::median(shortRun);
    const double b = bench::median(longRun);
    std::printf("  %-44s %9.1f %9.1f   %5.2fx\n", what, a, b, a > 0 ? b / a : 0.0);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (!bench::haveSoundServer())
        return 1;
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const int longRows = argc > 2 ? std::max(kShortRows, QByteArray(argv[2]).toInt()) : kDefaultLongRows;
    const int settleMs = qEnvironmentVariableIsSet("ORVALEN_BENCH_SETTLE_MS")
        ? qEnvironmentVariableIntValue("ORVALEN_BENCH_SETTLE_MS")
        : 1500;
    const QString song = testsupport::MediaFixtures::instance().mp3(30);
    if (song.isEmpty()) {
        std::fprintf(stderr, "could not make the song (sox, lame)\n");
        return 1;
    }
    e2e::X11Session session;
    if (!session.ok() || !session.startWindowManager() || !bench::prepareTraySession(session))
        return 1;
    const QStringList paths = makeSongs(session.root() + QStringLiteral("/music"), song, longRows);
    constexpr qint64 kShortList = 1;
    constexpr qint64 kLongList = 2;
    if (paths.isEmpty() || !fillPlaylist(session, kShortList, paths.mid(0, kShortRows))
        || !fillPlaylist(session, kLongList, paths)) {
        std::fprintf(stderr, "could not make the songs or the playlists\n");
        return 1;
    }
    bench::X11Watch xwatch(session.display());
    bench::StreamWatch watch(bench::StreamWatch::clock());
    if (!xwatch.ok() || !watch.ok()) {
        std::fprintf(stderr, "no connection to the display or to the sound server's notices\n");
        return 1;
    }
    const QString loadBefore = loadAverage();

    Figures figures[2];
    const qint64 lists[2] = {kShortList, kLongList};
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < 2; ++k) {
            // Each run starts with the other size, so neither always follows the other.
            const int which = (k + run) % 2;
            if (!choosePlaylist(session, lists[which])) {
                std::fprintf(stderr, "could not choose the playlist\n");
                return 1;
            }
            session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
            const Open tray = fromTray(session, xwatch, watch, settleMs);
            session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
            const Open start = atStart(session, watch);
            if (tray.soundMs < 0 || start.soundMs < 0) {
                std::fprintf(stderr, "a run failed (%d rows)\n", which == 0 ? kShortRows : longRows);
                return 1;
            }
            Figures& f = figures[which];
            f.window.push_back(tray.windowMs);
            f.sound.push_back(tray.soundMs);
            f.cpuToSound.push_back(tray.cpuToSoundMs);
            f.cpuPlaying.push_back(tray.cpuPlayingMs);
            f.startSound.push_back(start.soundMs);
            f.startCpu.push_back(start.cpuToSoundMs);
        }
    }
    std::printf("audio player, %d rows against %d rows in random order, medians of %d runs each "
                "(load average %s before, %s after)\n",
        longRows, kShortRows, runs, qPrintable(loadBefore), qPrintable(loadAverage()));
    std::printf("  %-44s %9d %9d   ratio (target <= 2x)\n", "ms", kShortRows, longRows);
    const Figures& s = figures[0];
    const Figures& l = figures[1];
    line("from the tray: Return to the window mapped", s.window, l.window);
    line("from the tray: Return to the first sound", s.sound, l.sound);
    line("  processor time to the first sound", s.cpuToSound, l.cpuToSound);
    line("  processor time over the first 5 s", s.cpuPlaying, l.cpuPlaying);
    line("at start-up: exec to the first sound", s.startSound, l.startSound);
    line("  processor time to the first sound", s.startCpu, l.startCpu);
    return 0;
}
