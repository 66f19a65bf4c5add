// The CD player in the real program: started from the tray on a CUE/BIN image listed as the only
// CD drive, playing into the test's PulseAudio null sink, driven by clicks on its buttons, and
// remembering the disc in the data file.

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <utility>

#include "CdImageFixture.h"
#include "CdPlayerSteps.h"
#include "DrawnText.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "Slowdown.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

const QString kPlayer = QStringLiteral("PlayCD");
const QString kTitleEditor = QStringLiteral("CDTitle");

class CdPlayerE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"trayer", "xdotool", "pactl", "openbox", "sqlite3"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        }
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "no PulseAudio server of the test command";
        m_cue = m_images.makeAudio(QStringLiteral("tones"));
        if (m_cue.isEmpty())
            GTEST_SKIP() << "the CD image could not be made (is sox installed?)";
        m_drives = std::make_unique<testsupport::ScopedCdDevices>(QStringList {m_cue});
        m_session = std::make_unique<e2e::X11Session>();
        if (!m_session->ok())
            GTEST_SKIP() << "Xvfb is not available";
        m_session->setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
        m_session->setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
        m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        m_session->setSetting(QStringLiteral("CddbAccess"), QStringLiteral("0"));
        ASSERT_TRUE(m_session->createDatabase(0));
        m_wm.reset(e2e::startWindowManager(*m_session));
        m_program = m_session->start();
        ASSERT_TRUE(m_session->waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(15000)));
    }

    void TearDown() override
    {
        m_session.reset();
        if (m_wm) {
            m_wm->kill();
            m_wm->waitForFinished(3000);
        }
    }

    QString report() const { return m_session->inspect(); }
    QString text(const QString& control) const { return e2e::controlText(report(), kPlayer, control); }

    // A wait of `timeoutMs` on an idle machine, grown by the run's slowdown.
    bool waitFor(const QString& control, const QString& value, int timeoutMs, QString* last = nullptr) const
    {
        return m_session->waitForReport(
            [&](const QString& r) { return e2e::controlText(r, kPlayer, control) == value; },
            int(testsupport::slowed(timeoutMs)), last);
    }

    QString sql(const QString& statement) const
    {
        QByteArray out;
        testsupport::runProgram(
            QStringLiteral("sqlite3"), {m_session->dataDir() + QStringLiteral("/Haldenvault.HVD"), statement}, &out);
        return QString::fromUtf8(out).trimmed();
    }

    bool clickControl(const QString& control) const
    {
        const QRect r = e2e::controlOnScreen(
            e2e::reportWithPlaceSettled(*m_session, kPlayer, m_program->processId()), kPlayer, control);
        return r.isValid() && e2e::click(*m_session, r.center());
    }

    // The player playing the disc, its title editor opened by its button, and a click in the
    // disc's name; the report of the open editor in `report`.
    void openTitleEditorAtTheDiscsName(QString* report)
    {
        ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
        ASSERT_TRUE(waitFor(QStringLiteral("StatusLabel"), QStringLiteral("Playing"), 10000, report));
        ASSERT_TRUE(clickControl(QStringLiteral("titleButton")));
        ASSERT_TRUE(m_session->waitForReport([&](const QString& r) { return e2e::windowShown(r, kTitleEditor); },
            int(testsupport::wallBound(5000)), report))
            << report->toStdString();
        *report = e2e::reportWithPlaceSettled(*m_session, kTitleEditor, m_program->processId());
        const QRect name = e2e::controlOnScreen(*report, kTitleEditor, QStringLiteral("CDName"));
        ASSERT_TRUE(name.isValid());
        ASSERT_TRUE(e2e::click(*m_session, name.center()));
        QThread::msleep(testsupport::wallBound(300));
    }

    testsupport::CdImageFixture m_images;
    QString m_cue;
    std::unique_ptr<testsupport::ScopedCdDevices> m_drives;
    std::unique_ptr<e2e::X11Session> m_session;
    std::unique_ptr<QProcess> m_wm;
    QProcess* m_program = nullptr;
};

} // namespace

