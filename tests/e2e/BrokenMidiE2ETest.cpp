// MIDI files holding what no MIDI file may hold: a status from 0xF1 to 0xFE (other than 0xF7)
// where an event is due, data bytes with no status before them, an event running past its track.
// GStreamer's MIDI parser read such a file in a loop that never ended, at full processor, and
// the program's thread waited for good as the pipeline was taken down after the failed open:
// nothing more was heard and the program no longer answered. A playlist of such files, each
// followed by a tone, plays through: each song is heard (the notes around what is left out),
// each tone comes in time, the program answers its window report all along, and once the list
// is over it spends next to no processor time.
//
// A legal MIDI file of 60 MB (under the longest the player reads) was checked on the window's
// thread with copies upon copies of it, and the window stood still for 46 s before the song was
// refused: such a song opens while the window answers every report within a second, and plays.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include <unistd.h>

#include "BusyCore.h"
#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "MediaFixtures.h"
#include "MidiNotes.h"
#include "PrivateSoundServer.h"
#include "ProcessCounters.h"
#include "SinkListener.h"
#include "Slowdown.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

// The songs' flute notes (A5), and the tones after them, two in turn so that each tone is told
// from the one before; none is within 60 Hz of a partial of the test collection's piano scale
// (C4 to C5), and those partials are listened for too, so that a note of the scale is heard as
// itself and never taken for a tone (the one at the songs' own pitch is theirs).
constexpr int kSongKey = 81;
constexpr int kSongHz = 880;
constexpr int kToneHz[] = {1110, 1245};

std::vector<int> heardTones()
{
    std::vector<int> tones {kSongHz, kToneHz[0], kToneHz[1]};
    for (const double key : {261.6, 293.7, 329.6, 349.2, 392.0, 440.0, 493.9, 523.3})
        for (int partial = 1; partial <= 6; ++partial)
            if (const int hz = int(std::lround(key * partial)); std::abs(hz - kSongHz) > 20 && hz < 3000)
                tones.push_back(hz);
    return tones;
}
const std::vector<int> kHeard = heardTones();

// What one of our songs holds where a note is due, as the collection's test files hold it.
struct Broken {
    const char* name;
    QByteArray events;
};

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A second of flute notes with `inserted` after the first one's start; `lead` comes before
// anything else in the track, `tail` ends it in place of its end event.
QByteArray brokenSong(const QByteArray& inserted, const QByteArray& lead = {}, const QByteArray& tail = {})
{
    using testsupport::midinotes::variableLength;
    constexpr int kTicksPerSecond = 192; // 120 beats a minute at 96 ticks a beat
    const QByteArray on = QByteArray(1, char(0x90)) + char(kSongKey) + char(100);
    const QByteArray off = QByteArray(1, char(0x80)) + char(kSongKey) + char(0);
    QByteArray events = lead + variableLength(0) + hex("C0 49");
    for (int i = 0; i < 4; ++i) {
        events += variableLength(0) + on;
        if (i == 0)
            events += inserted;
        events += variableLength(kTicksPerSecond / 4) + off;
    }
    return events + (tail.isEmpty() ? variableLength(0) + hex("FF 2F 00") : tail);
}

std::vector<Broken> brokenSongs()
{
    std::vector<Broken> songs;
    // Each status no file may hold, with the data bytes it takes on a cable.
    for (const char* event : {"F1 7F", "F2 7F 7F", "F3 7F", "F4", "F5", "F6", "F8", "F9", "FA", "FB", "FC", "FD", "FE"})
        songs.push_back({event, brokenSong(hex("00") + hex(event))});
    songs.push_back({"all of them",
        brokenSong(hex("00 F1 7F 00 F2 7F 7F 00 F3 7F 00 F4 00 F5 00 F6 00 F8 00 F9 00 FA 00 FB 00 FC 00 FD 00 FE"))});
    songs.push_back({"data with no status", brokenSong({}, hex("00 3C 40 00 3C 40"))});
    songs.push_back({"a note past the track", brokenSong({}, {}, hex("00 90 51"))});
    return songs;
}

