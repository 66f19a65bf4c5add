// Memory over a long list of MIDI songs: each song's open takes the cleaned copy of the file, the
// parser's and the synthesizer's state and a pipeline, and all of it must go when the song ends or
// the next one starts. A song that left some of it behind made the program grow by megabytes a
// song (a day of music, gigabytes). The program's resident size is read from /proc at the same
// point of two songs far apart in the list.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "MidiNotes.h"
#include "PrivateSoundServer.h"
#include "X11Session.h"

namespace {

using testsupport::midinotes::variableLength;

constexpr int kTicksPerSecond = 960; // 480 ticks a beat at 120 beats a minute

// A song of `chords` four-note chords, one every `ticks` ticks, on two instruments.
QByteArray chordEvents(int chords, int ticks)
{
    QByteArray events
        = variableLength(0) + QByteArray::fromHex("c000") + variableLength(0) + QByteArray::fromHex("c149");
    for (int i = 0; i < chords; ++i) {
        const char key = char(40 + i % 40);
        for (int n = 0; n < 4; ++n)
            events += variableLength(0) + char(0x90 | (n % 2)) + char(key + 3 * n) + char(90);
        for (int n = 0; n < 4; ++n)
            events += variableLength(n == 0 ? ticks : 0) + char(0x80 | (n % 2)) + char(key + 3 * n) + char(0);
    }
    return events + variableLength(0) + QByteArray::fromHex("ff2f00");
}

// The program's resident size in KiB, from /proc (or another size of its status, as "RssAnon:",
// the anonymous memory alone); -1 when it is gone.
qint64 residentKib(qint64 pid, const QByteArray& field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

QString shownText(const QString& report, const QString& control)
{
    const auto line = e2e::lineOf(report, QStringLiteral("PlayAudio"), control);
    return line ? line->text : QString();
}

// The song titled `title` plays and its clock has moved past its first second: its pipeline and
// synthesizer are at work, as at the same point of every other song.
bool playingPastItsStart(const QString& report, const QString& title)
{
    const QString time = shownText(report, QStringLiteral("TimeLabel"));
    return shownText(report, QStringLiteral("DescriptionLabel")) == title
        && shownText(report, QStringLiteral("Status")) == QLatin1String("Playing") && !time.isEmpty()
        && !time.startsWith(QLatin1String("00:00"));
}

bool readyToPlayMidi()
{
    for (const char* tool : {"xdotool", "openbox", "pulseaudio", "pactl", "gst-inspect-1.0"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    QProcess inspect;
    inspect.start(QStringLiteral("gst-inspect-1.0"), {QStringLiteral("--exists"), QStringLiteral("fluiddec")});
    return inspect.waitForFinished(30000) && inspect.exitStatus() == QProcess::NormalExit && inspect.exitCode() == 0;
}

QString title(int n)
{
    return QStringLiteral("Song %1").arg(n, 2, 10, QLatin1Char('0'));
}

// The song list's run: a fresh program on a display and a sound server of its own.
class SongMemoryE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!readyToPlayMidi())
            GTEST_SKIP() << "a tool or the MIDI synthesizer is missing";
        if (!m_server.running() || !m_session.ok() || !m_session.startWindowManager() || !m_session.startTray())
            GTEST_SKIP() << "Xvfb, openbox, trayer or the sound server is not available";
    }

    // Plays a list of `count` copies of `songs` in turn (the first song, the second, ..., the
    // first again) from the program's start, passing each with Next once it plays when asked to,
    // and gives the program's resident size (KiB) at each, read once the song has played past
    // its first second; empty, with a failure, when a song never came to that.
    std::vector<qint64> residentAtEachSong(const QStringList& songs, int count, bool passWithNext)
    {
        QStringList files;
        for (int n = 1; n <= count; ++n) {
            const QString& song = songs.at((n - 1) % songs.size());
            files << m_session.root() + QLatin1Char('/') + title(n) + QLatin1Char('.') + QFileInfo(song).suffix();
            if (!QFile::copy(song, files.back()))
                return {};
        }
        if (!e2e::writeAudioPlaylist(m_session, files))
            return {};
        m_session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
        const QProcess* program
            = m_session.start({}, {QStringLiteral("env"), QStringLiteral("PULSE_SERVER=") + m_server.address()});
        const qint64 pid = program->processId();
        std::vector<qint64> resident;
        QString report;
        for (int n = 1; n <= count; ++n) {
            const QString name = title(n);
            if (!m_session.waitForReport([&](const QString& r) { return playingPastItsStart(r, name); },
                    int(testsupport::wallBound(30000)), &report)) {
                ADD_FAILURE() << name.toStdString() << " did not play: " << report.toStdString();
                return {};
            }
            resident.push_back(residentKib(pid));
            m_anonymousAtEachSong.push_back(residentKib(pid, "RssAnon:"));
            if (!passWithNext || n == count)
                continue;
            const auto next = e2e::screenPlace(report, QStringLiteral("PlayAudio"), {}, QStringLiteral("nextButton"));
            if (!next
                || e2e::runOnDisplay(m_session, QStringLiteral("xdotool"),
                       {QStringLiteral("mousemove"), QString::number(next->center().x()),
                           QString::number(next->center().y()), QStringLiteral("click"), QStringLiteral("1")})
                    != 0) {
                ADD_FAILURE() << "Next could not be clicked at " << name.toStdString();
                return {};
            }
        }
        QStringList each;
        for (const qint64 kib : resident)
            each << QString::number(double(kib) / 1024.0, 'f', 1);
        std::printf("resident MiB at each song: %s\n", each.join(QLatin1Char(' ')).toUtf8().constData());
        return resident;
    }

    // The anonymous memory (KiB) at each song of the last run, read with the resident size.
    std::vector<qint64> m_anonymousAtEachSong;
    testsupport::PrivateSoundServer m_server;
    e2e::X11Session m_session {e2e::X11Session::Tray::Later};
};

} // namespace

