// A start with a song and what comes while it opens: a termination request at any moment of it,
// a song handed over while the player's message about a bad file waits for its OK, file names
// that are no plain words, and second starts made one right after the other on a busy machine.
// Everything runs on the real program; each song is a file of its own, told apart by its name.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

#include "BusyCore.h"
#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "MediaFixtures.h"
#include "Slowdown.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

const QStringList kTraceOn {QStringLiteral("env"), QStringLiteral("ORVALEN_START_TRACE=1")};

bool toolsPresent()
{
    for (const char* tool : {"xdotool", "lame", "sox"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    }
    return testsupport::MediaFixtures::toolsPresent();
}

// A song of `seconds` named `name` in `folder` (a copy of the fixture's MP3).
QString songNamed(const QString& folder, const QString& name, int seconds = 30)
{
    QString path = folder + QLatin1Char('/') + name;
    if (!QDir().mkpath(folder) || !QFile::copy(testsupport::MediaFixtures::instance().mp3(seconds), path))
        return QString();
    return path;
}

QString shownText(const QString& report, const QString& control)
{
    const auto line = e2e::lineOf(report, QStringLiteral("PlayAudio"), control);
    return line && line->visible ? line->text : QString();
}

// The player shows `title` (the report writes a line break as "\n") and plays.
bool plays(const QString& report, const QString& title)
{
    return shownText(report, QStringLiteral("DescriptionLabel")).contains(title)
        && shownText(report, QStringLiteral("Status")) == QLatin1String("Playing");
}

// The seconds played, from the player's time text ("01:02 / 03:04"); -1 when unreadable.
int playedSeconds(const QString& report)
{
    static const QRegularExpression time(QStringLiteral("^(\\d+):(\\d\\d) / "));
    const auto m = time.match(shownText(report, QStringLiteral("TimeLabel")));
    return m.hasMatch() ? m.captured(1).toInt() * 60 + m.captured(2).toInt() : -1;
}

// Waits until the process catches `signal`. The handler is set as soon as the program's code
// runs, but the loader's work on a busy core that another test's loops share too took more than
// 15 s at times: the bound is the one of a whole start.
bool waitUntilCaught(qint64 pid, int signal)
{
    return e2e::waitUntilCaught(pid, signal, testsupport::wallBound(20000));
}

// Starts the program with `args` behind `wrapper`, its trace on stderr, and sends it SIGTERM
// `moment` ms after the start, or as soon as it catches the signal when that is later; null when
// it never did.
QProcess* startAndEndAt(e2e::X11Session& session, const QStringList& args, const QStringList& wrapper, qint64 moment)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QProcess* program = session.start(args, wrapper, QProcess::SeparateChannels);
    // Taken once: a process that has ended has no id in QProcess's eyes, and a signal to id 0
    // would go to this test's whole process group. Until QProcess collects it, the id stays its.
    const auto pid = pid_t(program->processId());
    if (pid <= 0 || !waitUntilCaught(pid, SIGTERM))
        return nullptr;
    if (sinceStart.elapsed() < moment)
        QThread::msleep(static_cast<unsigned long>(moment - sinceStart.elapsed()));
    ::kill(pid, SIGTERM);
    return program;
}

// A second start with `args`, run to its end: its exit code, -1 when it did not end.
int secondStart(e2e::X11Session& session, const QStringList& args, const QStringList& wrapper = {})
{
    QProcess* second = session.start(args, wrapper);
    if (!second->waitForFinished(int(testsupport::wallBound(20000))) || second->exitStatus() != QProcess::NormalExit)
        return -1;
    return second->exitCode();
}

// The milliseconds of the trace's line that names `step` ("start   123.45 ms  step"); nothing
// when the trace has no such line.
std::optional<double> traceMs(const QString& trace, const QString& step)
{
    static const QRegularExpression line(QStringLiteral("^start\\s+([0-9.]+) ms  (.*)$"));
    for (const QString& l : trace.split(QLatin1Char('\n'))) {
        const auto m = line.match(l);
        if (m.hasMatch() && m.captured(2) == step)
            return m.captured(1).toDouble();
    }
    return std::nullopt;
}