TEST_F(CdPlayerE2E, TheCdMainRoadFromTheTrayThroughNextAndStop)
{
    const qint64 pid = m_program->processId();
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    QElapsedTimer clock;
    clock.start();
    // Sound within two seconds of the pick.
    while (!e2e::runningSinkInput(pid) && clock.elapsed() < testsupport::wallBound(2000))
        QThread::msleep(20);
    const qint64 toSound = clock.elapsed();
    EXPECT_TRUE(e2e::runningSinkInput(pid));
    EXPECT_LE(toSound, testsupport::wallBound(2000));
    std::printf("[ measured ] Start CD Player to a running sink input: %lld ms\n", static_cast<long long>(toSound));

    QString last;
    ASSERT_TRUE(waitFor(QStringLiteral("TitleLabel"), QStringLiteral("Track 01"), 10000, &last)) << last.toStdString();
    EXPECT_EQ(e2e::controlText(last, kPlayer, kPlayer), QStringLiteral(" CD Player"));
    EXPECT_TRUE(e2e::windowShown(last, kPlayer));
    EXPECT_EQ(e2e::controlText(last, kPlayer, QStringLiteral("StatusLabel")), QStringLiteral("Playing"));
    EXPECT_EQ(e2e::controlText(last, kPlayer, QStringLiteral("Status1")), QStringLiteral("3 tracks"));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(SongTitle, ',') FROM CD_Songs")),
        QStringLiteral("Track01,Track02,Track03"));

    ASSERT_TRUE(clickControl(QStringLiteral("nextButton")));
    ASSERT_TRUE(waitFor(QStringLiteral("TitleLabel"), QStringLiteral("Track 02"), 5000, &last));
    const QString elapsed = e2e::controlText(last, kPlayer, QStringLiteral("cTimeLabel"));
    EXPECT_TRUE(
        elapsed == QLatin1String("00.00") || elapsed == QLatin1String("00:00") || elapsed == QLatin1String("00:01"))
        << elapsed.toStdString();

    ASSERT_TRUE(clickControl(QStringLiteral("stopButton")));
    clock.restart();
    while (e2e::runningSinkInput(pid) && clock.elapsed() < testsupport::wallBound(500))
        QThread::msleep(20);
    EXPECT_FALSE(e2e::runningSinkInput(pid));
    std::printf("[ measured ] Stop to no running sink input: %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_TRUE(waitFor(QStringLiteral("StatusLabel"), QStringLiteral("Stopped"), 3000));

    // A fresh data file gets one row for the disc; opening the player again adds none.
    const QString row = QStringLiteral("SELECT MediaDownloaded,MediaTitle,MediaArtist,MediaStyle,MediaYear,MediaTracks,"
                                       "MediaSequence FROM CD_Titles");
    EXPECT_EQ(sql(row), QStringLiteral("0||||0|3|0"));
    ASSERT_TRUE(clickControl(QStringLiteral("MediaDisplay")));
    ASSERT_EQ(
        e2e::runTool(*m_session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(m_session->waitForReport(
        [](const QString& r) { return !e2e::windowShown(r, kPlayer); }, int(testsupport::slowed(5000))));
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    ASSERT_TRUE(waitFor(QStringLiteral("TitleLabel"), QStringLiteral("Track 01"), 10000));
    EXPECT_EQ(sql(row), QStringLiteral("0||||0|3|0"));
}

TEST_F(CdPlayerE2E, OrderZeroPlaysAcrossTrackEndsInRealTimeAndStopsAtTheLastTrack)
{
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    QString last;
    ASSERT_TRUE(waitFor(QStringLiteral("StatusLabel"), QStringLiteral("Playing"), 10000, &last));
    // The disc's time counts from its first sound: on a loaded machine the stream may start a
    // good part of a second after the label says "Playing". The sound is seen only by asking the
    // sound server, which a loaded machine answers late: it began at most `seenLateMs` before it
    // was seen, between the last two questions.
    QElapsedTimer clock;
    clock.start();
    qint64 askedBefore = 0;
    qint64 asked = 0;
    while (clock.elapsed() < testsupport::wallBound(2000)) {
        askedBefore = std::exchange(asked, clock.elapsed());
        if (e2e::runningSinkInput(m_program->processId()))
            break;
        QThread::msleep(20);
    }
    const qint64 seenLateMs = clock.elapsed() - askedBefore;
    clock.start();
    // The elapsed time follows the wall clock within a second, track after track.
    QStringList tracks;
    int checked = 0;
    const qint64 starts[] = {0, 4000, 7507}; // where tracks 1..3 begin on the disc, ms
    while (clock.elapsed() < testsupport::wallBound(16000)) {
        const QString r = report();
        const qint64 now = clock.elapsed();
        const QString title = e2e::controlText(r, kPlayer, QStringLiteral("TitleLabel"));
        const QString status = e2e::controlText(r, kPlayer, QStringLiteral("StatusLabel"));
        if (status == QLatin1String("Stopped"))
            break;
        if (tracks.isEmpty() || tracks.last() != title)
            tracks << title;
        const QString time = e2e::controlText(r, kPlayer, QStringLiteral("cTimeLabel"));
        const int track = title.right(2).toInt();
        if (track >= 1 && track <= 3 && time.size() == 5 && time[2] == u':') {
            const qint64 shown = time.left(2).toInt() * 60 + time.right(2).toInt();
            const double expected = (now - starts[track - 1]) / 1000.0;
            // The label lags the disc by up to one poller tick.
            if (expected > 0.5 && expected < 3.5) {
                EXPECT_NEAR(double(shown), expected, 1.0 + 1.0 + seenLateMs / 1000.0)
                    << title.toStdString() << " at " << now << " ms, sound seen up to " << seenLateMs << " ms late";
                ++checked;
            }
        }
        QThread::msleep(100);
    }
    const double seconds = clock.elapsed() / 1000.0;
    EXPECT_GT(checked, 3);
    EXPECT_EQ(
        tracks, (QStringList {QStringLiteral("Track 01"), QStringLiteral("Track 02"), QStringLiteral("Track 03")}));
    EXPECT_GE(seconds + seenLateMs / 1000.0, 8.5) << "sound seen up to " << seenLateMs << " ms late";
    EXPECT_LE(seconds, 9.5 + 1.0 + 1.5 * testsupport::wallBound(1000) / 1000.0);
    std::printf("[ measured ] disc of 9.5 s played to its end in %.2f s (its sound seen up to %lld ms late)\n", seconds,
        static_cast<long long>(seenLateMs));
    EXPECT_EQ(text(QStringLiteral("TitleLabel")), QStringLiteral("Track 03"));
    EXPECT_EQ(text(QStringLiteral("StatusLabel")), QStringLiteral("Stopped"));
}

// A track of the disc named on the command line, as the player lists it (a second start hands it
// over to the running copy), opens the player on that track.
TEST_F(CdPlayerE2E, ATrackPathOnTheCommandLineOpensThePlayerOnThatTrack)
{
    QProcess* second = m_session->start({m_cue + QStringLiteral("/Track02.cda")});
    ASSERT_TRUE(second->waitForFinished(int(testsupport::wallBound(10000))));
    QString last;
    ASSERT_TRUE(waitFor(QStringLiteral("TitleLabel"), QStringLiteral("Track 02"), 10000, &last)) << last.toStdString();
    EXPECT_TRUE(e2e::windowShown(last, kPlayer));
}

// A song opened by a second start while the disc plays: the audio player takes over and the CD
// player goes, so one stream sounds and one player shows.
TEST_F(CdPlayerE2E, OpeningASongWhileTheDiscPlaysClosesTheCdPlayer)
{
    const qint64 pid = m_program->processId();
    const QString song = testsupport::MediaFixtures::instance().wav(20);
    ASSERT_FALSE(song.isEmpty());
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    ASSERT_TRUE(waitFor(QStringLiteral("StatusLabel"), QStringLiteral("Playing"), 10000));
    QElapsedTimer clock;
    clock.start();
    while (!e2e::runningSinkInput(pid) && clock.elapsed() < testsupport::wallBound(2000))
        QThread::msleep(20);
    ASSERT_TRUE(e2e::runningSinkInput(pid));

    QProcess* second = m_session->start({song});
    EXPECT_TRUE(second->waitForFinished(int(testsupport::wallBound(10000))));
    QString last;
    ASSERT_TRUE(
        m_session->waitForReport([](const QString& r) { return e2e::windowShown(r, QStringLiteral("PlayAudio")); },
            int(testsupport::wallBound(10000)), &last))
        << last.toStdString();
    // Give a stream left behind the time to show as one.
    QThread::msleep(testsupport::wallBound(1000));
    last = report();
    EXPECT_FALSE(e2e::windowShown(last, kPlayer)) << last.toStdString();
    EXPECT_EQ(e2e::runningSinkInputs(pid), 1) << "the song alone sounds";
}

// The play-order box steps with the arrow keys, stores the order with the disc, warns when
// order 3 finds no marked track, and plays the next marked one once there are marks; the song
// notice tells the track, its length and the time played.
TEST_F(CdPlayerE2E, TheSongNoticeAndThePlayOrderBoxFollowTheDisc)
{
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    QString last;
    ASSERT_TRUE(waitFor(QStringLiteral("StatusLabel"), QStringLiteral("Playing"), 10000, &last));

    // Down three times from order 0: order 3 with no marked track warns and stores the order.
    // The window is made the active one first: a click that activates it ends with the focus on
    // its transport buttons.
    ASSERT_EQ(e2e::runTool(*m_session, QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^ CD Player$"),
                      QStringLiteral("windowactivate"), QStringLiteral("--sync")}),
        0);
    QThread::msleep(testsupport::wallBound(500));
    ASSERT_TRUE(clickControl(QStringLiteral("pOption")));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(
            e2e::runTool(*m_session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down")}), 0);
        QThread::msleep(300);
    }
    const QString warning = QStringLiteral("Warning:  No tracks have been selected");
    ASSERT_TRUE(m_session->waitForReport(
        [&](const QString& r) { return r.contains(warning); }, int(testsupport::wallBound(5000)), &last))
        << last.toStdString();
    EXPECT_EQ(e2e::controlText(last, kPlayer, QStringLiteral("pOptionText")),
        QStringLiteral("Selected songs, continuous play"));
    EXPECT_EQ(sql(QStringLiteral("SELECT MediaSequence FROM CD_Titles")), QStringLiteral("3"));
    EXPECT_EQ(text(QStringLiteral("TitleLabel")), QStringLiteral("Track 01")) << "nothing new plays";
    ASSERT_EQ(
        e2e::runTool(*m_session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    ASSERT_TRUE(m_session->waitForReport(
        [&](const QString& r) { return !r.isEmpty() && !r.contains(warning); }, int(testsupport::wallBound(5000))));

    // All tracks marked, then up and down again: order 3 jumps to the next marked track at once.
    ASSERT_TRUE(clickControl(QStringLiteral("selectButton")));
    ASSERT_TRUE(m_session->waitForReport(
        [](const QString& r) {
            const auto deselect = e2e::lineOf(r, kPlayer, QStringLiteral("deselectButton"));
            return deselect && deselect->enabled;
        },
        int(testsupport::wallBound(5000))));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(SongSelected, ',') FROM CD_Songs")), QStringLiteral("1,1,1"));
    // The keys go where the keyboard is: back in the player once the window manager has given it
    // the activation again after the message, which on a loaded machine comes late. The click
    // waits for it too: a click that activates the window ends with the focus on its transport
    // buttons, not on the box.
    ASSERT_TRUE(e2e::waitForActiveWindow(*m_session, QStringLiteral("CD Player"), testsupport::wallBound(5000)))
        << e2e::activeWindowTitle(*m_session).toStdString();
    ASSERT_TRUE(clickControl(QStringLiteral("pOption")));
    for (const char* key : {"Up", "Down"}) {
        ASSERT_EQ(e2e::runTool(*m_session, QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)}), 0);
        QThread::msleep(300);
    }
    EXPECT_TRUE(waitFor(QStringLiteral("TitleLabel"), QStringLiteral("Track 02"), 5000, &last)) << last.toStdString();
    EXPECT_FALSE(last.contains(warning));
    EXPECT_EQ(sql(QStringLiteral("SELECT MediaSequence FROM CD_Titles")), QStringLiteral("3"));

    // The show-song hotkey with the player minimised (and the pointer away from the tray icon,
    // whose hover has a notice of its own): the track's heading (no titles known) and the times
    // without their first zero ("00:03" reads 0:03; a track just started shows its "00.00").
    ASSERT_TRUE(e2e::runTool(*m_session, QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")})
        == 0);
    ASSERT_EQ(e2e::runTool(*m_session, QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^ CD Player$"),
                      QStringLiteral("windowminimize"), QStringLiteral("--sync")}),
        0);
    ASSERT_EQ(
        e2e::runTool(*m_session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+w")}), 0);
    EXPECT_TRUE(
        m_session->waitForReport([](const QString& r) { return e2e::windowShown(r, QStringLiteral("SongPopup")); },
            int(testsupport::wallBound(5000)), &last))
        << last.toStdString();
    const QString notice = e2e::controlText(last, QStringLiteral("SongPopup"), QStringLiteral("SongTitle"));
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Track 0"))) << notice.toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("\\(Length - 0:0\\d\\)   Playing - 0[:.]0\\d$")).match(notice).hasMatch())
        << notice.toStdString();
}

// The play-order row's frame as the X server shows it: four one-pixel white lines from under the
// volume row to above the track list, each standing apart from what lies beside it, clear of the
// play-order box's button, which still shows its arrow.
TEST_F(CdPlayerE2E, ThePlayOrderRowIsFramedClearOfItsButton)
{
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    QString last;
    ASSERT_TRUE(waitFor(QStringLiteral("StatusLabel"), QStringLiteral("Playing"), 10000, &last));
    // The pointer away from the window: no help balloon over it.
    ASSERT_EQ(e2e::runTool(*m_session, QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("400")}),
        0);
    QThread::msleep(testsupport::wallBound(500));
    last = report();
    const QImage screen = e2e::screenPicture(*m_session, QStringLiteral("cd-player-order-frame"));
    ASSERT_FALSE(screen.isNull());
    const auto button = e2e::screenPlace(last, kPlayer, {QStringLiteral("pOption")}, QStringLiteral("pOptionButton"));
    ASSERT_TRUE(button.has_value()) << last.toStdString();
    const auto white = [&](const QPoint& at) {
        const QRgb c = screen.pixel(at);
        return qRed(c) >= 240 && qGreen(c) >= 240 && qBlue(c) >= 240;
    };
    struct Case {
        const char* line;
        QPoint outward; // a step from the line to what lies beside it
    };
    const Case cases[] = {{"Line12", {-1, 0}}, {"Line13", {0, -1}}, {"Line14", {0, 1}}, {"Line15", {1, 0}}};
    QRect frame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto line = e2e::screenPlace(last, kPlayer, {}, QLatin1String(c.line));
        ASSERT_TRUE(line.has_value()) << last.toStdString();
        EXPECT_EQ(c.outward.x() != 0 ? line->width() : line->height(), 1);
        EXPECT_FALSE(line->intersects(*button));
        frame |= *line;
        int whitePixels = 0;
        int whiteBeside = 0;
        for (int y = line->top(); y <= line->bottom(); ++y) {
            for (int x = line->left(); x <= line->right(); ++x) {
                whitePixels += white({x, y});
                whiteBeside += white(QPoint(x, y) + c.outward);
            }
        }
        EXPECT_EQ(whitePixels, line->width() * line->height());
        EXPECT_LT(whiteBeside, line->width() * line->height() / 2);
    }
    // The frame holds the box and its caption, and stops above the track list.
    const auto box = e2e::screenPlace(last, kPlayer, {}, QStringLiteral("pOption"));
    const auto caption = e2e::screenPlace(last, kPlayer, {}, QStringLiteral("Label7"));
    const auto list = e2e::screenPlace(last, kPlayer, {}, QStringLiteral("SongList"));
    ASSERT_TRUE(box && caption && list);
    EXPECT_TRUE(frame.adjusted(1, 1, -1, -1).contains(*box | *caption));
    EXPECT_LT(frame.bottom(), list->top());
    int dark = 0;
    for (int y = button->top(); y <= button->bottom(); ++y) {
        for (int x = button->left(); x <= button->right(); ++x)
            dark += qGray(screen.pixel(x, y)) < 96;
    }
    EXPECT_GT(dark, 10) << "the button's arrow and edge show";
}

// The disc's titles typed field after field, each straight after its Tab, and back to the artist
// to type it anew, while the program is held up (stopped by a signal, as a loaded machine stalls
// it): every key lands in the field the Tab before it reached, the first key in a field replaces
// its text, and Save stores them all.
TEST_F(CdPlayerE2E, TitlesTypedStraightAfterTabLandInTheirFieldsAndAreSaved)
{
    QString last;
    openTitleEditorAtTheDiscsName(&last);
    if (HasFatalFailure())
        return;
    const QString editor = kTitleEditor;

    const auto pid = pid_t(m_program->processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const int typed = e2e::runTool(*m_session, QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("A"),
            QStringLiteral("l"), QStringLiteral("p"), QStringLiteral("Tab"), QStringLiteral("B"), QStringLiteral("e"),
            QStringLiteral("Tab"), QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("9"), QStringLiteral("9"),
            QStringLiteral("shift+Tab"), QStringLiteral("G"), QStringLiteral("a"), QStringLiteral("m")});
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_EQ(typed, 0);
    ASSERT_TRUE(m_session->waitForReport(
        [&](const QString& r) {
            return e2e::controlText(r, editor, QStringLiteral("CDArtist")) == QStringLiteral("Gam");
        },
        int(testsupport::wallBound(5000)), &last))
        << last.toStdString();
    EXPECT_EQ(e2e::controlText(last, editor, QStringLiteral("CDName")), QStringLiteral("Alp"));
    const QRect save = e2e::controlOnScreen(last, editor, QStringLiteral("OKButton"));
    ASSERT_TRUE(e2e::click(*m_session, save.center()));
    ASSERT_TRUE(m_session->waitForReport([&](const QString& r) { return !r.isEmpty() && !e2e::windowShown(r, editor); },
        int(testsupport::wallBound(5000))));
    EXPECT_EQ(sql(QStringLiteral("SELECT MediaTitle || '|' || MediaArtist || '|' || MediaYear FROM CD_Titles")),
        QStringLiteral("Alp|Gam|1999"));
}

// The title editor walked by Tab alone, typing as it goes: past the year the style list takes a
// letter, the next Tab opens the grid's editor on the first track's title (in sight: its cell
// turns white), and Save stores what each Tab reached.
TEST_F(CdPlayerE2E, TabReachesTheStyleListAndTheGridsEditorInTurn)
{
    QString last;
    openTitleEditorAtTheDiscsName(&last);
    if (HasFatalFailure())
        return;
    const QString editor = kTitleEditor;
    const auto grid = e2e::screenPlace(last, editor, {}, QStringLiteral("Grid1"));
    ASSERT_TRUE(grid.has_value());
    const auto whiteInGrid = [&](const QImage& screen) {
        int white = 0;
        for (int y = grid->top(); y <= grid->bottom(); ++y) {
            for (int x = grid->left(); x <= grid->right(); ++x)
                white += (screen.pixel(x, y) & 0xffffffu) == 0xffffffu;
        }
        return white;
    };
    const QStringList keys {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("j")};
    ASSERT_EQ(e2e::runTool(*m_session, QStringLiteral("xdotool"),
                  QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("300")} + keys),
        0);
    ASSERT_TRUE(m_session->waitForReport(
        [&](const QString& r) {
            return e2e::controlText(r, editor, QStringLiteral("CategoryLabel")) == QStringLiteral("Jazz");
        },
        int(testsupport::wallBound(5000)), &last))
        << "the letter went elsewhere\n"
        << last.toStdString();
    const QImage before = e2e::screenPicture(*m_session, QStringLiteral("title-editor-style-focused"));
    ASSERT_EQ(e2e::runTool(*m_session, QStringLiteral("xdotool"),
                  {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("300"), QStringLiteral("Tab"),
                      QStringLiteral("ctrl+a"), QStringLiteral("Z"), QStringLiteral("e"), QStringLiteral("d")}),
        0);
    QThread::msleep(testsupport::wallBound(500));
    const QImage after = e2e::screenPicture(*m_session, QStringLiteral("title-editor-grid-focused"));
    ASSERT_FALSE(before.isNull() || after.isNull());
    // The open editor is a white cell of the grid's width, a row high: some 2,500 pixels more.
    EXPECT_GT(whiteInGrid(after), whiteInGrid(before) + 1500) << "the first title's cell is open for editing";

    const QRect save = e2e::controlOnScreen(m_session->inspect(), editor, QStringLiteral("OKButton"));
    ASSERT_TRUE(e2e::click(*m_session, save.center()));
    ASSERT_TRUE(m_session->waitForReport([&](const QString& r) { return !r.isEmpty() && !e2e::windowShown(r, editor); },
        int(testsupport::wallBound(5000))));
    EXPECT_EQ(sql(QStringLiteral("SELECT MediaStyle FROM CD_Titles")), QStringLiteral("Jazz"));
    EXPECT_EQ(sql(QStringLiteral("SELECT trim(SongTitle) FROM CD_Songs WHERE SongTrack = 1")), QStringLiteral("Zed"));
}

// Keys in the player. Space marks or unmarks the current track as a click on its mark does: the
// mark is stored, and "Select All" and "Deselect All" follow it, each available while it has
// tracks to change. The play-order box with the focus shows the order's name readably.
TEST_F(CdPlayerE2E, SpaceMarksTheCurrentTrackAndTheSelectButtonsFollow)
{
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    QString last;
    ASSERT_TRUE(waitFor(QStringLiteral("StatusLabel"), QStringLiteral("Playing"), 10000, &last));
    const auto enabled = [](const QString& r, const QString& button) {
        const auto line = e2e::lineOf(r, kPlayer, button);
        return line && line->enabled;
    };
    const auto key = [this](const QString& name) {
        e2e::keysAfterFocus(*m_session,
            {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^ CD Player$"),
                QStringLiteral("windowactivate"), QStringLiteral("--sync")},
            {QStringLiteral("key"), name});
    };
    ASSERT_FALSE(enabled(last, QStringLiteral("deselectButton")));

    // No track marked: Space marks the playing one, and "Deselect All" has a mark to take away.
    key(QStringLiteral("space"));
    EXPECT_TRUE(m_session->waitForReport([&](const QString& r) { return enabled(r, QStringLiteral("deselectButton")); },
        int(testsupport::wallBound(3000)), &last))
        << last.toStdString();
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(SongSelected, ',') FROM CD_Songs")), QStringLiteral("1,0,0"));

    // Every track marked: Space unmarks the playing one, and "Select All" has a track to mark.
    ASSERT_TRUE(clickControl(QStringLiteral("selectButton")));
    ASSERT_TRUE(m_session->waitForReport([&](const QString& r) { return !enabled(r, QStringLiteral("selectButton")); },
        int(testsupport::wallBound(3000)), &last))
        << last.toStdString();
    key(QStringLiteral("space"));
    EXPECT_TRUE(m_session->waitForReport([&](const QString& r) { return enabled(r, QStringLiteral("selectButton")); },
        int(testsupport::wallBound(3000)), &last))
        << last.toStdString();
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(SongSelected, ',') FROM CD_Songs")), QStringLiteral("0,1,1"));
    EXPECT_TRUE(enabled(last, QStringLiteral("deselectButton")));

    // The play-order box takes the focus by a click; its darker shade keeps the name readable.
    ASSERT_TRUE(clickControl(QStringLiteral("pOption")));
    QThread::msleep(testsupport::wallBound(500));
    last = report();
    const auto name = e2e::screenPlace(last, kPlayer, {QStringLiteral("pOption")}, QStringLiteral("pOptionText"));
    ASSERT_TRUE(name.has_value()) << last.toStdString();
    const QImage screen = e2e::screenPicture(*m_session, QStringLiteral("cd-order-focused"));
    const e2e::Reading reading = e2e::readContrast(screen, name->adjusted(0, 1, 0, -1));
    EXPECT_TRUE(reading.inkFound);
    EXPECT_GE(reading.ratio, 3.0) << "text " << QColor(reading.ink).name().toStdString() << " on "
                                  << QColor(reading.background).name().toStdString();
}
