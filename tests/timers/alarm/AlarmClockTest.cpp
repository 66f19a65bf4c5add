// The alarm clock window on the offscreen platform: what it reads and stores, the ring with its
// fallbacks, Snooze, Reset, closing and switching, driven through the alarm's clock.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "AlarmTestSupport.h"
#include "Slowdown.h"
#include "platform/clock/WallClockWatch.h"
#include "widgets/BalloonHelp.h"

using alarmtest::AlarmWindowTest;
using alarmtest::kCaptionHeight;

namespace {

QDateTime monday(int h, int m, int s)
{
    return QDateTime(QDate(2026, 3, 2), QTime(h, m, s));
}

// A song file for an audio-file ring (only its name and its being there count); empty when it
// could not be made.
QString songIn(const QTemporaryDir& folder)
{
    QString song = folder.filePath(QStringLiteral("wake up.mp3"));
    QFile file(song);
    if (!file.open(QIODevice::WriteOnly) || file.write("ID3") != 3)
        return {};
    return song;
}

} // namespace

TEST_F(AlarmWindowTest, LoadShowsTheStoredChoicesAndLeavesUnreadableOnesAlone)
{
    struct Case {
        const char* name;
        const char* time; // nullptr: not stored
        const char* days;
        const char* option;
        QTime picker;
        const char* boxes;
        int selected;
    };
    // The boxes are unticked as designed: a text that does not say otherwise leaves them so.
    const Case cases[] = {
        {"nothing stored", nullptr, nullptr, nullptr, QTime(8, 0), "1111111", 0},
        {"a morning time", "07:05:00", "0100010", "2", QTime(7, 5), "0100010", 2},
        {"an evening time", "18:30:00", "1000001", "3", QTime(18, 30), "1000001", 3},
        {"an unreadable time keeps 08:00", "soon", "1111111", "1", QTime(8, 0), "1111111", 1},
        {"an hour out of range keeps 08:00", "25:00:00", "1111111", "0", QTime(8, 0), "1111111", 0},
        {"a short day text sets only its boxes", "07:00:00", "01", "0", QTime(7, 0), "0100000", 0},
        {"other characters leave their boxes", "07:00:00", "1x1y1z1", "0", QTime(7, 0), "1010101", 0},
        {"no option stored as 4", "07:00:00", "1111111", "4", QTime(7, 0), "1111111", -1},
        {"option 9 selects nothing", "07:00:00", "1111111", "9", QTime(7, 0), "1111111", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedConfigDir config;
        if (c.time)
            set(AlarmSettings::AlarmTime, QLatin1String(c.time));
        if (c.days)
            set(AlarmSettings::AlarmDays, QLatin1String(c.days));
        if (c.option)
            set(AlarmSettings::AlarmPlayOption, QLatin1String(c.option));
        load(false, true);
        EXPECT_EQ(picker()->time(), c.picker);
        EXPECT_EQ(daysShown(), QLatin1String(c.boxes));
        EXPECT_EQ(optionShown(), c.selected);
        // Loading stores nothing back.
        EXPECT_EQ(get(AlarmSettings::AlarmDays), QLatin1String(c.days ? c.days : "1111111"));
        unload();
    }
}

TEST_F(AlarmWindowTest, PickerShowsTwelveHourTimeAndStoresTwentyFourHourText)
{
    set(AlarmSettings::AlarmTime, QStringLiteral("07:05:00"));
    load(false, true);
    EXPECT_EQ(picker()->text(), QStringLiteral("07:05 AM"));
    picker()->setTime(QTime(18, 30));
    EXPECT_EQ(get(AlarmSettings::AlarmTime), QStringLiteral("18:30:00"));
    // A changed time schedules afresh: 18:30 today.
    EXPECT_EQ(AlarmClock::existing()->Schedule().NextAlarm(), monday(18, 30, 0));
}

TEST_F(AlarmWindowTest, DayBoxesAndPlayOptionsAreStoredAsClicked)
{
    set(AlarmSettings::AlarmFile, QStringLiteral("/music/wake.mp3"));
    set(AlarmSettings::AlarmPlayOption, QStringLiteral("3"));
    load(false);
    for (int i = 1; i <= 7; ++i)
        day(i)->setValue(i == 2 || i == 6 ? 1 : 0);
    EXPECT_EQ(get(AlarmSettings::AlarmDays), QStringLiteral("0100010"));

    struct Case {
        const char* name;
        int option;
        bool fileKept;
    };
    const Case cases[] = {
        {"the file option keeps the file", 3, true},
        {"the alarm option clears it", 0, false},
        {"the playlist option clears it", 1, false},
        {"the CD option clears it", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(AlarmSettings::AlarmFile, QStringLiteral("/music/wake.mp3"));
        option(c.option)->setValue(true);
        Q_EMIT option(c.option)->Click();
        EXPECT_EQ(get(AlarmSettings::AlarmPlayOption), QString::number(c.option));
        EXPECT_EQ(get(AlarmSettings::AlarmFile).isEmpty(), !c.fileKept);
        if (!c.fileKept) {
            EXPECT_TRUE(control<QLabel>("lblFileName")->text().isEmpty());
        }
    }
}

TEST_F(AlarmWindowTest, TheRingShowsTheEnlargedWindowAndPlaysTheBuiltInSound)
{
    AlarmClock* w = load();
    ASSERT_FALSE(w->isVisible());
    calls.clear();
    EXPECT_EQ(w->Schedule().NextAlarm(), monday(7, 0, 0));
    tickAt(monday(6, 59, 59));
    EXPECT_FALSE(w->SoundPlaying());

    tickAt(monday(7, 0, 0));
    EXPECT_TRUE(w->SoundPlaying());
    expectRingingWindow();
    EXPECT_EQ(button("snoozeButton")->Caption(), QStringLiteral("Snooze"));
    EXPECT_EQ(calls.mid(0, 3),
        (QStringList {QStringLiteral("unloadPlayCD"), QStringLiteral("unloadPlayListEditor"),
            QStringLiteral("unloadPlayAudio")}));
    EXPECT_EQ(w->Schedule().NextAlarm(), monday(7, 0, 0).addDays(1));
}

TEST_F(AlarmWindowTest, SnoozeCountsDownRingsAgainAndResetEndsIt)
{
    set(Settings::AlarmSnoozeMinutes, QStringLiteral("10"));
    AlarmClock* w = load();
    tickAt(monday(7, 0, 0));
    ASSERT_TRUE(w->SoundPlaying());

    now = monday(7, 0, 23);
    w->snoozeButton_Click();
    EXPECT_FALSE(w->SoundPlaying());
    EXPECT_EQ(button("snoozeButton")->Caption(), QStringLiteral("Snooze (10:00)"));
    EXPECT_TRUE(w->Timer6()->isActive());
    now = monday(7, 0, 24);
    w->Timer6_Timer();
    EXPECT_EQ(button("snoozeButton")->Caption(), QStringLiteral("Snooze (9:59)"));
    expectRingingWindow();

    tickAt(monday(7, 10, 22));
    EXPECT_FALSE(w->SoundPlaying());
    tickAt(monday(7, 10, 23));
    EXPECT_TRUE(w->SoundPlaying());
    EXPECT_FALSE(w->Timer6()->isActive());
    EXPECT_EQ(w->Schedule().NextAlarm(), monday(7, 0, 0).addDays(1));

    now = monday(7, 11, 0);
    w->resetButton_Click();
    EXPECT_FALSE(w->SoundPlaying());
    expectArmedWindow();
    EXPECT_EQ(w->Schedule().NextAlarm(), monday(7, 0, 0).addDays(1));
    EXPECT_TRUE(w->Timer3()->isActive());
}

// The ring stands on top for a moment, whose end brings the window to the front once more. An
// answer within that moment ends it at once: the window leaves the top, and nothing brings it
// back over the boxes the answer gives back. An audio-file ring's moment lasts while its file is
// handed to the player, tick after tick.
TEST_F(AlarmWindowTest, AnAnswerWithinTheRingsMomentOnTopEndsItThere)
{
    const struct {
        const char* name;
        void (AlarmClock::*answer)();
    } answers[] = {{"Snooze", &AlarmClock::snoozeButton_Click}, {"Reset", &AlarmClock::resetButton_Click}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        AlarmClock* w = load();
        tickAt(monday(7, 0, 0));
        ASSERT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        ASSERT_TRUE(w->Timer4()->isActive());
        now = monday(7, 0, 1);
        (w->*a.answer)();
        EXPECT_FALSE(w->Timer4()->isActive());
        EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        unload();
        now = monday(6, 59, 0);
    }

    // An audio-file ring, its file on its way to the player: each tick asks for the next one.
    QTemporaryDir folder;
    const QString song = songIn(folder);
    ASSERT_FALSE(song.isEmpty());
    set(AlarmSettings::AlarmPlayOption, QStringLiteral("3"));
    set(AlarmSettings::AlarmFile, song);
    AlarmClock* w = load();
    tickAt(monday(7, 0, 0));
    ASSERT_EQ(CommonRoutines::CommandLine, song);
    for (int tick = 0; tick < 3; ++tick) {
        w->Timer4()->stop();
        w->Timer4_Timer();
        EXPECT_TRUE(w->Timer4()->isActive()) << "tick " << tick;
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
    // Handed over: the next tick ends the moment.
    CommonRoutines::CommandLine.clear();
    w->Timer4_Timer();
    EXPECT_FALSE(w->Timer4()->isActive());
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(AlarmWindowTest, EveryOptionThatCannotPlayFallsBackToTheBuiltInSound)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        const char* option;
        QString file;
        bool sound;
    };
    const Case cases[] = {
        {"the playlist without a data file", "1", QString(), true},
        {"a CD with no drive", "2", QString(), true},
        {"a file deleted since it was chosen", "3", folder.filePath(QStringLiteral("gone.mp3")), true},
        {"a file option without a file", "3", QString(), true},
        {"no option: nothing plays", "9", QString(), false},
    };
    qputenv("ORVALEN_CD_DEVICES", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(AlarmSettings::AlarmPlayOption, QLatin1String(c.option));
        set(AlarmSettings::AlarmFile, c.file);
        calls.clear();
        AlarmClock* w = load();
        tickAt(monday(7, 0, 0));
        EXPECT_EQ(w->SoundPlaying(), c.sound);
        EXPECT_FALSE(calls.contains(QStringLiteral("playCD")));
        EXPECT_FALSE(calls.contains(QStringLiteral("playAudioPlaylist")));
        expectRingingWindow();
        unload();
        now = monday(6, 59, 0);
    }
}

TEST_F(AlarmWindowTest, AFileRingKeepsContinuousPlayAndSnoozeAndResetPutItBack)
{
    QTemporaryDir folder;
    const QString song = songIn(folder);
    ASSERT_FALSE(song.isEmpty());

    struct Case {
        const char* name;
        const char* option;
        const char* before;
        const char* afterRing;
    };
    const Case cases[] = {
        {"a file ring ticks continuous play and gives it back", "3", "False", "True"},
        {"an alarm ring leaves it alone", "0", "True", "True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(AlarmSettings::AlarmPlayOption, QLatin1String(c.option));
        set(AlarmSettings::AlarmFile, QLatin1String(c.option) == QLatin1String("3") ? song : QString());
        set(Settings::ContinuousPlayAudio, QLatin1String(c.before));
        calls.clear();
        AlarmClock* w = load();
        tickAt(monday(7, 0, 0));
        EXPECT_EQ(get(Settings::ContinuousPlayAudio), QLatin1String(c.afterRing));
        if (QLatin1String(c.option) == QLatin1String("3")) {
            EXPECT_FALSE(w->SoundPlaying());
            EXPECT_TRUE(calls.contains(QStringLiteral("testCommandLine ") + song)) << calls.join(u',').toStdString();
            EXPECT_EQ(CommonRoutines::CommandFileName, QStringLiteral("wake up.mp3"));
        }
        now = monday(7, 0, 30);
        w->snoozeButton_Click();
        EXPECT_EQ(get(Settings::ContinuousPlayAudio), QLatin1String(c.before));
        // The player changed it meanwhile: a file ring's Reset puts the kept value back again,
        // any other Reset leaves it.
        const bool fileRing = QLatin1String(c.option) == QLatin1String("3");
        const QString changed = get(Settings::ContinuousPlayAudio) == QLatin1String("True") ? QStringLiteral("False")
                                                                                            : QStringLiteral("True");
        set(Settings::ContinuousPlayAudio, changed);
        w->resetButton_Click();
        EXPECT_EQ(get(Settings::ContinuousPlayAudio), fileRing ? QLatin1String(c.before) : changed);
        unload();
        now = monday(6, 59, 0);
    }
}

TEST_F(AlarmWindowTest, ClosingOnlyHidesAndResetsARing)
{
    AlarmClock* w = load();
    tickAt(monday(7, 0, 0));
    ASSERT_TRUE(w->SoundPlaying());
    w->Header_FormClose();
    EXPECT_EQ(AlarmClock::existing(), w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->SoundPlaying());
    expectArmedWindow();
    EXPECT_TRUE(w->Timer3()->isActive());
    // It still rings the next day, and shows itself again.
    tickAt(monday(7, 0, 0).addDays(1));
    EXPECT_TRUE(w->SoundPlaying());
    expectRingingWindow();
}

TEST_F(AlarmWindowTest, SwitchingTellsTheTrayAndShowsTheReminderOncePerLoad)
{
    AlarmClock* w = load(false);
    EXPECT_FALSE(w->Timer3()->isActive());
    EXPECT_EQ(button("alarmButton")->Caption(), QStringLiteral("Turn &On"));

    now = monday(9, 0, 0);
    w->alarmButton_Click();
    EXPECT_EQ(button("alarmButton")->Caption(), QStringLiteral("Turn &Off"));
    EXPECT_EQ(trayCaption, QStringLiteral("Turn Off Alarm Clock"));
    EXPECT_EQ(get(Settings::AlarmStatus), QStringLiteral("On"));
    EXPECT_TRUE(w->Timer3()->isActive());
    // Switched on after the alarm time: tomorrow.
    EXPECT_EQ(w->Schedule().NextAlarm(), monday(7, 0, 0).addDays(1));

    w->alarmButton_Click();
    EXPECT_EQ(button("alarmButton")->Caption(), QStringLiteral("Turn &On"));
    EXPECT_EQ(trayCaption, QStringLiteral("Turn On Alarm Clock"));
    EXPECT_EQ(get(Settings::AlarmStatus), QStringLiteral("Off"));
    EXPECT_FALSE(w->Timer3()->isActive());

    w->alarmButton_Click();
    EXPECT_EQ(calls.count(QStringLiteral("showVolumeMessage")), 1);

    // A new load shows it again, unless a command line is pending.
    unload();
    calls.clear();
    load(true);
    EXPECT_EQ(calls.count(QStringLiteral("showVolumeMessage")), 1);
    unload();
    calls.clear();
    CommonRoutines::CommandLine = QStringLiteral("/music/song.mp3");
    load(true);
    EXPECT_EQ(calls.count(QStringLiteral("showVolumeMessage")), 0);
    CommonRoutines::CommandLine.clear();
}

TEST_F(AlarmWindowTest, SwitchingOffWhileRingingResets)
{
    AlarmClock* w = load();
    tickAt(monday(7, 0, 0));
    w->alarmButton_Click();
    EXPECT_FALSE(w->SoundPlaying());
    expectArmedWindow();
    // Off: the next tick does nothing.
    tickAt(monday(7, 0, 0).addDays(1));
    EXPECT_FALSE(w->SoundPlaying());
}

TEST_F(AlarmWindowTest, OnlyAnExitUnloadsTheWindow)
{
    AlarmClock* w = load();
    w->Header_FormMinimize();
    EXPECT_TRUE(w->IsMinimized());
    EXPECT_EQ(AlarmClock::existing(), w);
    unload();
    EXPECT_EQ(AlarmClock::existing(), nullptr);
}

TEST_F(AlarmWindowTest, FirstActivationSetsTheHeightAndBalloonsFollowTheHelpSwitch)
{
    AlarmClock* w = load();
    CommonRoutines::ShowPopupHelp = true;
    AlarmClock::ShowFromTray();
    EXPECT_EQ(heightTwips(), kCaptionHeight + AlarmClock::kNormalHeight);
    EXPECT_EQ(w->Balloons()->BalloonCount(), 17);
    CommonRoutines::ShowPopupHelp = false;
    w->Form_Activate();
    EXPECT_EQ(w->Balloons()->BalloonCount(), 0);
    // A ring enlarged it; later activations keep that.
    tickAt(monday(7, 0, 0));
    w->Form_Activate();
    EXPECT_EQ(heightTwips(), kCaptionHeight + AlarmClock::kRingingHeight);
}

TEST_F(AlarmWindowTest, HomePutsTheWindowBackAtItsDefaultPlaceAndStoresIt)
{
    AlarmClock* w = load();
    AlarmClock::ShowFromTray();
    controls::SetLeftTwips(w, 15);
    controls::SetTopTwips(w, 30);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const int expectedTop = (int(platform::ui::PixelsToTwips(work.height())) - AlarmClock::kRingingHeight) / 2 - 600;
    EXPECT_NEAR(controls::TopTwips(w), expectedTop, 15);
    EXPECT_EQ(get(Settings::AlarmClockTop).toInt(), qRound(controls::TopTwips(w)));
    EXPECT_EQ(get(Settings::AlarmClockLeft).toInt(), qRound(controls::LeftTwips(w)));
}

TEST_F(AlarmWindowTest, HiddenTheCheckSleepsUntilASecondBeforeTheAlarm)
{
    now = monday(6, 0, 0);
    AlarmClock* w = load();
    ASSERT_FALSE(w->isVisible());
    struct Step {
        const char* name;
        QDateTime tick;
        int intervalMs;
    };
    const Step steps[] = {
        {"an hour ahead it wakes at its longest pace", monday(6, 0, 0), AlarmClock::kHiddenCheckLongestSeconds * 1000},
        {"ten seconds ahead it sleeps nine", monday(6, 59, 50), 9000},
        {"a second ahead it ticks every second", monday(6, 59, 59), 1000},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        tickAt(s.tick);
        EXPECT_TRUE(w->Timer3()->isActive());
        EXPECT_EQ(w->Timer3()->interval(), s.intervalMs);
    }
    // Shown, it checks every second whatever the time.
    now = monday(6, 0, 0);
    AlarmClock::ShowFromTray();
    EXPECT_EQ(w->Timer3()->interval(), 1000);
    w->Header_FormClose();
    EXPECT_EQ(w->Timer3()->interval(), AlarmClock::kHiddenCheckLongestSeconds * 1000);
}

// The wall clock set past the alarm's minute while the hidden check sleeps its longest wait: the
// alarm rings within two seconds of hearing it, not when the wait measured before ends. The test
// moves the alarm's own clock and announces the step as the system would, never touching the
// machine's clock.
TEST_F(AlarmWindowTest, AClockSetPastTheAlarmRingsItAtOnce)
{
    ASSERT_TRUE(platform::WallClockWatch::instance().active()) << "the system tells of a clock that is set";
    now = monday(6, 0, 0);
    AlarmClock* w = load();
    ASSERT_FALSE(w->isVisible());
    tickAt(monday(6, 0, 0));
    ASSERT_EQ(w->Timer3()->interval(), AlarmClock::kHiddenCheckLongestSeconds * 1000);

    now = monday(7, 0, 40);
    Q_EMIT platform::WallClockWatch::instance().clockSet();
    QElapsedTimer waited;
    waited.start();
    while (!w->SoundPlaying() && waited.elapsed() < testsupport::slowed(2000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(w->SoundPlaying()) << "after " << waited.elapsed() << " ms";
    EXPECT_EQ(w->Schedule().NextAlarm(), monday(7, 0, 0).addDays(1));

    // Set to ten seconds before the next alarm, the hidden check measures its sleep again.
    w->resetButton_Click();
    w->Header_FormClose();
    ASSERT_FALSE(w->isVisible());
    now = monday(6, 59, 50).addDays(1);
    Q_EMIT platform::WallClockWatch::instance().clockSet();
    waited.restart();
    while (w->Timer3()->interval() != 9000 && waited.elapsed() < testsupport::slowed(2000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(w->Timer3()->interval(), 9000);
    EXPECT_FALSE(w->SoundPlaying());
}

// A message box or a menu runs an event loop of its own until it closes. One opened by an event
// that waited while the check ticked, or while the ring yielded, holds back neither the ring nor
// its sound: the real timer drives the check, and the sound must play while the loop is open.
TEST_F(AlarmWindowTest, AModalLoopOpenedWhileTheCheckOrTheRingYieldsHoldsNeitherBack)
{
    enum class OpenedBy { TheClockReadOfATickBeforeTheAlarm, TheRingsFirstStep };
    struct Case {
        const char* name;
        OpenedBy by;
    };
    const Case cases[] = {
        {"opened during a tick, the alarm due while it is open", OpenedBy::TheClockReadOfATickBeforeTheAlarm},
        {"opened during the ring", OpenedBy::TheRingsFirstStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmClock* w = load();
        // Shown, the check ticks every second.
        AlarmClock::ShowFromTray();
        ASSERT_EQ(w->Timer3()->interval(), 1000);
        bool opened = false;
        bool closed = false;
        bool soundWhileOpen = false;
        // The loop the box runs: the alarm comes due, and the box stays until the sound plays or
        // much longer than a tick.
        const auto box = [&] {
            opened = true;
            now = monday(7, 0, 0);
            QEventLoop loop;
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, &loop, [&] {
                if (w->SoundPlaying())
                    loop.quit();
            });
            look.start(10);
            QTimer::singleShot(int(testsupport::slowed(4000)), &loop, &QEventLoop::quit);
            loop.exec();
            soundWhileOpen = w->SoundPlaying();
            closed = true;
        };
        bool armed = true;
        const auto openOnce = [&] {
            if (armed) {
                armed = false;
                QTimer::singleShot(0, w, box);
            }
        };
        const auto recordedUnload = alarmServices().unloadPlayCD;
        if (c.by == OpenedBy::TheClockReadOfATickBeforeTheAlarm) {
            now = monday(6, 59, 59);
            SetAlarmClockSource([&] {
                openOnce();
                return now;
            });
        } else {
            now = monday(7, 0, 0);
            alarmServices().unloadPlayCD = openOnce;
        }
        w->Timer3()->start(0);
        QElapsedTimer waited;
        waited.start();
        while (!closed && waited.elapsed() < testsupport::slowed(8000))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_TRUE(opened);
        EXPECT_TRUE(soundWhileOpen) << "the sound waited for the loop to close";
        SetAlarmClockSource([this] { return now; });
        alarmServices().unloadPlayCD = recordedUnload;
        unload();
        now = monday(6, 59, 0);
    }
}