// The file's inode; 0 when it is not there. A compaction puts a new file in the old one's place.
quint64 inodeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// A display with a window manager and a tray, and the settings and data of a user who ran the
// program before, with no playlist started by itself.
class HandOverE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!toolsPresent())
            GTEST_SKIP() << "xdotool, sox, lame or ffmpeg is not available";
        if (!session.ok() || !session.startWindowManager())
            GTEST_SKIP() << "Xvfb, openbox or trayer is not available";
        ASSERT_TRUE(session.prepareNormalStart(false));
        session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    }

    QString songsFolder() const { return session.root() + QStringLiteral("/songs"); }

    e2e::X11Session session;
};

} // namespace

// The program started with a song, and a termination request (a log-out, a shut-down) at twenty
// moments of its first five seconds, on a core shared with busy loops: each run ends by its
// closing steps, which its trace names, and none by a signal (a window used after it was gone
// ended such runs with SIGSEGV).
TEST_F(HandOverE2E, AStartWithASongOnABusyCoreEndsByItsClosingStepsWhenEndedAtAnyMoment)
{
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "taskset is not available";
    const QString song = songNamed(songsFolder(), QStringLiteral("song.mp3"));
    ASSERT_FALSE(song.isEmpty());

    constexpr int kMoments = 20;
    for (int i = 0; i < kMoments; ++i) {
        const qint64 moment = testsupport::slowed(100 + i * (4900 / (kMoments - 1)));
        SCOPED_TRACE(testing::Message() << "SIGTERM " << moment << " ms after the start");
        QProcess* program = startAndEndAt(session, {song}, kTraceOn + core.wrapper(), moment);
        ASSERT_NE(program, nullptr);
        ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(20000))));
        const QString trace = QString::fromUtf8(program->readAllStandardError());
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << trace.toStdString();
        EXPECT_EQ(program->exitCode(), 0) << trace.toStdString();
        EXPECT_TRUE(trace.contains(QStringLiteral("closing road: SIGTERM"))) << trace.toStdString();
        // No copy is left to answer the next start in this one's place.
        EXPECT_FALSE(session.dockedIcon().isValid());
    }
}

// A new account's first start with a song: GStreamer has no plug-in registry yet and builds one
// as the song opens, which takes seconds on a core shared with busy loops. A termination request
// at ten moments of the first ten seconds, during the build and after it, ends each run by its
// closing steps, and within a second of the request beside the closing steps' own time: nothing
// waits for the registry's build, neither the signal's handling nor the process's exit.
TEST_F(HandOverE2E, AStartBuildingThePlugInRegistryOnABusyCoreEndsWithinASecondOfATerminationRequest)
{
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "taskset is not available";
    const QString song = songNamed(songsFolder(), QStringLiteral("song.mp3"));
    ASSERT_FALSE(song.isEmpty());

    constexpr int kMoments = 10;
    for (int i = 0; i < kMoments; ++i) {
        const qint64 moment = testsupport::slowed(500 + i * 1000);
        SCOPED_TRACE(testing::Message() << "SIGTERM " << moment << " ms after the start");
        const QString registry = session.root() + QStringLiteral("/registry-%1.bin").arg(i);
        const QStringList environment {QStringLiteral("env"), QStringLiteral("ORVALEN_START_TRACE=1"),
            QStringLiteral("GST_REGISTRY=") + registry, QStringLiteral("GST_REGISTRY_1_0=") + registry};
        QProcess* program = startAndEndAt(session, {song}, environment + core.wrapper(), moment);
        ASSERT_NE(program, nullptr);
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        const auto pid = pid_t(program->processId());
        const bool ended = program->waitForFinished(int(testsupport::wallBound(20000)));
        const qint64 took = sinceSignal.elapsed();
        if (!ended && pid > 0 && program->state() != QProcess::NotRunning) {
            ::kill(pid, SIGKILL);
            program->waitForFinished(5000);
        }
        const QString trace = QString::fromUtf8(program->readAllStandardError());
        ASSERT_TRUE(ended) << "still running " << took << " ms after the signal\n" << trace.toStdString();
        const std::optional<double> begun = traceMs(trace, QStringLiteral("closing: begun"));
        const std::optional<double> done = traceMs(trace, QStringLiteral("closing: settings written"));
        ASSERT_TRUE(begun && done) << trace.toStdString();
        const qint64 closing = qint64(*done - *begun);
        std::printf("[ registry built, SIGTERM at %lld ms ] ended %lld ms after the signal, closing steps %lld ms%s\n",
            static_cast<long long>(moment), static_cast<long long>(took), static_cast<long long>(closing),
            QFileInfo::exists(registry) ? ", registry written" : "");
        EXPECT_LE(took, testsupport::slowed(1000) + closing) << trace.toStdString();
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << trace.toStdString();
        EXPECT_EQ(program->exitCode(), 0) << trace.toStdString();
        EXPECT_TRUE(trace.contains(QStringLiteral("closing road: SIGTERM"))) << trace.toStdString();
    }
}

