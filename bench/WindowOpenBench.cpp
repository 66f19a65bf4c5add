// The first open of each player and of the playlist editor in the real program, under a private
// display with a window manager and a tray host: from the Return on the window's tray entry to
// its window mapped, as the X server has it ("Start/Open Playlist" on a playlist of an MP3,
// "Start CD Player" on a disc image, "Add New Playlist" on a folder of three songs). A first
// open happens once in a run, so every open is timed in a program started for it, and the kinds
// take turns. The program first settles in the tray for ORVALEN_BENCH_SETTLE_MS (3000 unless
// set) after its icon was shown, as a user's first open comes a while after the start; its
// resident memory is read then, just before the tray menu opens.
//
//   bench_window_open [runs]   (needs PULSE_SERVER, sox and lame; 7 runs of each unless given)
//
// ORVALEN_TEST_BINARY names the program to time; ORVALEN_BENCH_BEFORE may name a second build of
// it, timed in the same turns and printed beside it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <vector>

#include "CdImageFixture.h"
#include "CdPlayerSteps.h"
#include "MediaFixtures.h"
#include "TrayBench.h"
#include "TrayMenuSteps.h"
#include "X11Session.h"
#include "X11Watch.h"
#include "library/DatabaseOperations.h"
#include "library/DbAccess.h"

namespace {

struct Kind {
    const char* name;
    const char* window; // its name in the window report
    QStringList keys; // from the opened tray menu to the entry
};

struct Figures {
    std::vector<double> openMs;
    std::vector<double> residentMiB;
};

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

void stop(QProcess& p)
{
    p.terminate();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// One first open in a program started for it: the milliseconds to the map and the memory before,
// or a negative time when it failed.
std::pair<double, double> openOnce(
    const e2e::X11Session& session, bench::X11Watch& watch, const QString& binary, const Kind& kind, int settleMs)
{
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(binary, {});
    const auto failed = [&p](const char* why) {
        std::fprintf(stderr, "%s\n", why);
        stop(p);
        return std::pair<double, double> {-1, -1};
    };
    if (!session.waitForReport(&e2e::X11Session::trayShown, 20000))
        return failed("the program did not reach the tray");
    QThread::msleep(settleMs);
    const double memory = residentMiB(p.processId());
    const QRect icon = session.dockedIcon();
    if (!icon.isValid())
        return failed("the icon did not dock");
    if (const char* why = bench::walkTrayMenu(session, icon, kind.keys))
        return failed(why);
    QThread::msleep(200);
    watch.drain();
    QElapsedTimer timer;
    timer.start();
    watch.press(0xff0d); // Return
    const double ms = watch.untilMapped(timer, 20000);
    const QString window = QString::fromLatin1(kind.window);
    const bool shown
        = session.waitForReport([&window](const QString& r) { return e2e::windowShown(r, window); }, 20000);
    stop(p);
    if (!shown)
        return failed("the window did not show");
    return {ms, memory};
}

// The first playlist, the one the audio player opens, holds `song` in each of its rows.
bool playSongs(const e2e::X11Session& session, const QString& song)
{
    DbAccess::Connection db(QStringLiteral("bench-songs"));
    if (!db.open(session.dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName))
        return false;
    const bool ok
        = db.execute(QStringLiteral("UPDATE PlaylistFiles SET PlaylistFile = ? WHERE PlaylistID = 1"), {song});
    db.close();
    session.setSetting(QStringLiteral("AudioPlaylistSelected"), QStringLiteral("1"));
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (!bench::haveSoundServer())
        return 1;
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    const int settleMs = qEnvironmentVariableIsSet("ORVALEN_BENCH_SETTLE_MS")
        ? qEnvironmentVariableIntValue("ORVALEN_BENCH_SETTLE_MS")
        : 3000;
    testsupport::CdImageFixture images;
    const QString cue = images.makeAudio(QStringLiteral("bench"), {QStringLiteral("120"), QStringLiteral("30")});
    const QString song = testsupport::MediaFixtures::instance().mp3(30);
    if (cue.isEmpty() || song.isEmpty()) {
        std::fprintf(stderr, "could not make the disc image or the song (sox, lame)\n");
        return 1;
    }
    testsupport::ScopedCdDevices drives({cue});
    e2e::X11Session session;
    if (!session.ok() || !session.startWindowManager()) {
        std::fprintf(stderr, "no Xvfb, tray host or window manager\n");
        return 1;
    }
    if (!bench::prepareTraySession(session) || !playSongs(session, song)) {
        std::fprintf(stderr, "could not make the data file\n");
        return 1;
    }
    session.setSetting(QStringLiteral("CddbAccess"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("LastAudioFolder"), testsupport::MediaFixtures::instance().folder());
    bench::X11Watch watch(session.display());
    if (!watch.ok()) {
        std::fprintf(stderr, "no connection to the display\n");
        return 1;
    }

    const std::vector<Kind> kinds {
        {"audio player", "PlayAudio", {QStringLiteral("Down"), QStringLiteral("Right")}},
        {"CD player", "PlayCD",
            {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}},
        {"playlist editor", "PlayListEditor",
            {QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down")}},
    };
    QStringList builds {e2e::X11Session::binary()};
    if (!qEnvironmentVariableIsEmpty("ORVALEN_BENCH_BEFORE"))
        builds << qEnvironmentVariable("ORVALEN_BENCH_BEFORE");
    std::vector<std::vector<Figures>> figures(builds.size(), std::vector<Figures>(kinds.size()));
    for (int run = 0; run < runs; ++run) {
        for (size_t k = 0; k < kinds.size(); ++k) {
            for (qsizetype b = 0; b < builds.size(); ++b) {
                // Each run starts with another build, so neither always follows the other.
                const qsizetype which = (b + run) % builds.size();
                const auto [ms, memory] = openOnce(session, watch, builds[which], kinds[k], settleMs);
                if (ms < 0) {
                    std::fprintf(stderr, "the %s did not open (%s)\n", kinds[k].name, qPrintable(builds[which]));
                    return 1;
                }
                figures[size_t(which)][k].openMs.push_back(ms);
                figures[size_t(which)][k].residentMiB.push_back(memory);
            }
        }
    }
    for (qsizetype b = 0; b < builds.size(); ++b) {
        const std::vector<Figures>& f = figures[size_t(b)];
        std::printf("%s (%s): first open from the Return on the tray entry to the window mapped, median of %d, "
                    "after %d ms in the tray\n",
            b == 0 ? "the program" : "the other build", qPrintable(builds[b]), runs, settleMs);
        const double editor = bench::median(f.back().openMs);
        for (size_t k = 0; k < kinds.size(); ++k) {
            const double open = bench::median(f[k].openMs);
            std::printf("  %-16s %7.1f ms  (%.2fx the playlist editor)   resident before the open %.1f MiB\n",
                kinds[k].name, open, open / editor, bench::median(f[k].residentMiB));
        }
    }
    return 0;
}