// The processor time of each thread of a process so far, in seconds, by thread id, with its name.
std::map<qint64, std::pair<QString, double>> threadSeconds(qint64 pid)
{
    std::map<qint64, std::pair<QString, double>> threads;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QString name
            = QString::fromUtf8(line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1));
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            threads[task.toLongLong()]
                = {name, (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK))};
    }
    return threads;
}

// The threads that took processor time between two looks, busiest first.
QString busiestThreads(const std::map<qint64, std::pair<QString, double>>& before,
    const std::map<qint64, std::pair<QString, double>>& after)
{
    std::vector<std::pair<double, QString>> taken;
    for (const auto& [tid, thread] : after) {
        const auto earlier = before.find(tid);
        const double spent = thread.second - (earlier == before.end() ? 0 : earlier->second.second);
        if (spent > 0)
            taken.emplace_back(spent, QStringLiteral("%1 (%2): %3 s").arg(thread.first).arg(tid).arg(spent, 0, 'f', 2));
    }
    std::sort(taken.rbegin(), taken.rend());
    QStringList lines;
    for (const auto& t : taken)
        lines << t.second;
    return lines.join(QStringLiteral("; "));
}

struct Row {
    QString song;
    QString tone;
    qint64 songMs; // how long the song plays
    bool ours; // a song of flute notes, heard as such
    // The first row, a song without a fault: its open loads GStreamer's plug-ins and the
    // synthesizer's sound font, which on a busy core takes longer than any bound set here.
    bool warmUp = false;
};

bool toolsPresent()
{
    for (const char* tool : {"sox", "xdotool", "openbox", "pulseaudio", "pactl", "parec", "taskset", "gst-inspect-1.0"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    return true;
}

bool synthesizerPresent()
{
    QProcess inspect;
    inspect.start(QStringLiteral("gst-inspect-1.0"), {QStringLiteral("--exists"), QStringLiteral("fluiddec")});
    return inspect.waitForFinished(30000) && inspect.exitStatus() == QProcess::NormalExit && inspect.exitCode() == 0;
}

bool makeTone(const QString& path, int hz)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
            path, QStringLiteral("synth"), QStringLiteral("0.8"), QStringLiteral("sine"), QString::number(hz),
            QStringLiteral("gain"), QStringLiteral("-6")});
    return sox.waitForFinished(30000) && sox.exitCode() == 0;
}

// The rows of the playlist: a song without a fault, our songs, then the collection's when it is
// there, each followed by a tone of its own.
std::vector<Row> makeRows(const QString& root, bool withCollection)
{
    std::vector<Row> rows;
    const QString tones[] = {root + QStringLiteral("/toneA.wav"), root + QStringLiteral("/toneB.wav")};
    if (!makeTone(tones[0], kToneHz[0]) || !makeTone(tones[1], kToneHz[1]))
        return {};
    const auto addRow = [&](const QString& song, qint64 songMs, bool ours) {
        const QString tone = root + QStringLiteral("/Tone %1.wav").arg(rows.size() + 1, 2, 10, QLatin1Char('0'));
        QFile::copy(tones[rows.size() % 2], tone);
        rows.push_back({song, tone, songMs, ours});
    };
    const QString first = root + QStringLiteral("/First.mid");
    if (!testsupport::writeMidiNotes(first, {{kSongKey, 1}}))
        return {};
    addRow(first, 1000, true);
    rows.back().warmUp = true;
    int n = 0;
    for (const Broken& broken : brokenSongs()) {
        const QString path = root + QStringLiteral("/Broken %1.mid").arg(++n, 2, 10, QLatin1Char('0'));
        if (!testsupport::midinotes::writeMidiTrack(path, 96, broken.events))
            return {};
        addRow(path, 1000, true);
    }
    if (withCollection) {
        const QDir collection(QStringLiteral("/work/shared/corpus/jazz-soft-midi"));
        for (const QString& name :
            collection.entryList({QStringLiteral("test-illegal-message-*.mid")}, QDir::Files, QDir::Name)) {
            const QString path = root + QLatin1Char('/') + name;
            QFile::copy(collection.filePath(name), path);
            addRow(path, 4000, false); // a scale of eight half-second notes
        }
    }
    return rows;
}