// The song plays on a core shared with busy loops, and the end is asked for: the closing steps
// compact the data file (a new file in its place) rather than make a compacted copy and throw it
// away for want of time.
TEST_F(HandOverE2E, AnEndAskedForWhileASongPlaysOnABusyCoreCompactsTheDataFile)
{
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "taskset is not available";
    const QString song = songNamed(songsFolder(), QStringLiteral("Playing On.mp3"));
    ASSERT_FALSE(song.isEmpty());
    // The lists of a large collection, some 3 MB: its check and copy take a while on a busy core.
    ASSERT_TRUE(e2e::addPlaylistRows(session, 4, 30000,
        QStringLiteral("'/home/user/Music/Artist ' || (i / 12) || '/Album/' || i || ' - A title of some length.mp3'")));
    const QString dataFile = session.dataDir() + QStringLiteral("/Haldenvault.HVD");
    std::printf("the data file: %lld bytes\n", static_cast<long long>(QFileInfo(dataFile).size()));
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const quint64 before = inodeOf(dataFile);
        ASSERT_NE(before, 0u);
        QProcess* program = session.start({song}, kTraceOn + core.wrapper(), QProcess::SeparateChannels);
        QString report;
        ASSERT_TRUE(session.waitForReport([](const QString& r) { return plays(r, QStringLiteral("Playing On")); },
            int(testsupport::wallBound(20000)), &report))
            << report.toStdString();
        ::kill(pid_t(program->processId()), SIGTERM);
        ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(20000))));
        const QString trace = QString::fromUtf8(program->readAllStandardError());
        const bool compacted = inodeOf(dataFile) != before;
        const auto at = [&](const char* step) { return traceMs(trace, QLatin1String(step)).value_or(-1); };
        std::printf("[ round %d ] the data file was %s; closing steps begun %.0f ms after the request, data file "
                    "closed %.0f ms after that\n",
            round, compacted ? "compacted" : "left as it was", at("closing: begun") - at("closing road: SIGTERM"),
            at("closing: data file closed") - at("closing: begun"));
        EXPECT_EQ(program->exitCode(), 0) << trace.toStdString();
        EXPECT_TRUE(compacted) << trace.toStdString();
        EXPECT_FALSE(trace.contains(QStringLiteral("compacted copy of the data file was not used")))
            << trace.toStdString();
        EXPECT_FALSE(trace.contains(QStringLiteral("not compacted"))) << trace.toStdString();
        EXPECT_FALSE(QFile::exists(session.dataDir() + QStringLiteral("/MediaTemp.HVD")));
    }
}

