// The audio player against a plain GStreamer pipeline on the same sound server, under a private
// display with a tray host: medians of runs taken in turns.
//
// 1. Time from exec of `orvalen <file.mp3>` (no running copy) until the sound server has a
//    running stream of that process, against `gst-launch-1.0 playbin` into pulsesink.
// 2. Processor time while the file plays for 20 s with the player minimised, against the same
//    pipeline playing for 20 s.
//
//   bench_audio_player [runs]     (needs PULSE_SERVER, sox and lame; 7 runs unless given)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "TrayBench.h"
#include "X11Session.h"

namespace {

QByteArray output(const e2e::X11Session& session, const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.start(program, args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

bool playingStreamOf(const e2e::X11Session& session, qint64 pid)
{
    const QString out = QString::fromUtf8(
        output(session, QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")}));
    const QString ownPid = QStringLiteral("application.process.id = \"%1\"").arg(pid);
    for (const QString& block : out.split(QStringLiteral("Sink Input #"))) {
        if (block.contains(ownPid) && block.contains(QStringLiteral("Corked: no")))
            return true;
    }
    return false;
}

// Milliseconds until the process plays, -1 when it did not within 20 s.
double untilPlaying(const e2e::X11Session& session, QProcess& p, const QElapsedTimer& since)
{
    while (since.elapsed() < 20000) {
        if (playingStreamOf(session, p.processId()))
            return since.nsecsElapsed() / 1e6;
        QThread::msleep(5);
    }
    return -1;
}

// User and system processor time of a process so far, ms.
double cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void stop(QProcess& p)
{
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

struct Run {
    double startMs = -1;
    double cpuMs = -1;
};

Run runProgram(e2e::X11Session& session, const QString& file, bool measureCpu)
{
    Run run;
    QElapsedTimer since;
    since.start();
    QProcess* p = session.start({file}, {}, QProcess::ForwardedErrorChannel);
    run.startMs = untilPlaying(session, *p, since);
    if (measureCpu && run.startMs >= 0) {
        // The single-file window is minimised as a user would.
        output(session, QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^ Audio Player$"),
                QStringLiteral("windowminimize")});
        QThread::msleep(500);
        const double before = cpuMs(p->processId());
        QThread::msleep(20000);
        run.cpuMs = cpuMs(p->processId()) - before;
    }
    stop(*p);
    return run;
}

Run runPipeline(const e2e::X11Session& session, const QString& file, bool measureCpu)
{
    Run run;
    QProcess p;
    p.setProcessEnvironment(session.environment());
    QElapsedTimer since;
    since.start();
    p.start(QStringLiteral("gst-launch-1.0"),
        {QStringLiteral("-q"), QStringLiteral("playbin"),
            QStringLiteral("uri=") + QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded),
            QStringLiteral("audio-sink=pulsesink"), QStringLiteral("video-sink=fakesink")});
    run.startMs = untilPlaying(session, p, since);
    if (measureCpu && run.startMs >= 0) {
        QThread::msleep(500);
        const double before = cpuMs(p.processId());
        QThread::msleep(20000);
        run.cpuMs = cpuMs(p.processId()) - before;
    }
    stop(p);
    return run;
}

void report(const char* what, const std::vector<double>& program, const std::vector<double>& pipeline)
{
    const double a = bench::median(program);
    const double b = bench::median(pipeline);
    std::printf("%-44s orvalen %8.1f   gst-launch %8.1f   ratio %.2f   (%zu runs each)\n", what, a, b,
        b > 0 ? a / b : 0.0, program.size());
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

    std::vector<double> startProgram, startPipeline, cpuProgram, cpuPipeline;
    for (int i = 0; i < runs; ++i) {
        const Run a = runProgram(session, mp3, false);
        const Run b = runPipeline(session, mp3, false);
        if (a.startMs >= 0)
            startProgram.push_back(a.startMs);
        if (b.startMs >= 0)
            startPipeline.push_back(b.startMs);
    }
    report("exec to a playing stream, ms", startProgram, startPipeline);
    const int cpuRuns = std::max(1, runs / 3);
    for (int i = 0; i < cpuRuns; ++i) {
        const Run a = runProgram(session, mp3, true);
        const Run b = runPipeline(session, mp3, true);
        if (a.cpuMs >= 0)
            cpuProgram.push_back(a.cpuMs);
        if (b.cpuMs >= 0)
            cpuPipeline.push_back(b.cpuMs);
    }
    report("processor time over 20 s of play, ms", cpuProgram, cpuPipeline);
    return 0;
}