// Thirty songs of 2,000 notes in four seconds, one after the other as the list goes on by itself:
// after the thirtieth the program holds no more than after the tenth. Each is measured as the song
// after it plays, its end behind.
TEST_F(SongMemoryE2E, AContinuousListOfShortMidiSongsWithManyNotesStaysFlat)
{
    const QString song = m_session.root() + QStringLiteral("/chords.mid");
    ASSERT_TRUE(testsupport::midinotes::writeMidiTrack(song, 480, chordEvents(500, 4 * kTicksPerSecond / 500)));
    const std::vector<qint64> resident = residentAtEachSong({song}, 31, false);
    ASSERT_EQ(resident.size(), 31U);
    std::printf("resident after song 10: %.1f MiB, after song 30: %.1f MiB\n", double(resident[10]) / 1024.0,
        double(resident[30]) / 1024.0);
    EXPECT_LE(resident[30] - resident[10], 2048) << "the program grew by " << (resident[30] - resident[10]) << " KiB";
}

// Fifty songs of a 2 MB MIDI file, each passed with Next once it plays: the program holds no more
// than 10 MB beyond what it held at the first.
TEST_F(SongMemoryE2E, FiftyLargeMidiSongsPassedWithNextStayWithinTenMegabytesOfTheFirst)
{
    // About 2 MB of notes: twenty minutes of chords, 50 a second.
    const QString song = m_session.root() + QStringLiteral("/large.mid");
    const QByteArray events = chordEvents(65000, kTicksPerSecond / 50);
    ASSERT_GE(events.size(), 1900 * 1000);
    ASSERT_TRUE(testsupport::midinotes::writeMidiTrack(song, 480, events));
    const std::vector<qint64> resident = residentAtEachSong({song}, 50, true);
    ASSERT_EQ(resident.size(), 50U);
    std::printf("resident at song 1: %.1f MiB, at song 50: %.1f MiB\n", double(resident.front()) / 1024.0,
        double(resident.back()) / 1024.0);
    EXPECT_LE(resident.back() - resident.front(), 10 * 1024)
        << "the program grew by " << (resident.back() - resident.front()) << " KiB";
}

// Two hundred songs of every kind the player plays (MP3, WAV, MIDI, WMA, in turn), each passed
// with Next once it plays: what one kind's first song loads (its decoders' libraries, the
// synthesizer) is loaded by song 50, and from there the program's own memory (its heap and
// other anonymous memory) is no larger at song 200. The resident size alone would not show a
// growth: the system takes back pages of the libraries that are seldom used, as much or more.
TEST_F(SongMemoryE2E, TwoHundredMixedSongsPassedWithNextStayFlatFromSongFifty)
{
    auto& media = testsupport::MediaFixtures::instance();
    if (!testsupport::MediaFixtures::toolsPresent())
        GTEST_SKIP() << "sox, lame or ffmpeg is not installed";
    // Twenty seconds each, so that none ends by itself before Next passes it.
    const QString midi = m_session.root() + QStringLiteral("/chords.mid");
    ASSERT_TRUE(testsupport::midinotes::writeMidiTrack(midi, 480, chordEvents(100, 20 * kTicksPerSecond / 100)));
    const QStringList songs {media.mp3(20), media.wav(20), midi, media.wma(20)};
    for (const QString& song : songs)
        ASSERT_FALSE(song.isEmpty());
    const std::vector<qint64> resident = residentAtEachSong(songs, 200, true);
    ASSERT_EQ(resident.size(), 200U);
    ASSERT_EQ(m_anonymousAtEachSong.size(), 200U);
    const qint64 at50 = m_anonymousAtEachSong[49];
    const qint64 at200 = m_anonymousAtEachSong[199];
    std::printf("resident at song 50: %.1f MiB, at song 200: %.1f MiB; anonymous at song 50: %.1f MiB, at song 200: "
                "%.1f MiB\n",
        double(resident[49]) / 1024.0, double(resident[199]) / 1024.0, double(at50) / 1024.0, double(at200) / 1024.0);
    // The peaks of two stretches of forty songs: a growth raises every later peak, while the
    // allocator giving pages back for a while (a dip of 5 MiB around song 50 was seen) lowers
    // single figures only.
    const auto peak = [this](size_t from, size_t to) {
        return *std::max_element(
            m_anonymousAtEachSong.begin() + qsizetype(from), m_anonymousAtEachSong.begin() + qsizetype(to));
    };
    const qint64 early = peak(40, 80);
    const qint64 late = peak(160, 200);
    std::printf("anonymous peak of songs 41-80: %.1f MiB, of songs 161-200: %.1f MiB\n", double(early) / 1024.0,
        double(late) / 1024.0);
    EXPECT_LE(late - early, 4 * 1024) << "the program's own memory grew by " << (late - early) << " KiB";
}
