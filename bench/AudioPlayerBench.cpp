// The audio player against the command-line players on the same sound server, under a private
// display with a tray host: medians of runs taken in turns.
//
// 1. Time from exec of `orvalen <file.mp3>` (no running copy) until the sound server has a
//    running stream of that process, read two ways in the same runs: by polling the server's
//    list with pactl as a user would (each round spawns a client, tens of milliseconds on a
//    loaded machine), and from the server's own notice of the stream (StreamWatch); against
//    `gst-play-1.0` (and `audacious -H`, where it is installed) on the same file, with the
//    program's profile ready (settings and data file, the splash off): once with the caches of
//    the home warm, once with a new home for every start (no font or other caches; GStreamer's
//    registry, which every player would make anew the same way, is kept). Beside them a bare
//    tray program that waits as the program does, 100 ms from its display connection, and opens
//    the file with GStreamer meanwhile (FloorPlayer.cpp): how near to the peers any tray program
//    that keeps that wait can come.
// 2. While the file plays with the player minimised: context switches a second (every thread)
//    and processor time over 10 s, and the resident memory at their end, against gst-play-1.0
//    playing the same file.
//
//   bench_audio_player [runs] [start]   (needs PULSE_SERVER, sox and lame; 7 runs unless given;
//                                        "start": only the first part)
//
// ORVALEN_TEST_BINARY names the program to time; ORVALEN_BENCH_BEFORE may name a second build of
// it (an older one), started in the same turns as "before", so that a change is judged by two
// builds' ratios to the same peers in one run.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

#include "StreamWatch.h"
#include "TrayBench.h"
#include "X11Session.h"

namespace {

using bench::output;
using bench::playingStreamOf;

// Milliseconds until the process plays, -1 when it did not within 20 s.
double untilPlaying(const e2e::X11Session& session, QProcess& p, const QElapsedTimer& since)
{
    while (since.elapsed() < 20000) {
        if (playingStreamOf(session, p.processId()))
            return since.nsecsElapsed() / 1e6;
        QThread::msleep(2);
    }
    return -1;
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void stop(QProcess& p)
{
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// A player started on the file: the program itself, or a peer.
struct Player {
    QString name;
    QString program;
    QStringList args; // before the file
    bool ours = false;
};

struct Run {
    double startMs = -1;
    double noticedMs = -1; // from the server's notice
    double switchesPerSecond = -1;
    double cpuMs = -1;
    double residentMiB = -1;
};

constexpr int kPlayingSeconds = 10;

// The clock of the server's notices and of the starts.
const QElapsedTimer& benchClock()
{
    return bench::StreamWatch::clock();
}

Run runPlayer(const e2e::X11Session& session, bench::StreamWatch& watch, const Player& player, const QString& file,
    bool newHome, bool measure)
{
    Run run;
    QProcessEnvironment environment = session.environment();
    std::unique_ptr<QTemporaryDir> home;
    if (newHome) {
        home = std::make_unique<QTemporaryDir>();
        const QString cache = qEnvironmentVariable("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache"));
        const QString registry = cache + QStringLiteral("/gstreamer-1.0/registry.x86_64.bin");
        if (QFile::exists(registry))
            environment.insert(QStringLiteral("GST_REGISTRY"), registry);
        environment.insert(QStringLiteral("HOME"), home->path());
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home->path() + QStringLiteral("/.cache"));
    }
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer since;
    since.start();
    const double startedAt = benchClock().nsecsElapsed() / 1e6;
    p.start(player.program, player.args + QStringList {file});
    run.startMs = untilPlaying(session, p, since);
    if (const double noticed = watch.runningSince(p.processId()); run.startMs >= 0 && noticed >= 0)
        run.noticedMs = noticed - startedAt;
    if (measure && run.startMs >= 0) {
        if (player.ours) {
            // The single-file window is minimised as a user would.
            output(session, QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^ Audio Player$"),
                    QStringLiteral("windowminimize")});
        }
        QThread::msleep(1000);
        const bench::Usage before = bench::usage(p.processId());
        QThread::msleep(kPlayingSeconds * 1000);
        const bench::Usage after = bench::usage(p.processId());
        run.switchesPerSecond = double(after.switches - before.switches) / kPlayingSeconds;
        run.cpuMs = (after.cpuSeconds - before.cpuSeconds) * 1000;
        run.residentMiB = double(residentKiB(p.processId())) / 1024;
    }
    const qint64 pid = p.processId();
    stop(p);
    watch.forget(pid);
    return run;
}