// Plays the rows from the program's start; every tone must be heard within 10 s of the moment its
// row was due (the song before it played out), while every window report is answered.
void playRows(const std::vector<Row>& rows, const QStringList& core)
{
    testsupport::PrivateSoundServer server;
    e2e::X11Session session(e2e::X11Session::Tray::Later);
    if (!server.running() || !session.ok() || !session.startWindowManager() || !session.startTray())
        GTEST_SKIP() << "Xvfb, openbox, trayer or the sound server is not available";
    QStringList files;
    for (const Row& row : rows)
        files << row.song << row.tone;
    ASSERT_TRUE(e2e::writeAudioPlaylist(session, files));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
    const testsupport::SinkListener ears(server);
    ASSERT_TRUE(ears.ok());
    const QProcess* program = session.start(
        {}, QStringList {QStringLiteral("env"), QStringLiteral("PULSE_SERVER=") + server.address()} + core);
    const qint64 pid = program->processId();
    ASSERT_GT(pid, 0);
    const qint64 toneWithin = testsupport::slowed(10000);
    // The first song opens once the program has started: its start is not the song's.
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(30000))));

    qint64 since = ears.now();
    qint64 slowest = 0;
    qint64 slowestReport = 0; // after the first song's open
    int reports = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const int toneHz = kToneHz[i % 2];
        SCOPED_TRACE(QFileInfo(row.song).fileName().toStdString());
        const qint64 due = since + row.songMs;
        const qint64 within = row.warmUp ? testsupport::wallBound(30000) : toneWithin;
        qint64 heard = -1;
        while (heard < 0 && ears.now() < due + within) {
            // The window report answers all along: within the bound every other end-to-end test
            // gives it, beyond the first song's open, which loads GStreamer's plug-ins and the
            // synthesizer's sound font. A song's open holds the program's thread until the song
            // is ready, and on a busy core a MIDI song's takes seconds (its synthesizer loads a
            // sound font of 148 MB each time): there the bound is the one of a loaded machine.
            QElapsedTimer asked;
            asked.start();
            const qint64 reportWithin = core.isEmpty() ? 5000 : testsupport::wallBound(5000);
            const QString report = session.inspect(int(row.warmUp ? testsupport::wallBound(20000) : reportWithin));
            ASSERT_FALSE(report.isEmpty())
                << "no window report within " << asked.elapsed()
                << " ms; heard: " << ears.describeHeard(kHeard, since, since, ears.now()).toStdString();
            if (!row.warmUp)
                slowestReport = std::max(slowestReport, asked.elapsed());
            ++reports;
            heard = ears.waitToHear(toneHz, kHeard, since, ears.now() - since + 200);
        }
        if (heard < 0)
            heard = ears.waitToHear(toneHz, kHeard, since, due + within - since);
        ASSERT_GE(heard, 0) << "the tone after the song was not heard within " << within << " ms of its row; heard: "
                            << ears.describeHeard(kHeard, since, since, ears.now()).toStdString();
        // Our songs are heard before their tones: played, not refused.
        if (row.ours) {
            EXPECT_GE(ears.waitToHear(kSongHz, kHeard, since, heard - since), 0)
                << "the song's notes were not heard: " << ears.describeHeard(kHeard, since, since, heard).toStdString();
        }
        if (!row.warmUp)
            slowest = std::max(slowest, heard - due);
        since = heard;
    }
    // The list is over once the last tone has played: the program waits, and so do its threads.
    const QString lastTone = QFileInfo(rows.back().tone).completeBaseName();
    QString report;
    ASSERT_TRUE(session.waitForReport(
        [&](const QString& r) {
            const auto title = e2e::lineOf(r, QStringLiteral("PlayAudio"), QStringLiteral("DescriptionLabel"));
            const auto status = e2e::lineOf(r, QStringLiteral("PlayAudio"), QStringLiteral("Status"));
            return title && title->text == lastTone && status && status->text != QLatin1String("Playing");
        },
        int(toneWithin), &report))
        << report.toStdString();
    const double before = e2e::cpuSeconds(pid);
    const auto threadsBefore = threadSeconds(pid);
    QElapsedTimer idle;
    idle.start();
    // The span the processor time is measured over.
    QThread::msleep(10000);
    const double spent = e2e::cpuSeconds(pid) - before;
    const auto threadsAfter = threadSeconds(pid);
    EXPECT_FALSE(session.inspect(3000).isEmpty()) << "no window report after the list";
    std::printf("[ %zu rows ] latest tone %lld ms after its row was due, %d window reports answered (the slowest "
                "after the first open in %lld ms); %.2f s of processor in the %lld s after the list (%s)\n",
        rows.size(), static_cast<long long>(slowest), reports, static_cast<long long>(slowestReport), spent,
        static_cast<long long>(idle.elapsed() / 1000),
        busiestThreads(threadsBefore, threadsAfter).toUtf8().constData());
    EXPECT_LT(spent, 0.5) << busiestThreads(threadsBefore, threadsAfter).toStdString();
}

} // namespace

