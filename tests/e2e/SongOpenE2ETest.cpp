// A song's open while the program goes on: the open of a MIDI file of 60 MB (its check reads every
// event, its parser all of them again before the song prerolls) takes seconds on a busy core.
// The program's end asked for meanwhile comes within 2 s with the data file whole, and what comes
// meanwhile (hotkeys, a click on the tray icon, a song handed over by a second start, the alarm's
// minute) runs after or beside the open, never inside it: no crash, and a song handed over plays.

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "BusyCore.h"
#include "CdPlayerSteps.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "MidiNotes.h"
#include "Slowdown.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

bool toolsPresent()
{
    for (const char* tool : {"xdotool", "sqlite3", "taskset", "gst-inspect-1.0"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    QProcess inspect;
    inspect.start(QStringLiteral("gst-inspect-1.0"), {QStringLiteral("--exists"), QStringLiteral("fluiddec")});
    return inspect.waitForFinished(30000) && inspect.exitStatus() == QProcess::NormalExit && inspect.exitCode() == 0
        && testsupport::MediaFixtures::toolsPresent();
}

QString shownText(const QString& report, const QString& control)
{
    const auto line = e2e::lineOf(report, QStringLiteral("PlayAudio"), control);
    return line ? line->text : QString();
}

bool plays(const QString& report, const QString& title)
{
    return shownText(report, QStringLiteral("DescriptionLabel")).contains(title)
        && shownText(report, QStringLiteral("Status")) == QLatin1String("Playing");
}

QString integrityOf(const QString& dataFile)
{
    QProcess check;
    check.start(QStringLiteral("sqlite3"), {dataFile, QStringLiteral("PRAGMA integrity_check;")});
    if (!check.waitForFinished(30000))
        return QStringLiteral("(no answer)");
    return QString::fromUtf8(check.readAllStandardOutput().trimmed());
}

class SongOpenE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!toolsPresent())
            GTEST_SKIP() << "xdotool, sqlite3, taskset, the MIDI synthesizer or the media tools are missing";
        if (!session.ok() || !session.startWindowManager() || !session.startTray())
            GTEST_SKIP() << "Xvfb, openbox or trayer is not available";
        ASSERT_TRUE(session.prepareNormalStart(false));
        session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        ASSERT_TRUE(QDir().mkpath(songs()));
        ASSERT_TRUE(testsupport::writeLargeMidiSong(large(), 60 * 1024 * 1024, 81));
    }

    QString songs() const { return session.root() + QStringLiteral("/songs"); }
    QString large() const { return songs() + QStringLiteral("/Large Song.mid"); }
    QString dataFile() const { return session.dataDir() + QStringLiteral("/Haldenvault.HVD"); }

    // A second start with `args`, run to its end: its exit code, -1 when it did not end.
    int secondStart(const QStringList& args, const QStringList& wrapper = {})
    {
        QProcess* second = session.start(args, wrapper);
        if (!second->waitForFinished(int(testsupport::wallBound(30000)))
            || second->exitStatus() != QProcess::NormalExit)
            return -1;
        return second->exitCode();
    }

    e2e::X11Session session;
};

} // namespace

