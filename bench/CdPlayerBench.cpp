// The CD player against GStreamer's own command line on the same disc image, both playing into
// the test command's PulseAudio server (PULSE_SERVER), under a private display with a tray host.
//
// Start: from the Return on "Start CD Player" in the tray menu to a running (uncorked) sound
// stream of the program, against from the exec of
//   gst-launch-1.0 cdiocddasrc device=<cue> track=1 ! pulsesink
// to a running stream of that process; median of 5 interleaved runs each.
// CPU: the program playing with its window minimised to the tray, and gst-launch playing the
// same disc at the same time, over the same ORVALEN_CD_CPU_SECONDS (60 unless set).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <vector>

#include "CdImageFixture.h"
#include "CdPlayerSteps.h"
#include "ProcessCounters.h"
#include "TrayBench.h"
#include "X11Session.h"

namespace {

constexpr int kRuns = 5;
constexpr qint64 kSoundTimeoutMs = 10000;

// Milliseconds from now until the process has a running stream; -1 when none came.
double untilSound(qint64 pid, const QElapsedTimer& since)
{
    while (since.elapsed() < kSoundTimeoutMs) {
        if (e2e::runningSinkInput(pid))
            return since.nsecsElapsed() / 1e6;
        QThread::usleep(5000);
    }
    return -1;
}

QStringList gstArguments(const QString& cue)
{
    return {QStringLiteral("-q"), QStringLiteral("cdiocddasrc"), QStringLiteral("device=") + cue,
        QStringLiteral("track=1"), QStringLiteral("!"), QStringLiteral("pulsesink")};
}

double timeGst(const QString& cue)
{
    QProcess gst;
    QElapsedTimer timer;
    timer.start();
    gst.start(QStringLiteral("gst-launch-1.0"), gstArguments(cue));
    gst.waitForStarted(5000);
    const double ms = untilSound(gst.processId(), timer);
    gst.kill();
    gst.waitForFinished(5000);
    return ms;
}

// Clicks one of the caption bar's glyphs: close at the right end, minimise left of it (120-twip
// glyphs, 30 twips from the top and the right, 30 apart; 15 twips a pixel).
void clickCaptionGlyph(const e2e::X11Session& session, const QString& report, bool close)
{
    const QRect header = e2e::controlOnScreen(report, QStringLiteral("PlayCD"), QStringLiteral("Header"));
    e2e::click(session, QPoint(header.right() - (close ? 6 : 16), header.top() + 6));
}

// The player opened from the tray, timed from the Return; closed again by its caption bar.
double timeProgram(const e2e::X11Session& session, qint64 pid)
{
    if (!e2e::startCdPlayerFromTray(session, false))
        return -1;
    QElapsedTimer timer;
    timer.start();
    e2e::runTool(session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    const double ms = untilSound(pid, timer);
    QString report;
    session.waitForReport(
        [](const QString& r) { return e2e::windowShown(r, QStringLiteral("PlayCD")); }, 5000, &report);
    clickCaptionGlyph(session, report, true);
    session.waitForReport([](const QString& r) { return !e2e::windowShown(r, QStringLiteral("PlayCD")); }, 5000);
    QThread::msleep(300);
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (!bench::haveSoundServer())
        return 1;
    for (const char* tool : {"trayer", "xdotool", "pactl", "openbox", "gst-launch-1.0", "sox"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is not available\n", tool);
            return 1;
        }
    }
    testsupport::CdImageFixture images;
    // Long tracks: neither side reaches the end while it is measured.
    const QString cue = images.makeAudio(QStringLiteral("bench"), {QStringLiteral("120"), QStringLiteral("30")});
    if (cue.isEmpty()) {
        std::fprintf(stderr, "could not make the disc image\n");
        return 1;
    }
    testsupport::ScopedCdDevices drives({cue});
    e2e::X11Session session;
    if (!session.ok()) {
        std::fprintf(stderr, "no Xvfb or trayer\n");
        return 1;
    }
    // The CD player needs no playlists; a long playlist list only slows the tray menu down.
    session.setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
    session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("CddbAccess"), QStringLiteral("0"));
    if (!session.createDatabase(0)) {
        std::fprintf(stderr, "could not make the data file\n");
        return 1;
    }
    std::unique_ptr<QProcess> wm(e2e::startWindowManager(session));
    QProcess* program = session.start();
    if (!session.waitForReport(&e2e::X11Session::trayShown, 20000)) {
        std::fprintf(stderr, "the program did not reach the tray\n");
        return 1;
    }
    const qint64 pid = program->processId();

    std::vector<double> programMs;
    std::vector<double> gstMs;
    for (int run = 0; run < kRuns; ++run) {
        gstMs.push_back(timeGst(cue));
        programMs.push_back(timeProgram(session, pid));
    }
    const double p = bench::median(programMs);
    const double g = bench::median(gstMs);
    std::printf("start to a running sound stream, median of %d: Start CD Player %.1f ms, gst-launch %.1f ms, "
                "ratio %.2f\n",
        kRuns, p, g, g > 0 ? p / g : 0.0);

    // CPU while playing, the player minimised to the tray by its caption bar, beside gst-launch on
    // the same disc.
    e2e::startCdPlayerFromTray(session);
    QElapsedTimer started;
    started.start();
    if (untilSound(pid, started) < 0) {
        std::fprintf(stderr, "the player did not play\n");
        return 1;
    }
    QString report;
    session.waitForReport(
        [](const QString& r) { return e2e::windowShown(r, QStringLiteral("PlayCD")); }, 5000, &report);
    clickCaptionGlyph(session, report, false);
    // A player left on screen runs its display timers and volume follower: that is not this figure.
    if (!session.waitForReport([](const QString& r) { return !e2e::windowShown(r, QStringLiteral("PlayCD")); }, 5000)) {
        std::fprintf(stderr, "the player did not go to the tray\n");
        return 1;
    }
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"), gstArguments(cue));
    gst.waitForStarted(5000);
    QElapsedTimer wait;
    wait.start();
    untilSound(gst.processId(), wait);
    QThread::msleep(1000);
    const int seconds = qEnvironmentVariableIntValue("ORVALEN_CD_CPU_SECONDS") > 0
        ? qEnvironmentVariableIntValue("ORVALEN_CD_CPU_SECONDS")
        : 60;
    std::fprintf(stderr, "measuring orvalen %lld and gst-launch %lld\n", pid, gst.processId());
    const double programStart = e2e::cpuSeconds(pid);
    const double gstStart = e2e::cpuSeconds(gst.processId());
    QThread::sleep(seconds);
    const double programCpu = e2e::cpuSeconds(pid) - programStart;
    const double gstCpu = e2e::cpuSeconds(gst.processId()) - gstStart;
    const bool bothPlaying = e2e::runningSinkInput(pid) && e2e::runningSinkInput(gst.processId());
    gst.kill();
    gst.waitForFinished(5000);
    std::printf(
        "CPU while playing over %d s: orvalen (minimised to the tray) %.3f s, gst-launch %.3f s, ratio %.2f%s\n",
        seconds, programCpu, gstCpu, gstCpu > 0 ? programCpu / gstCpu : 0.0,
        bothPlaying ? "" : " (one of them stopped playing meanwhile)");
    program->terminate();
    program->waitForFinished(5000);
    wm->kill();
    wm->waitForFinished(3000);
    return 0;
}