// The running copy, started with a damaged song, shows "An invalid audio file was selected". A
// second start hands a good song over meanwhile and ends. On the message's OK the damaged song's
// player closes, and the handed-over song opens after that and plays on.
TEST_F(HandOverE2E, ASongHandedOverUnderTheInvalidFileMessagePlaysAfterItsOK)
{
    const QString song = songNamed(songsFolder(), QStringLiteral("Handed Over.mp3"));
    ASSERT_FALSE(song.isEmpty());

    QProcess* program = session.start({testsupport::MediaFixtures::instance().textAsMp3()});
    QString report;
    ASSERT_TRUE(session.waitForReport(&e2e::invalidFileBoxShown, int(testsupport::wallBound(20000)), &report));
    ASSERT_EQ(secondStart(session, {song}), 0);
    // The message is still there, waiting for the user.
    ASSERT_TRUE(session.waitForReport(&e2e::invalidFileBoxShown, int(testsupport::wallBound(5000)), &report));
    ASSERT_TRUE(e2e::clickMessageBoxButton(session, report, QStringLiteral("MsgButton0")));

    const QString title = QStringLiteral("Handed Over");
    ASSERT_TRUE(session.waitForReport(
        [&](const QString& r) { return plays(r, title); }, int(testsupport::wallBound(20000)), &report))
        << report.toStdString();
    // Four seconds of the song later it is the same song, still playing, and no message came.
    const int from = playedSeconds(report);
    ASSERT_GE(from, 0) << report.toStdString();
    bool playedThrough = true;
    EXPECT_TRUE(session.waitForReport(
        [&](const QString& r) {
            playedThrough = playedThrough && plays(r, title) && !e2e::invalidFileBoxShown(r);
            return !playedThrough || playedSeconds(r) >= from + 4;
        },
        int(testsupport::wallBound(20000)), &report));
    EXPECT_TRUE(playedThrough) << report.toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
}