TEST(BrokenMidiE2E, SongsHoldingWhatNoMidiFileMayHoldPlayAndTheListGoesOn)
{
    if (!toolsPresent() || !synthesizerPresent())
        GTEST_SKIP() << "a tool or the MIDI synthesizer is missing";
    const QTemporaryDir folder;
    const std::vector<Row> rows = makeRows(folder.path(), true);
    ASSERT_FALSE(rows.empty());
    playRows(rows, {});
}

// The same songs on a core kept busy by loops that never wait (the collection's files left out:
// eight seconds each, and nothing in them that ours do not hold).
TEST(BrokenMidiE2E, SongsHoldingWhatNoMidiFileMayHoldPlayOnABusyCoreAndTheListGoesOn)
{
    if (!toolsPresent() || !synthesizerPresent())
        GTEST_SKIP() << "a tool or the MIDI synthesizer is missing";
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "taskset is not available";
    const QTemporaryDir folder;
    const std::vector<Row> rows = makeRows(folder.path(), false);
    ASSERT_FALSE(rows.empty());
    playRows(rows, core.wrapper());
}

namespace {

// A song of four seconds of flute notes whose file is 60 MB (writeLargeMidiSong).
bool writeLargeSong(const QString& path)
{
    return testsupport::writeLargeMidiSong(path, 60 * 1024 * 1024, kSongKey)
        && QFileInfo(path).size() > 59 * 1024 * 1024 && QFileInfo(path).size() < 64 * 1024 * 1024;
}

} // namespace