void report(const char* what, const std::vector<Player>& players, const std::vector<std::vector<double>>& values)
{
    std::printf("%-40s", what);
    const double ours = bench::median(values.at(0));
    for (size_t i = 0; i < players.size(); ++i) {
        const double v = bench::median(values.at(i));
        std::printf("  %s %8.1f", qPrintable(players[i].name), v);
        if (i > 0 && v > 0)
            std::printf(" (ours %.2fx)", ours / v);
    }
    std::printf("   (%zu runs each)\n", values.at(0).size());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "no sound server (PULSE_SERVER is not set)\n");
        return 1;
    }
    // A window manager, so that the player can be minimised.
    e2e::X11Session session(e2e::X11Session::Tray::Later);
    if (!session.startWindowManager() || !session.startTray() || !bench::prepareTraySession(session))
        return 1;
    bench::StreamWatch watch(benchClock());
    if (!watch.ok())
        std::fprintf(stderr, "the sound server's notices cannot be had; only the polled times are given\n");
    const QString wav = session.root() + QStringLiteral("/song.wav");
    const QString mp3 = session.root() + QStringLiteral("/song.mp3");
    QProcess::execute(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
            QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"), QStringLiteral("40"),
            QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("gain"), QStringLiteral("-6")});
    QProcess::execute(
        QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"), wav, mp3});
    if (!QFile::exists(mp3)) {
        std::fprintf(stderr, "sox or lame did not make the file\n");
        return 1;
    }

    std::vector<Player> players = {
        {QStringLiteral("orvalen"), e2e::X11Session::binary(), {}, true},
        {QStringLiteral("gst-play-1.0"), QStringLiteral("gst-play-1.0"),
            {QStringLiteral("-q"), QStringLiteral("--no-interactive")}, false},
    };
    if (const QString before = qEnvironmentVariable("ORVALEN_BENCH_BEFORE"); !before.isEmpty())
        players.push_back({QStringLiteral("before"), before, {}, true});
    // A tray program that waits as the program does and does nothing else.
    players.push_back({QStringLiteral("floor"), QStringLiteral(FLOOR_PLAYER_BINARY), {}, false});
    if (!QStandardPaths::findExecutable(QStringLiteral("audacious")).isEmpty())
        players.push_back({QStringLiteral("audacious -H"), QStringLiteral("audacious"), {QStringLiteral("-H")}, false});

    for (const bool newHome : {false, true}) {
        std::vector<std::vector<double>> start(players.size()), noticed(players.size());
        for (int i = 0; i < runs; ++i) {
            for (size_t k = 0; k < players.size(); ++k) {
                const Run r = runPlayer(session, watch, players[k], mp3, newHome, false);
                if (r.startMs >= 0)
                    start[k].push_back(r.startMs);
                if (r.noticedMs >= 0)
                    noticed[k].push_back(r.noticedMs);
            }
        }
        report(
            newHome ? "exec to a playing stream, new home, polled, ms" : "exec to a playing stream, warm, polled, ms",
            players, start);
        if (watch.ok())
            report("  the same, from the server's notice, ms", players, noticed);
    }

    if (argc > 2 && qstrcmp(argv[2], "start") == 0)
        return 0;
    // Playing minimised, against the GStreamer player.
    const std::vector<Player> pair(players.begin(), players.begin() + 2);
    std::vector<std::vector<double>> switches(2), cpu(2), resident(2);
    for (int i = 0; i < std::max(1, runs / 3); ++i) {
        for (size_t k = 0; k < pair.size(); ++k) {
            const Run r = runPlayer(session, watch, pair[k], mp3, false, true);
            if (r.switchesPerSecond < 0)
                continue;
            switches[k].push_back(r.switchesPerSecond);
            cpu[k].push_back(r.cpuMs);
            resident[k].push_back(r.residentMiB);
        }
    }
    report("context switches a second, playing", pair, switches);
    report("processor time over 10 s of play, ms", pair, cpu);
    report("resident memory while playing, MiB", pair, resident);
    return 0;
}