// Ten runs on a core kept busy by loops that never wait, each ended by SIGTERM 1 to 4 s into the
// open of the 60 MB song: in turn the song of the program's start (opened ahead while the program
// starts) and a song handed over by a second start to the running program (the player's own
// open). Each run ends within 2 s of the signal, and the data file is whole. The program's thread
// used to wait for the open's thread, whose check never looked for the end: up to 70 s.
TEST_F(SongOpenE2E, AnEndDuringTheOpenOfA60MegabyteMidiSongOnABusyCoreComesWithinTwoSeconds)
{
    e2e::BusyCore core;
    if (!core.ok())
        GTEST_SKIP() << "taskset is not available";
    constexpr int kRounds = 10;
    int stillLoading = 0;
    qint64 slowest = 0;
    for (int round = 0; round < kRounds; ++round) {
        const qint64 after = 1000 + round * 3000 / (kRounds - 1);
        const bool handedOver = round % 2 == 1;
        SCOPED_TRACE(testing::Message() << "round " << round << ": SIGTERM " << after << " ms into the open of "
                                        << (handedOver ? "a song handed over" : "the start's song"));
        QProcess* program = session.start(
            handedOver ? QStringList() : QStringList {large()}, core.wrapper(), QProcess::SeparateChannels);
        const auto pid = pid_t(program->processId());
        ASSERT_GT(pid, 0);
        if (handedOver) {
            ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(60000))));
            // The running copy has taken the song once the second start has ended.
            ASSERT_EQ(secondStart({large()}, core.wrapper()), 0);
        } else {
            // The song opens ahead from the program's first moments, while it starts.
            ASSERT_TRUE(e2e::waitUntilCaught(pid, SIGTERM, testsupport::wallBound(20000)));
        }
        QThread::msleep(static_cast<unsigned long>(after));
        stillLoading += plays(session.inspect(), QStringLiteral("Large Song")) ? 0 : 1;
        const auto end = e2e::endBySignal(*program, SIGTERM, testsupport::wallBound(90000));
        ASSERT_TRUE(end.ended) << "still running " << end.tookMs << " ms after the signal\n"
                               << end.errors.toStdString();
        slowest = std::max(slowest, end.tookMs);
        std::printf("[ round %d ] ended %lld ms after the signal, exit code %d\n", round,
            static_cast<long long>(end.tookMs), program->exitCode());
        EXPECT_LE(end.tookMs, 2000) << end.errors.toStdString();
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << end.errors.toStdString();
        EXPECT_EQ(integrityOf(dataFile()), QStringLiteral("ok"));
    }
    std::printf("[ %d rounds ] the slowest end %lld ms after its signal; %d signals came before the song played\n",
        kRounds, static_cast<long long>(slowest), stillLoading);
}

