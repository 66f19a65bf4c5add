// The audio player open on the screen, playing and then stopped, beside a bare Qt player window
// (BarePlayerWindow.cpp) on the same file in the same rounds: the wake-ups of every thread
// (voluntary context switches, which a busy machine does not add to) and the processor time
// over 10 s in each state, under a private display with a window manager, the pointer away from
// both windows, on the test command's sound server. Medians of interleaved rounds.
//
//   bench_player_idle [rounds]   (3 unless given; needs PULSE_SERVER and sox)
//
// ORVALEN_TEST_BINARY names the program; ORVALEN_BENCH_BEFORE may name a second build of it (an
// older one), measured in the same rounds as "before".

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <vector>

#include "TrayBench.h"
#include "X11Session.h"

namespace {

constexpr int kCountSeconds = 10;
constexpr int kSettleMs = 2000;
constexpr int kDefaultRounds = 3;

using bench::output;
using bench::playingStreamOf;

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

struct Count {
    double wakeUps = -1; // voluntary context switches, all threads, over the count
    double cpuPercent = -1;
};

Count countOver(qint64 pid)
{
    QThread::msleep(kSettleMs);
    const auto before = e2e::voluntaryByThread(pid);
    const double cpuBefore = e2e::cpuSeconds(pid);
    QElapsedTimer t;
    t.start();
    QThread::sleep(kCountSeconds);
    const double s = t.nsecsElapsed() / 1e9;
    Count c;
    c.wakeUps = double(e2e::wakeUpsBetween(before, e2e::voluntaryByThread(pid))) * kCountSeconds / s;
    c.cpuPercent = 100 * (e2e::cpuSeconds(pid) - cpuBefore) / s;
    return c;
}

struct Round {
    Count playing;
    Count stopped;
};

void stop(QProcess* p)
{
    p->terminate();
    if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(2000);
    }
}

void pointerAway(const e2e::X11Session& session)
{
    output(session, QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("1200"), QStringLiteral("1000")});
}

// The field "twips=x,y,w,h" of a line of the window report, in pixels.
QRect pixelsOf(const QString& line)
{
    for (const QString& field : line.split(QLatin1Char('\t'))) {
        if (field.startsWith(QStringLiteral("twips="))) {
            const QStringList n = field.mid(6).split(QLatin1Char(','));
            if (n.size() == 4)
                return QRect(n[0].toInt() / 15, n[1].toInt() / 15, n[2].toInt() / 15, n[3].toInt() / 15);
        }
    }
    return {};
}

// The centre of a control of the audio player on the screen, from the window report.
QPoint placeOf(const QString& report, const QString& control)
{
    QRect window;
    QRect inside;
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("PlayAudio\tPlayAudio\t")))
            window = pixelsOf(line);
        else if (line.startsWith(QStringLiteral("PlayAudio\t") + control + QLatin1Char('\t')))
            inside = pixelsOf(line);
    }
    return window.topLeft() + inside.center();
}

// The program given the file: its single-file player plays it; then the player's stop button.
Round measureProgram(e2e::X11Session& session, const QString& binary, const QString& file)
{
    Round r;
    qputenv("ORVALEN_TEST_BINARY", binary.toLocal8Bit());
    QProcess* p = session.start({file});
    const qint64 pid = p->processId();
    if (!waitUntil([&] { return playingStreamOf(session, pid); }, 30000)) {
        std::fprintf(stderr, "%s did not play\n", qPrintable(binary));
        stop(p);
        return r;
    }
    pointerAway(session);
    r.playing = countOver(pid);
    const QPoint stopButton = placeOf(session.inspect(), QStringLiteral("stopButton"));
    output(session, QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(stopButton.x()), QString::number(stopButton.y()),
            QStringLiteral("click"), QStringLiteral("1")});
    if (!waitUntil([&] { return !playingStreamOf(session, pid); }, 10000)) {
        std::fprintf(stderr, "%s did not stop\n", qPrintable(binary));
        stop(p);
        return r;
    }
    pointerAway(session);
    r.stopped = countOver(pid);
    stop(p);
    return r;
}

bool waitForLine(QProcess& p, const QByteArray& line)
{
    return waitUntil(
        [&] {
            p.waitForReadyRead(20);
            while (p.canReadLine()) {
                if (p.readLine().trimmed() == line)
                    return true;
            }
            return false;
        },
        30000);
}

