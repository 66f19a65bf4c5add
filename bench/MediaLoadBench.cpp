// Loading and playing media through the player control, beside GStreamer's own tools on the same
// files in the same run:
//  - the time from setting FileName to "Loaded successfully" for a WAV, an MP3 and a WMA file,
//    against gst-discoverer-1.0 (a whole process: start, plug-in registry, preroll);
//  - the same for a 60-minute variable-rate MP3 without a Xing frame, whose length the control
//    takes from a scan of every frame header, with the length each side gives;
//  - the processor time of playing a 10 s MP3 to its end through the control, against
//    gst-play-1.0 playing the same file;
//  - the same for a MIDI file of 10 MB (three seconds of notes among lyric and sequencer-specific meta events, which
//    every reader reads one by one and the synthesizer never gets), whose open reads and checks
//    every event, with the processor time of the control's open alone.
// Fixtures are made with sox, lame and ffmpeg in a private folder. Run it where the tests run
// (a sound server in PULSE_SERVER) so that both sides play through the same output.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "Median.h"
#include "engine/AudioVideoPlayer.h"

namespace {

constexpr int kRounds = 15;

double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool run(const QString& program, const QStringList& args, int timeoutMs = 60000, QByteArray* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!out)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

using bench::median;

double controlLoadMs(const QString& file, qint64* seconds = nullptr)
{
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        AudioVideoPlayer player;
        player.ReadProperties({{"ChildNo", 0.0}, {"Type", 0}});
        QElapsedTimer t;
        t.start();
        player.setFileName(file);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (player.StatusText() != QLatin1String("Loaded successfully")) {
            std::fprintf(stderr, "bench: %s did not load\n", qPrintable(file));
            return -1;
        }
        if (seconds)
            *seconds = player.Duration();
        times.push_back(ms);
    }
    return median(times);
}