// Rounds of the 60 MB song handed over by a second start, and while it opens: the Next hotkey and
// others, a click on the tray icon (its menu closed again), or another song handed over, which
// must play once the program is done with the first. The alarm, set for a minute that comes
// during one of the opens, rings over it. The program never ends, answers every report, and no
// song handed over is lost.
TEST_F(SongOpenE2E, WhatComesDuringALargeMidiOpenRunsBesideItAndNoSongIsLost)
{
    const QString tone = songs() + QStringLiteral("/Handed Tone.wav");
    ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(30), tone));
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime due(now.date(), QTime(now.time().hour(), now.time().minute()));
    due = due.addSecs(now.time().second() > 30 ? 120 : 60);
    session.setSetting(QStringLiteral("AlarmStatus"), QStringLiteral("On"));
    session.setSetting(QStringLiteral("AlarmTime"), due.time().toString(QStringLiteral("HH:mm:ss")));
    session.setSetting(QStringLiteral("AlarmDays"), QStringLiteral("1111111"));
    session.setSetting(QStringLiteral("AlarmPlayOption"), QStringLiteral("0"));

    QProcess* program = session.start({}, {}, QProcess::SeparateChannels);
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(30000))));
    const QRect icon = session.settledDockedIcon();
    ASSERT_TRUE(icon.isValid());
    const auto xdotool
        = [this](const QStringList& args) { return e2e::runTool(session, QStringLiteral("xdotool"), args); };

    const auto ringing = [](const QString& r) {
        const auto reset = e2e::lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("resetButton"));
        const auto snooze = e2e::lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("snoozeButton"));
        return reset && snooze && reset->visible && snooze->enabled;
    };
    // Clicks the ring's Reset.
    const auto answerRing = [&xdotool](const QString& r) {
        const auto window = e2e::lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("AlarmClock"));
        const auto reset = e2e::lineOf(r, QStringLiteral("AlarmClock"), QStringLiteral("resetButton"));
        const QPoint centre = window->twips.topLeft() + reset->twips.center();
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x() / 15), QString::number(centre.y() / 15),
            QStringLiteral("click"), QStringLiteral("1")});
    };
    enum class Event { Hotkeys, TrayClick, HandOver };
    constexpr int kRounds = 30;
    bool rang = false;
    int lost = 0;
    // The rounds go on until the alarm's minute has come and gone.
    const QDateTime ringOver = due.addSecs(30);
    int round = 0;
    for (; round < kRounds || (!rang && QDateTime::currentDateTime() < ringOver); ++round) {
        const auto event = Event(round % 3);
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_EQ(program->state(), QProcess::Running) << program->readAllStandardError().toStdString();
        QString report;
        // The player takes the song (its open may be over before a report shows it loading); a
        // ring that came meanwhile is answered first, as a user would. The ring closes the
        // players, and so does its Reset: the song is handed over once more then, as below.
        bool rangOverLarge = false;
        const auto largeTaken = [&] {
            EXPECT_EQ(secondStart({large()}), 0);
            return session.waitForReport(
                [&](const QString& r) {
                    if (ringing(r)) {
                        rang = rangOverLarge = true;
                        answerRing(r);
                    }
                    return shownText(r, QStringLiteral("DescriptionLabel")).contains(QStringLiteral("Large Song"));
                },
                int(testsupport::wallBound(60000)), &report);
        };
        bool taken = largeTaken();
        if (!taken && rangOverLarge)
            taken = largeTaken();
        ASSERT_TRUE(taken) << report.toStdString();
        switch (event) {
        case Event::Hotkeys:
            EXPECT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"),
                          QStringLiteral("ctrl+alt+n"), QStringLiteral("ctrl+alt+p"), QStringLiteral("ctrl+alt+n"),
                          QStringLiteral("ctrl+alt+w")}),
                0);
            break;
        case Event::TrayClick:
            EXPECT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
                          QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("3")}),
                0);
            {
                // Escape once the menu shows, and the round goes on once it is gone: on a loaded
                // machine a menu that came after its Escape stayed open under the next rounds.
                session.waitForReport(&e2e::trayMenuShown, int(testsupport::slowed(10000)));
                for (int attempt = 0; attempt < 3; ++attempt) {
                    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
                    if (session.waitForReport([&](const QString& r) { return !r.isEmpty() && !e2e::trayMenuShown(r); },
                            int(testsupport::slowed(5000))))
                        break;
                }
            }
            break;
        case Event::HandOver: {
            // The song handed over plays once the program is done with what came before it.
            // The ring closes the players, as it must, and so does its Reset: a song handed over
            // just before is closed with them, which is no loss of the hand-over's, and it is
            // handed over once more.
            bool rangNow = false;
            const auto handOver = [&] {
                EXPECT_EQ(secondStart({tone}), 0);
                return session.waitForReport(
                    [&](const QString& r) {
                        if (ringing(r)) {
                            rang = rangNow = true;
                            answerRing(r);
                        }
                        return plays(r, QStringLiteral("Handed Tone"));
                    },
                    int(testsupport::wallBound(60000)), &report);
            };
            bool played = handOver();
            if (!played && rangNow)
                played = handOver();
            lost += played ? 0 : 1;
            EXPECT_TRUE(played) << "the song handed over was lost; the player shows "
                                << shownText(report, QStringLiteral("DescriptionLabel")).toStdString() << " "
                                << shownText(report, QStringLiteral("Status")).toStdString() << "\n"
                                << report.toStdString();
            break;
        }
        }
        EXPECT_FALSE(session.inspect(int(testsupport::wallBound(10000))).isEmpty()) << "no window report";
    }
    EXPECT_EQ(program->state(), QProcess::Running) << program->readAllStandardError().toStdString();
    EXPECT_TRUE(rang) << "the alarm did not ring at its minute";
    std::printf("[ %d rounds ] %d songs handed over were lost; the alarm %s during the rounds\n", round, lost,
        rang ? "rang and was answered" : "did not ring");
}