Round measureBare(const e2e::X11Session& session, const QString& file)
{
    Round r;
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.start(QStringLiteral(BARE_PLAYER_WINDOW_BINARY), {file});
    if (!waitForLine(p, "playing")) {
        std::fprintf(stderr, "the bare player window did not play\n");
        stop(&p);
        return r;
    }
    pointerAway(session);
    r.playing = countOver(p.processId());
    p.write("stop\n");
    if (!waitForLine(p, "stopped")) {
        std::fprintf(stderr, "the bare player window did not stop\n");
        stop(&p);
        return r;
    }
    r.stopped = countOver(p.processId());
    stop(&p);
    return r;
}

// One figure of one state over the rounds.
std::vector<double> valuesOf(const std::vector<Round>& rounds, Count Round::*state, double Count::*figure)
{
    std::vector<double> v;
    v.reserve(rounds.size());
    for (const Round& r : rounds)
        v.push_back((r.*state).*figure);
    return v;
}

std::vector<double> wakeUpsOf(const std::vector<Round>& rounds, Count Round::*state)
{
    return valuesOf(rounds, state, &Count::wakeUps);
}

std::vector<double> cpuOf(const std::vector<Round>& rounds, Count Round::*state)
{
    return valuesOf(rounds, state, &Count::cpuPercent);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (!bench::haveSoundServer())
        return 1;
    for (const char* tool : {"xdotool", "pactl", "openbox", "sox"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is not available\n", tool);
            return 1;
        }
    }
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : kDefaultRounds;
    e2e::X11Session session(e2e::X11Session::Tray::Later);
    if (!session.ok() || !session.startWindowManager()) {
        std::fprintf(stderr, "no Xvfb or openbox\n");
        return 1;
    }
    if (!session.prepareNormalStart(false, 0))
        return 1;
    // The players are translucent away from the pointer, so the pointer watch is on.
    session.setSetting(QStringLiteral("TranslucentPlayers"), QStringLiteral("1"));
    const QString file = session.root() + QStringLiteral("/Tone.wav");
    QProcess sox;
    sox.start(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
            file, QStringLiteral("synth"), QStringLiteral("120"), QStringLiteral("sine"), QStringLiteral("440")});
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0) {
        std::fprintf(stderr, "sox failed\n");
        return 1;
    }

    struct Subject {
        QString name;
        QString binary; // empty: the bare player window
        std::vector<Round> rounds;
    };
    std::vector<Subject> subjects;
    subjects.push_back({QStringLiteral("orvalen"), e2e::X11Session::binary(), {}});
    if (const QString before = qEnvironmentVariable("ORVALEN_BENCH_BEFORE"); !before.isEmpty())
        subjects.push_back({QStringLiteral("before"), before, {}});
    subjects.push_back({QStringLiteral("bare player window"), QString(), {}});

    // A first start of each fills the caches.
    measureBare(session, file);
    for (int i = 0; i < rounds; ++i) {
        for (Subject& s : subjects)
            s.rounds.push_back(
                s.binary.isEmpty() ? measureBare(session, file) : measureProgram(session, s.binary, file));
    }

    std::printf("open player window, %d s counts, medians of %d rounds (load %s):\n", kCountSeconds, rounds,
        qPrintable(bench::loadAverage()));
    std::printf(
        "%-20s %18s %14s %18s %14s\n", "", "wake-ups stopped", "CPU % stopped", "wake-ups playing", "CPU % playing");
    const Subject& bare = subjects.back();
    const double bareStopped = bench::median(wakeUpsOf(bare.rounds, &Round::stopped));
    const double barePlaying = bench::median(wakeUpsOf(bare.rounds, &Round::playing));
    for (const Subject& s : subjects) {
        std::printf("%-20s %18.0f %14.3f %18.0f %14.3f\n", qPrintable(s.name),
            bench::median(wakeUpsOf(s.rounds, &Round::stopped)), bench::median(cpuOf(s.rounds, &Round::stopped)),
            bench::median(wakeUpsOf(s.rounds, &Round::playing)), bench::median(cpuOf(s.rounds, &Round::playing)));
    }
    // A yardstick that did not wake at all gives no ratio: the count itself is the comparison.
    const auto ratio = [](double n, double base) {
        return base > 0 ? QString::asprintf("%.2fx", n / base) : QStringLiteral("n/a (the bare window woke 0 times)");
    };
    for (const Subject& s : subjects) {
        if (s.binary.isEmpty())
            continue;
        std::printf("%s against the bare player window: wake-ups stopped %s, playing %s\n", qPrintable(s.name),
            qPrintable(ratio(bench::median(wakeUpsOf(s.rounds, &Round::stopped)), bareStopped)),
            qPrintable(ratio(bench::median(wakeUpsOf(s.rounds, &Round::playing)), barePlaying)));
    }
    return 0;
}