// After a short song that loads the plug-ins and the sound font, the 60 MB song and a tone: from
// the moment the song is due until its notes are heard, and on to the tone, the program answers
// every window report within a second; the song is heard within seconds of its row, and the tone
// after its four seconds.
TEST(BrokenMidiE2E, ALegalSongOf60MegabytesOpensAndPlaysWhileTheWindowAnswersThroughout)
{
    if (!toolsPresent() || !synthesizerPresent())
        GTEST_SKIP() << "a tool or the MIDI synthesizer is missing";
    const QTemporaryDir folder;
    const QString root = folder.path();
    const QString first = root + QStringLiteral("/First.mid");
    const QString large = root + QStringLiteral("/Large.mid");
    const QString tones[] = {root + QStringLiteral("/ToneA.wav"), root + QStringLiteral("/ToneB.wav")};
    ASSERT_TRUE(testsupport::writeMidiNotes(first, {{kSongKey, 1}}));
    ASSERT_TRUE(writeLargeSong(large));
    ASSERT_TRUE(makeTone(tones[0], kToneHz[0]) && makeTone(tones[1], kToneHz[1]));

    testsupport::PrivateSoundServer server;
    e2e::X11Session session(e2e::X11Session::Tray::Later);
    if (!server.running() || !session.ok() || !session.startWindowManager() || !session.startTray())
        GTEST_SKIP() << "Xvfb, openbox, trayer or the sound server is not available";
    ASSERT_TRUE(e2e::writeAudioPlaylist(session, {first, tones[0], large, tones[1]}));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
    const testsupport::SinkListener ears(server);
    ASSERT_TRUE(ears.ok());
    session.start({}, QStringList {QStringLiteral("env"), QStringLiteral("PULSE_SERVER=") + server.address()});
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(30000))));
    // The first song and its tone: the large song is due once the tone has played.
    const qint64 toneA = ears.waitToHear(kToneHz[0], kHeard, ears.now(), testsupport::wallBound(30000));
    ASSERT_GE(toneA, 0) << ears.describeHeard(kHeard, 0, 0, ears.now()).toStdString();
    const qint64 due = toneA + 800;

    const qint64 answerWithin = testsupport::slowed(1000);
    qint64 slowest = 0;
    int reports = 0;
    QString lastReport;
    // What the player shows, for a failure to tell.
    const auto shown = [&lastReport] {
        QStringList parts;
        for (const char* control : {"DescriptionLabel", "Status", "TimeLabel"})
            if (const auto line = e2e::lineOf(lastReport, QStringLiteral("PlayAudio"), QLatin1String(control)))
                parts << line->text;
        if (e2e::invalidFileBoxShown(lastReport))
            parts << QStringLiteral("(the box of an invalid file is open)");
        return parts.join(QLatin1Char(' ')).toStdString();
    };
    // Asks for a report and listens a little, until `hz` is heard after `from`.
    const auto answeringUntilHeard = [&](int hz, qint64 from, qint64 within) -> qint64 {
        for (;;) {
            QElapsedTimer asked;
            asked.start();
            lastReport = session.inspect(int(answerWithin) + 5000);
            const qint64 took = asked.elapsed();
            EXPECT_FALSE(lastReport.isEmpty()) << "no window report at all";
            EXPECT_LE(took, answerWithin)
                << "a window report took " << took << " ms, " << ears.now() - due << " ms after the large song was due";
            slowest = std::max(slowest, took);
            ++reports;
            const qint64 heard = ears.waitToHear(hz, kHeard, from, ears.now() - from + 200);
            if (heard >= 0 || ears.now() > from + within)
                return heard;
        }
    };
    const qint64 song = answeringUntilHeard(kSongHz, due, testsupport::wallBound(10000));
    ASSERT_GE(song, 0) << "the large song was not heard within " << testsupport::wallBound(10000)
                       << " ms of its row; the player shows " << shown()
                       << "; heard: " << ears.describeHeard(kHeard, due, due, ears.now()).toStdString();
    const qint64 toneB = answeringUntilHeard(kToneHz[1], song, 4000 + testsupport::wallBound(5000));
    ASSERT_GE(toneB, 0) << "the tone after the large song was not heard; the player shows " << shown()
                        << "; heard: " << ears.describeHeard(kHeard, due, due, ears.now()).toStdString();
    std::printf("[ 60 MB song ] heard %lld ms after its row was due, the tone %lld ms after the song; %d window "
                "reports answered, the slowest in %lld ms\n",
        static_cast<long long>(song - due), static_cast<long long>(toneB - song), reports,
        static_cast<long long>(slowest));
}