double discovererMs(const QString& file, QString* length = nullptr)
{
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer t;
        t.start();
        QByteArray out;
        if (!run(QStringLiteral("gst-discoverer-1.0"), {file}, 60000, &out))
            return -1;
        if (length)
            for (const QByteArray& line : out.split('\n'))
                if (line.trimmed().startsWith("Duration:"))
                    *length = QString::fromUtf8(line.trimmed().mid(9).trimmed());
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// Processor time of the whole process while the control loads and plays the file to its end.
double controlPlayCpu(const QString& file, double& wallSeconds)
{
    AudioVideoPlayer player;
    player.ReadProperties({{"ChildNo", 0.0}, {"Type", 0}});
    QEventLoop loop;
    QObject::connect(&player, &AudioVideoPlayer::PlayStateChange, &loop, [&](int state) {
        if (state == 0)
            loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    const double before = cpuSeconds(RUSAGE_SELF);
    player.setFileName(file);
    player.Play();
    loop.exec();
    wallSeconds = double(t.elapsed()) / 1000.0;
    return cpuSeconds(RUSAGE_SELF) - before;
}

double gstPlayCpu(const QString& file, double& wallSeconds)
{
    QElapsedTimer t;
    t.start();
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    if (!run(QStringLiteral("gst-play-1.0"), {QStringLiteral("--no-interactive"), QStringLiteral("-q"), file}))
        return -1;
    wallSeconds = double(t.elapsed()) / 1000.0;
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

// Processor time of the control's open of `file` (setting FileName until it is loaded).
double controlOpenCpu(const QString& file)
{
    AudioVideoPlayer player;
    player.ReadProperties({{"ChildNo", 0.0}, {"Type", 0}});
    const double before = cpuSeconds(RUSAGE_SELF);
    player.setFileName(file);
    const double spent = cpuSeconds(RUSAGE_SELF) - before;
    return player.StatusText() == QLatin1String("Loaded successfully") ? spent : -1;
}

QByteArray varLen(quint32 n)
{
    QByteArray b(1, char(n & 0x7F));
    while (n >>= 7)
        b.prepend(char((n & 0x7F) | 0x80));
    return b;
}

// A MIDI file of `bytes`: twelve notes of a quarter second, and between them lyric events of a few
// letters and sequencer-specific meta events at the same time.
bool makeLargeMidi(const QString& out, qsizetype bytes)
{
    constexpr int kNotes = 12;
    const QByteArray filler
        = varLen(0) + QByteArray::fromHex("ff05046c612020") + varLen(0) + QByteArray::fromHex("ff7f0300004f");
    QByteArray events = varLen(0) + QByteArray::fromHex("c049");
    events.reserve(bytes);
    for (int i = 0; i < kNotes; ++i) {
        events += varLen(0) + QByteArray::fromHex("905164");
        for (qsizetype f = 0; f < (bytes - 64) / kNotes / filler.size(); ++f)
            events += filler;
        events += varLen(48) + QByteArray::fromHex("805100");
    }
    events += varLen(0) + QByteArray::fromHex("ff2f00");
    const auto big = [](quint32 n, int width) {
        QByteArray b;
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
            b += char((n >> shift) & 0xFF);
        return b;
    };
    const QByteArray file
        = "MThd" + big(6, 4) + big(0, 2) + big(1, 2) + big(96, 2) + "MTrk" + big(quint32(events.size()), 4) + events;
    QFile f(out);
    return f.open(QIODevice::WriteOnly) && f.write(file) == file.size();
}

// An hour of variable-rate MP3 without a Xing frame: a minute of sound whose rate changes (noise,
// then a tone, then near silence) encoded without the frame, sixty times over. MP3 frames follow
// one another, so the copies make one stream.
bool makeLongVariableRate(const QTemporaryDir& dir, const QString& out)
{
    const QString minuteWav = dir.filePath(QStringLiteral("minute.wav"));
    const QString minute = dir.filePath(QStringLiteral("minute.mp3"));
    if (!run("sox",
            {"-n", "-r", "44100", "-c", "2", "-b", "16", minuteWav, "synth", "20", "pinknoise", "vol", "0.3", ":",
                "synth", "20", "sine", "440", "gain", "-6", ":", "synth", "20", "sine", "100", "gain", "-40"})
        || !run("lame", {"--quiet", "-V", "4", "-t", minuteWav, minute}))
        return false;
    QFile in(minute);
    QFile file(out);
    if (!in.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = in.readAll();
    for (int i = 0; i < 60; ++i)
        if (file.write(bytes) != bytes.size())
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const char* tool : {"sox", "lame", "ffmpeg", "gst-discoverer-1.0", "gst-play-1.0"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            std::fprintf(stderr, "bench: %s is missing (scripts/setup.sh installs it)\n", tool);
            return 1;
        }
    }
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    const QString mp3 = dir.filePath(QStringLiteral("tone.mp3"));
    const QString wma = dir.filePath(QStringLiteral("tone.wma"));
    const QString ten = dir.filePath(QStringLiteral("ten.mp3"));
    const QString tenWav = dir.filePath(QStringLiteral("ten.wav"));
    const QString hour = dir.filePath(QStringLiteral("hour-vbr-noxing.mp3"));
    const QString midi = dir.filePath(QStringLiteral("ten-mb.mid"));
    const bool made
        = run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "3", "sine", "440", "gain", "-6"})
        && run("lame", {"--quiet", "-b", "128", wav, mp3})
        && run("ffmpeg",
            {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=660:duration=3", "-c:a", "wmav2", wma})
        && run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", tenWav, "synth", "10", "sine", "440", "gain", "-6"})
        && run("lame", {"--quiet", "-b", "128", tenWav, ten}) && makeLongVariableRate(dir, hour)
        && makeLargeMidi(midi, 10 * 1024 * 1024);
    if (!made) {
        std::fprintf(stderr, "bench: could not make the fixtures\n");
        return 1;
    }
    // Both sides start with a warm plug-in registry and warm file caches.
    controlLoadMs(mp3);
    run(QStringLiteral("gst-discoverer-1.0"), {mp3});

    std::printf("load (median of %d)      control ms   gst-discoverer-1.0 ms   ratio\n", kRounds);
    for (const QString& file : {wav, mp3, wma}) {
        const double ours = controlLoadMs(file);
        const double theirs = discovererMs(file);
        std::printf("  %-20s %10.1f %20.1f %10.2f\n", qPrintable(QFileInfo(file).fileName()), ours, theirs,
            theirs > 0 ? ours / theirs : 0.0);
    }
    qint64 ourSeconds = 0;
    QString theirLength;
    const double ourHour = controlLoadMs(hour, &ourSeconds);
    const double theirHour = discovererMs(hour, &theirLength);
    std::printf("  %-20s %10.1f %20.1f %10.2f   (length %s / %s)\n", "hour-vbr-noxing.mp3", ourHour, theirHour,
        theirHour > 0 ? ourHour / theirHour : 0.0, qPrintable(AudioVideoPlayer::FormatTime(ourSeconds)),
        qPrintable(theirLength));
    double ourWall = 0, theirWall = 0;
    const double ours = controlPlayCpu(ten, ourWall);
    const double theirs = gstPlayCpu(ten, theirWall);
    std::printf("play 10 s MP3            control cpu s   gst-play-1.0 cpu s      ratio\n");
    std::printf("  %-20s %10.3f %20.3f %10.2f   (wall %.2f s / %.2f s)\n", "ten.mp3", ours, theirs,
        theirs > 0 ? ours / theirs : 0.0, ourWall, theirWall);
    // Both sides load the synthesizer's sound font at each open; gst-play-1.0 also starts
    // GStreamer, which the control has done already.
    const double ourOpen = controlOpenCpu(midi);
    const double oursMidi = controlPlayCpu(midi, ourWall);
    const double theirsMidi = gstPlayCpu(midi, theirWall);
    std::printf("open and play 10 MB MIDI  control cpu s   gst-play-1.0 cpu s      ratio\n");
    std::printf("  %-20s %10.3f %20.3f %10.2f   (wall %.2f s / %.2f s; the control's open alone %.3f s)\n",
        "ten-mb.mid", oursMidi, theirsMidi, theirsMidi > 0 ? oursMidi / theirsMidi : 0.0, ourWall, theirWall, ourOpen);
    return 0;
}