// File names a user's folders hold, handed over by a second start from their folder: each plays,
// or the user is told in a message naming it; none is dropped without a word. A name whose bytes
// are no UTF-8 (an old archive's Latin-1) cannot be opened by a name that is lost in its reading:
// it is refused aloud.
TEST_F(HandOverE2E, EveryFileNameHandedOverPlaysOrIsRefusedAloud)
{
    QProcess* program = session.start();
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000))));
    const QString folder = songsFolder();

    const struct {
        const char* what;
        QByteArray name; // as the file system holds it
        const char* shown; // in the player's title, or in the message about it
        bool plays;
    } cases[] = {
        // The title may be cut at its end by its label (a matter of the label's width).
        {"quotes and an apostrophe", "a \"quoted\" name's.mp3", "a \"quoted\" name", true},
        {"quoted whole", "\"whole\".mp3", "\"whole\"", true},
        {"a leading dash", "-dash.mp3", "-dash", true},
        {"a line break", "two\nlines.mp3", "two\\nlines", true},
        {"Latin-1", "caf\xe9.mp3", "caf\\\\xE9.mp3", false},
        {"bytes that are no UTF-8", "\xff\xfe bytes \xc3.mp3", R"(\\xFF\\xFE bytes \\xC3.mp3)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made and started by bytes: the shell's printf writes each byte as it is.
        QString octal;
        for (const char byte : c.name)
            octal += QStringLiteral("\\%1").arg(uint(static_cast<unsigned char>(byte)), 3, 8, QLatin1Char('0'));
        ASSERT_EQ(testsupport::runProgram(QStringLiteral("bash"),
                      {QStringLiteral("-c"), QStringLiteral("cp \"$1\" \"$0/$(printf '%1')\"").arg(octal), folder,
                          songNamed(folder, QStringLiteral("fixture.mp3"))}),
            0);
        QFile::remove(folder + QStringLiteral("/fixture.mp3"));
        ASSERT_EQ(secondStart(session, {},
                      {QStringLiteral("bash"), QStringLiteral("-c"),
                          QStringLiteral("cd \"$0\" && exec \"$1\" \"$(printf '%1')\"").arg(octal), folder}),
            0);
        const QString shown = QString::fromUtf8(c.shown);
        QString report;
        if (c.plays) {
            EXPECT_TRUE(session.waitForReport(
                [&](const QString& r) { return plays(r, shown); }, int(testsupport::wallBound(15000)), &report))
                << report.toStdString();
            continue;
        }
        const auto refused = [&](const QString& r) {
            return r.contains(QStringLiteral("cannot be opened: its name is not UTF-8 text")) && r.contains(shown);
        };
        ASSERT_TRUE(session.waitForReport(refused, int(testsupport::wallBound(15000)), &report))
            << report.toStdString();
        ASSERT_TRUE(e2e::clickMessageBoxButton(session, report, QStringLiteral("MsgButton0")));
        EXPECT_TRUE(session.waitForReport([&](const QString& r) { return !r.isEmpty() && !refused(r); },
            int(testsupport::wallBound(10000)), &report));
    }
    EXPECT_EQ(program->state(), QProcess::Running);

    // The same name as a start's own, with no copy running: refused alike, and the program runs.
    ::kill(pid_t(program->processId()), SIGTERM);
    ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(20000))));
    QProcess* first = session.start({},
        {QStringLiteral("bash"), QStringLiteral("-c"),
            QStringLiteral("cd \"$0\" && exec \"$1\" \"$(printf 'caf\\351.mp3')\""), folder});
    QString report;
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            return r.contains(QStringLiteral("cannot be opened: its name is not UTF-8 text"))
                && r.contains(QStringLiteral("caf\\\\xE9.mp3"));
        },
        int(testsupport::wallBound(20000)), &report))
        << report.toStdString();
    ASSERT_TRUE(e2e::clickMessageBoxButton(session, report, QStringLiteral("MsgButton0")));
    EXPECT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000)), &report))
        << report.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

// Two second starts with a song each, 0.3 s apart, on a core shared with busy loops: the later
// start's song is the one that plays in the end, round after round, whichever of the two got
// through its own start sooner. A third start (the sleep timer) made after both is acted on after
// both, so its window says that both songs have been taken.
TEST_F(HandOverE2E, SecondStartsOnABusyCoreActInTheOrderTheyWereStarted)
{
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "taskset is not available";
    const QString folder = songsFolder();
    const QString first = songNamed(folder, QStringLiteral("First.mp3"));
    const QString second = songNamed(folder, QStringLiteral("Second.mp3"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QProcess* program = session.start({}, core.wrapper());
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000))));
        const bool secondLast = round % 2 == 0;
        const QString earlier = secondLast ? first : second;
        const QString later = secondLast ? second : first;
        QProcess* a = session.start({earlier}, core.wrapper());
        QThread::msleep(300);
        QProcess* b = session.start({later}, core.wrapper());
        for (QProcess* p : {a, b}) {
            ASSERT_TRUE(p->waitForFinished(int(testsupport::wallBound(30000))));
            EXPECT_EQ(p->exitCode(), 0);
        }
        ASSERT_EQ(secondStart(session, {QStringLiteral("//sleep")}, core.wrapper()), 0);
        QString report;
        ASSERT_TRUE(session.waitForReport(&e2e::sleepTimerShown, int(testsupport::wallBound(20000)), &report))
            << report.toStdString();
        const QString title = QFileInfo(later).completeBaseName();
        EXPECT_TRUE(session.waitForReport(
            [&](const QString& r) { return plays(r, title); }, int(testsupport::wallBound(5000)), &report))
            << report.toStdString();
        // The next round starts afresh.
        ::kill(pid_t(program->processId()), SIGTERM);
        ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(20000))));
        EXPECT_EQ(program->exitCode(), 0);
    }
}
