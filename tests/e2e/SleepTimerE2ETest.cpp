// The sleep timer in the real program under a tray host: switched on from the tray menu, its
// messages, its countdown with a faster clock, and the power-off at the end against logind's
// mock on a private system bus.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

#include "../engine/MixerTestSupport.h"
#include "CdImageFixture.h"
#include "CdPlayerSteps.h"
#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "LogindMock.h"
#include "MediaFixtures.h"
#include "ScopedEnvironment.h"
#include "Slowdown.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

using testsupport::ScopedEnvironment;

int run(const e2e::X11Session& session, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) ? p.exitCode() : -1;
}

bool menuShown(const QString& report, const QString& name)
{
    const QRegularExpression row(QStringLiteral("^[^\\t]*\\t%1\\tQMenu\\t[^\\t]*\\tvisible=1\\t").arg(name),
        QRegularExpression::MultilineOption);
    return row.match(report).hasMatch();
}

// The minutes of the sleep window's caption "Sleep in N minutes", -1 when it does not show one.
int captionMinutes(const QString& report)
{
    static const QRegularExpression caption(
        QStringLiteral("^SleepTimer\\tSleepTimer\\tSleepTimer\\tSleep in (-?\\d+) minutes\\t"),
        QRegularExpression::MultilineOption);
    const auto m = caption.match(report);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool windowShown(const QString& report, const QString& name)
{
    return report.contains(QRegularExpression(
        QStringLiteral("^%1\\t%1\\t[^\\t]*\\t[^\\t]*\\tvisible=1").arg(name), QRegularExpression::MultilineOption));
}

bool toolsMissing()
{
    return QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// One run of the program on a display of its own, with the sleep settings a case gives.
class SleepRun {
public:
    SleepRun()
    {
        session.setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
        session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
        session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    }

    // The data file the case made itself is the one the program starts on.
    void keepDataFile() { m_dataFileMade = true; }

    // Starts the program with `args` and waits for its tray icon; the data file is made at the
    // first start.
    QProcess* start(int playlists, const QStringList& args = {})
    {
        if (!m_dataFileMade) {
            EXPECT_TRUE(session.createDatabase(playlists));
            m_dataFileMade = true;
        }
        QProcess* program = session.start(args);
        EXPECT_TRUE(session.waitForReport(
            [](const QString& r) { return e2e::X11Session::trayShown(r); }, testsupport::wallBound(15000)));
        return program;
    }

    // The sleep window opened by its command-line switch, switched off, with 30 minutes set and
    // no music to start; the last report in `report`.
    QProcess* openWindow(QString* report)
    {
        session.setSetting(QStringLiteral("SleepPlayOption"), QStringLiteral("0"));
        session.setSetting(QStringLiteral("SleepMinutes"), QStringLiteral("30"));
        QProcess* program = start(1, {QStringLiteral("//sleep")});
        session.waitForReport([](const QString& r) { return windowShown(r, QStringLiteral("SleepTimer")); },
            testsupport::wallBound(15000), report);
        return program;
    }

    // The tray menu's "Sleep Timer" -> "Turn On Sleep Timer", by the pointer and the keys.
    void turnOnFromTray()
    {
        QRect icon;
        for (int i = 0; i < 100 && !icon.isValid(); ++i) {
            icon = session.dockedIcon();
            if (!icon.isValid())
                QThread::msleep(50);
        }
        ASSERT_TRUE(icon.isValid());
        ASSERT_EQ(run(session,
                      {QStringLiteral("mousemove"), QString::number(icon.center().x()),
                          QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("3")}),
            0);
        ASSERT_TRUE(session.waitForReport(
            [](const QString& r) { return menuShown(r, QStringLiteral("MenuTray")); }, testsupport::wallBound(10000)));
        // "Sleep Timer" is the fourth entry; Right opens it.
        ASSERT_EQ(
            run(session,
                {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("Down"),
                    QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}),
            0);
        ASSERT_TRUE(session.waitForReport(
            [](const QString& r) { return menuShown(r, QStringLiteral("mnuSleep")); }, testsupport::wallBound(10000)));
        // Up reaches the last entry, "Turn On Sleep Timer", whether or not the first is lit.
        ASSERT_EQ(run(session,
                      {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("Up"),
                          QStringLiteral("Return")}),
            0);
    }

    e2e::X11Session session;

private:
    // The sleep timer mutes and unmutes the sound server's master line; the mixer tests that
    // read it share the server and wait for this run.
    mixertest::SharedServerLock m_serverLock;
    bool m_dataFileMade = false;
};

// The sleep window open under a window manager, as SleepRun::openWindow leaves it; the test is
// skipped where a tool, the display, its tray host or the window manager is missing.
void openUnderWindowManager(SleepRun& sleepRun, QString& report, QProcess** program = nullptr)
{
    if (toolsMissing())
        GTEST_SKIP() << "trayer or xdotool is not available";
    if (!sleepRun.session.ok() || !sleepRun.session.startWindowManager())
        GTEST_SKIP() << "Xvfb, the tray host or the window manager did not start";
    QProcess* started = sleepRun.openWindow(&report);
    if (program)
        *program = started;
    ASSERT_TRUE(windowShown(report, QStringLiteral("SleepTimer")));
}

} // namespace

TEST(SleepTimerE2E, TurningOnWithoutMusicToPlayShowsWhyAndTheTimerRunsOn)
{
    if (toolsMissing())
        GTEST_SKIP() << "trayer or xdotool is not available";
    testsupport::CdImageFixture images;
    const QString data = images.makeData(QStringLiteral("data"));
    const struct {
        const char* name;
        const char* option;
        QStringList cdImages;
        const char* message;
    } cases[] = {
        {"no playlist rows", "1", {}, "No playlists are available"},
        {"the CD and no drive", "2", {}, "No CD drives are available"},
        {"only a data disc", "2", {data}, "The CD drive is not ready"},
    };
    // One display for every case (each display costs a tray host's start); a program per case,
    // as the CD drives are read from the environment at its start.
    SleepRun sleepRun;
    if (!sleepRun.session.ok())
        GTEST_SKIP() << "Xvfb or the tray host did not start";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cdImages.contains(QString()))
            continue; // the image could not be made
        ScopedEnvironment env;
        env.set("ORVALEN_CD_DEVICES", c.cdImages.join(QLatin1Char(':')));
        sleepRun.session.setSetting(QStringLiteral("SleepPlayOption"), QString::fromUtf8(c.option));
        QProcess* program = sleepRun.start(0);
        sleepRun.turnOnFromTray();
        QString report;
        EXPECT_TRUE(
            sleepRun.session.waitForReport([&](const QString& r) { return r.contains(QString::fromUtf8(c.message)); },
                testsupport::wallBound(15000), &report))
            << report.toStdString();
        EXPECT_EQ(program->state(), QProcess::Running);
        EXPECT_EQ(captionMinutes(report), 30) << "the timer runs on without music";
        program->terminate();
        EXPECT_TRUE(program->waitForFinished(int(testsupport::wallBound(10000))));
    }
}

TEST(SleepTimerE2E, TheCountdownShowsTheMinutesLeftAndHandsOverWithOneLeft)
{
    if (toolsMissing())
        GTEST_SKIP() << "trayer or xdotool is not available";
    SleepRun sleepRun;
    if (!sleepRun.session.ok())
        GTEST_SKIP() << "Xvfb or the tray host did not start";
    ScopedEnvironment env;
    // A minute passes in one second.
    env.set("ORVALEN_TEST_TIME_SCALE", QStringLiteral("60"));
    sleepRun.session.setSetting(QStringLiteral("SleepPlayOption"), QStringLiteral("0"));
    QProcess* program = sleepRun.start(1);
    sleepRun.turnOnFromTray();
    QElapsedTimer sinceOn;
    sinceOn.start();

    std::vector<int> seen;
    QString report;
    const bool handedOver = sleepRun.session.waitForReport(
        [&](const QString& r) {
            const int minutes = captionMinutes(r);
            if (minutes >= 0 && (seen.empty() || seen.back() != minutes))
                seen.push_back(minutes);
            return windowShown(r, QStringLiteral("SleepExecute"));
        },
        testsupport::wallBound(60000), &report);
    ASSERT_TRUE(handedOver) << report.toStdString();
    ASSERT_FALSE(seen.empty());
    // A minute goes by each second here, so the first look may come a minute or more later
    // on a slow run.
    EXPECT_GE(seen.front(), 30 - testsupport::slowed(1)) << "the caption shows the minutes at once";
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], 2) << "never fewer than two, never negative";
        if (i > 0) {
            EXPECT_LT(seen[i], seen[i - 1]);
        }
    }
    EXPECT_GE(sinceOn.elapsed(), 25000) << "29 ticks of a second each";
    EXPECT_FALSE(windowShown(report, QStringLiteral("SleepTimer")));

    // Without the shut-down the end countdown closes itself and the program runs on.
    EXPECT_TRUE(
        sleepRun.session.waitForReport([](const QString& r) { return !windowShown(r, QStringLiteral("SleepExecute")); },
            testsupport::wallBound(15000)));
    EXPECT_EQ(program->state(), QProcess::Running);
}

// The end countdown has no place of its own: it opens in the middle of the work area, as the
// program's other small windows without a place do, clear of a panel that takes room at the
// screen's bottom, and not in the screen's corner over the players' captions.
TEST(SleepTimerE2E, TheEndCountdownOpensInTheMiddleOfTheWorkArea)
{
    if (toolsMissing())
        GTEST_SKIP() << "trayer or xdotool is not available";
    SleepRun sleepRun;
    if (!sleepRun.session.ok() || !sleepRun.session.startTray(QStringLiteral("bottom"), true, 40)
        || !sleepRun.session.startWindowManager())
        GTEST_SKIP() << "Xvfb, the tray host or the window manager did not start";
    // The window manager publishes the work area, less the panel's room, once it has seen the
    // panel.
    QRect area;
    for (int i = 0; i < 100 && !(area.isValid() && area.height() < 768); ++i) {
        area = e2e::workArea(sleepRun.session);
        if (!(area.isValid() && area.height() < 768))
            QThread::msleep(testsupport::wallBound(50));
    }
    ASSERT_TRUE(area.isValid() && area.height() < 768) << "the panel takes its room";
    ScopedEnvironment env;
    // A minute passes in six seconds: the last minute stays on screen long enough to be seen.
    env.set("ORVALEN_TEST_TIME_SCALE", QStringLiteral("10"));
    sleepRun.session.setSetting(QStringLiteral("SleepPlayOption"), QStringLiteral("0"));
    sleepRun.session.setSetting(QStringLiteral("SleepMinutes"), QStringLiteral("2"));
    sleepRun.start(1);
    sleepRun.turnOnFromTray();
    QString report;
    ASSERT_TRUE(
        sleepRun.session.waitForReport([](const QString& r) { return windowShown(r, QStringLiteral("SleepExecute")); },
            testsupport::wallBound(60000), &report))
        << report.toStdString();
    const auto window = e2e::lineOf(report, QStringLiteral("SleepExecute"), QStringLiteral("SleepExecute"));
    ASSERT_TRUE(window.has_value());
    const QRect place(window->twips.topLeft() / 15, window->twips.size() / 15);
    EXPECT_TRUE(area.contains(place)) << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
    EXPECT_LE((place.center() - area.center()).manhattanLength(), 4)
        << "its middle " << place.center().x() << "," << place.center().y() << ", the work area's " << area.center().x()
        << "," << area.center().y();
}

TEST(SleepTimerE2E, TheEndAsksLogindToPowerOff)
{
    if (toolsMissing())
        GTEST_SKIP() << "trayer or xdotool is not available";
    if (!testsupport::LogindMock::available())
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    const struct {
        const char* name;
        const char* canPowerOff;
        bool exits;
    } cases[] = {
        {"allowed", "yes", true},
        {"refused", "no", false},
    };
    SleepRun sleepRun;
    if (!sleepRun.session.ok())
        GTEST_SKIP() << "Xvfb or the tray host did not start";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogindMock logind;
        ASSERT_TRUE(logind.start(QString::fromUtf8(c.canPowerOff)));
        ScopedEnvironment env;
        env.set("DBUS_SYSTEM_BUS_ADDRESS", logind.address());
        // Five minutes and the last minute pass in well under a second.
        env.set("ORVALEN_TEST_TIME_SCALE", QStringLiteral("600"));
        sleepRun.session.setSetting(QStringLiteral("SleepPlayOption"), QStringLiteral("0"));
        sleepRun.session.setSetting(QStringLiteral("SleepMinutes"), QStringLiteral("5"));
        sleepRun.session.setSetting(QStringLiteral("SleepWindowsShutdown"), QStringLiteral("1"));
        QProcess* program = sleepRun.start(2);
        sleepRun.turnOnFromTray();
        if (c.exits) {
            ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(20000))));
            EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program->exitCode(), 0);
            EXPECT_TRUE(logind.log().contains("PowerOff False")) << logind.log().constData();
            e2e::expectClosingStepsRan(sleepRun.session, 2);
        } else {
            const QString message
                = QStringLiteral("Can't enable shutdown: You do not have the privileges to shutdown this system. [no]");
            QString report;
            EXPECT_TRUE(sleepRun.session.waitForReport(
                [&](const QString& r) { return r.contains(message); }, testsupport::wallBound(20000), &report))
                << report.toStdString();
            EXPECT_EQ(program->state(), QProcess::Running);
            EXPECT_TRUE(logind.log().contains("CanPowerOff")) << logind.log().constData();
            EXPECT_FALSE(logind.log().contains("PowerOff False")) << logind.log().constData();
        }
    }
}

// The sleep hotkey pressed twice while the program cannot answer (stopped by a signal, as a
// loaded machine stalls it): both presses wait in the queue and reach the program one inside
// the other's yields. The switch happens once, and the notice tells the state the timer is in.
TEST(SleepTimerE2E, TheSleepHotkeyPressedWhileTheProgramIsStalledSwitchesOnceAndItsNoticeAgrees)
{
    if (toolsMissing())
        GTEST_SKIP() << "trayer or xdotool is not available";
    SleepRun sleepRun;
    if (!sleepRun.session.ok())
        GTEST_SKIP() << "Xvfb or the tray host did not start";
    sleepRun.session.setSetting(QStringLiteral("SleepPlayOption"), QStringLiteral("0"));
    QProcess* program = sleepRun.start(1);
    ASSERT_EQ(program->state(), QProcess::Running);
    const auto pid = pid_t(program->processId());

    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const int pressed = run(sleepRun.session,
        {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("ctrl+alt+z"),
            QStringLiteral("ctrl+alt+z")});
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_EQ(pressed, 0);

    const auto settled = [](const QString& r) {
        const auto notice = e2e::lineOf(r, QStringLiteral("VolumeMessage"), QStringLiteral("Label2"));
        return windowShown(r, QStringLiteral("SleepTimer")) && notice && notice->visible;
    };
    QString report;
    ASSERT_TRUE(sleepRun.session.waitForReport(settled, testsupport::wallBound(15000), &report))
        << report.toStdString();
    const auto shownNotice = e2e::lineOf(report, QStringLiteral("VolumeMessage"), QStringLiteral("Label2"));
    // Whatever was still queued has run by now.
    QThread::msleep(testsupport::wallBound(1000));
    report = sleepRun.session.inspect();
    const auto button = e2e::lineOf(report, QStringLiteral("SleepTimer"), QStringLiteral("sleepButton"));
    // The notice leaves by itself after a few seconds, which a loaded machine's wait can outlast:
    // then the one shown is the last word the user had.
    auto notice = e2e::lineOf(report, QStringLiteral("VolumeMessage"), QStringLiteral("Label2"));
    if (!notice || !notice->visible)
        notice = shownNotice;
    ASSERT_TRUE(button && notice) << report.toStdString();
    EXPECT_EQ(button->text, QStringLiteral("Turn &Off")) << "one switch for the presses of the stall";
    EXPECT_EQ(notice->text,
        button->text == QStringLiteral("Turn &Off") ? QStringLiteral("has been turned on.")
                                                    : QStringLiteral("has been turned off."))
        << "the notice tells the state the switch is in";
    EXPECT_EQ(program->state(), QProcess::Running);
}

// Minutes typed into the box, then one click on "Turn On": the box's own work when it loses the
// focus must not swallow the click.
TEST(SleepTimerE2E, TypingTheMinutesThenOneClickOnTurnOnStartsTheTimer)
{
    SleepRun sleepRun;
    QString report;
    QProcess* program = nullptr;
    openUnderWindowManager(sleepRun, report, &program);
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto at = [&](const QString& control) {
        return e2e::controlOnScreen(report, QStringLiteral("SleepTimer"), control).center();
    };
    const QPoint minutes = at(QStringLiteral("SleepTime"));
    const QPoint button = at(QStringLiteral("sleepButton"));
    // The old minutes wiped, the new ones typed.
    ASSERT_TRUE(e2e::click(sleepRun.session, minutes));
    QThread::msleep(300);
    ASSERT_EQ(run(sleepRun.session,
                  {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("End"),
                      QStringLiteral("BackSpace"), QStringLiteral("BackSpace"), QStringLiteral("BackSpace"),
                      QStringLiteral("4"), QStringLiteral("5")}),
        0);
    // The click reaches a program held up for a moment, as a loaded machine holds it: its press
    // and its release are both waiting when the box loses the focus.
    QThread::msleep(300);
    const auto pid = pid_t(program->processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const bool clicked = e2e::click(sleepRun.session, button);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(sleepRun.session.waitForReport(
        [](const QString& r) { return captionMinutes(r) == 45; }, testsupport::wallBound(5000), &report))
        << "one click turns the timer on with the typed minutes\n"
        << report.toStdString();
    EXPECT_EQ(sleepRun.session.setting(QStringLiteral("SleepMinutes")), QStringLiteral("45"));
}

// Tab leaves the minutes box for the next control, also when the box was left empty: the box
// then shows the least minutes, and what is typed after the Tab no longer lands in it.
TEST(SleepTimerE2E, TabLeavesTheMinutesBox)
{
    SleepRun sleepRun;
    QString report;
    openUnderWindowManager(sleepRun, report);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(e2e::click(sleepRun.session,
        e2e::controlOnScreen(report, QStringLiteral("SleepTimer"), QStringLiteral("SleepTime")).center()));
    QThread::msleep(300);
    ASSERT_EQ(
        run(sleepRun.session,
            {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("End"),
                QStringLiteral("BackSpace"), QStringLiteral("BackSpace"), QStringLiteral("Tab"), QStringLiteral("7")}),
        0);
    const auto minutes = [](const QString& r) {
        const auto box = e2e::lineOf(r, QStringLiteral("SleepTimer"), QStringLiteral("txtNumber"));
        return box ? box->text : QString();
    };
    EXPECT_TRUE(sleepRun.session.waitForReport(
        [&](const QString& r) { return minutes(r) == QLatin1String("5"); }, testsupport::wallBound(3000), &report))
        << "the box shows " << minutes(report).toStdString();
    QThread::msleep(300);
    EXPECT_EQ(minutes(sleepRun.session.inspect()), QStringLiteral("5"));
}

// The icon at the left of a timer window's caption bar opens the small window menu; its
// "Minimize" runs the caption bar's own minimise, which stores the window's place.
TEST(SleepTimerE2E, TheTimerWindowsIconMenuMinimisesThroughTheCaptionBar)
{
    if (toolsMissing())
        GTEST_SKIP() << "trayer or xdotool is not available";
    const struct {
        const char* switchName;
        const char* window;
        const char* topSetting;
    } windows[] = {{"//sleep", "SleepTimer", "SleepTimerTop"}, {"//alarm", "AlarmClock", "AlarmClockTop"}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        const QString window = QLatin1String(w.window);
        SleepRun timerRun;
        if (!timerRun.session.ok() || !timerRun.session.startWindowManager())
            GTEST_SKIP() << "Xvfb, the tray host or the window manager did not start";
        const QProcess* program = timerRun.start(1, {QLatin1String(w.switchName)});
        ASSERT_TRUE(program);
        QString report;
        ASSERT_TRUE(timerRun.session.waitForReport(
            [&](const QString& r) { return windowShown(r, window); }, testsupport::wallBound(15000), &report));
        ASSERT_TRUE(timerRun.session.setting(QLatin1String(w.topSetting)).isEmpty());
        // The clicks are aimed from places the program has heard from the window manager: a
        // window just shown stands in the report where it was asked to be until then.
        report = e2e::reportWithPlaceSettled(timerRun.session, window, program->processId());

        const QRect icon = e2e::controlOnScreen(report, window, QStringLiteral("IconImage"));
        ASSERT_TRUE(icon.isValid()) << report.toStdString();
        ASSERT_TRUE(e2e::click(timerRun.session, icon.center()));
        ASSERT_TRUE(
            timerRun.session.waitForReport([](const QString& r) { return windowShown(r, QStringLiteral("MenuPopup")); },
                testsupport::wallBound(5000), &report))
            << report.toStdString();
        EXPECT_EQ(e2e::controlText(report, QStringLiteral("MenuPopup"), QStringLiteral("NewMenu1")),
            QStringLiteral("Minimize\\nClose"));
        report = e2e::reportWithPlaceSettled(timerRun.session, QStringLiteral("MenuPopup"), program->processId());
        // The first row, "Minimize": a few pixels in from the menu's top left corner.
        const QRect menu = e2e::lineRect(report, QStringLiteral("MenuPopup"), QStringLiteral("MenuPopup"));
        ASSERT_TRUE(e2e::click(timerRun.session, menu.topLeft() + QPoint(23, 10)));
        QElapsedTimer waited;
        waited.start();
        while (timerRun.session.setting(QLatin1String(w.topSetting)).isEmpty()
            && waited.elapsed() < testsupport::wallBound(5000))
            QThread::msleep(100);
        EXPECT_FALSE(timerRun.session.setting(QLatin1String(w.topSetting)).isEmpty())
            << "the window's place is stored as its caption bar's minimise stores it";
    }
}

// With the timer on and the audio player it opened in front, one click on "Compact disk (CD)"
// (the click that also brings the sleep window forward) moves the music to the CD and the
// timer runs on: the player that closes for the CD finds the CD chosen, not the playlist whose
// music it would otherwise end the timer with.
TEST(SleepTimerE2E, TheCdOptionClickedWhileThePlayerIsInFrontMovesTheMusicAndTheTimerRunsOn)
{
    if (toolsMissing())
        GTEST_SKIP() << "trayer or xdotool is not available";
    testsupport::CdImageFixture images;
    const QString disc = images.makeAudio(QStringLiteral("disc"));
    if (disc.isEmpty())
        GTEST_SKIP() << "the CD image could not be made";
    SleepRun sleepRun;
    e2e::X11Session& session = sleepRun.session;
    if (!session.ok() || !session.startWindowManager())
        GTEST_SKIP() << "Xvfb, the tray host or the window manager did not start";
    const QString song = session.root() + QStringLiteral("/Song.wav");
    ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(60), song));
    ASSERT_TRUE(e2e::writeAudioPlaylist(session, {song}));
    sleepRun.keepDataFile();
    ScopedEnvironment env;
    env.set("ORVALEN_CD_DEVICES", disc);
    session.setSetting(QStringLiteral("SleepPlayOption"), QStringLiteral("1"));
    session.setSetting(QStringLiteral("SleepMinutes"), QStringLiteral("30"));
    // The sleep window at the left, the players at the right: the player kept in front leaves
    // the options in sight.
    session.setSetting(QStringLiteral("SleepTimerLeft"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("SleepTimerTop"), QStringLiteral("1500"));
    for (const char* place : {"AudioLeft", "CDLeft"})
        session.setSetting(QLatin1String(place), QStringLiteral("8400"));
    for (const char* place : {"AudioTop", "CDTop"})
        session.setSetting(QLatin1String(place), QStringLiteral("0"));
    sleepRun.start(0, {QStringLiteral("//sleep")});
    QString report;
    ASSERT_TRUE(session.waitForReport([](const QString& r) { return windowShown(r, QStringLiteral("SleepTimer")); },
        testsupport::wallBound(15000), &report));

    ASSERT_TRUE(e2e::click(
        session, e2e::controlOnScreen(report, QStringLiteral("SleepTimer"), QStringLiteral("sleepButton")).center()));
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) { return windowShown(r, QStringLiteral("PlayAudio")) && captionMinutes(r) == 30; },
        testsupport::wallBound(15000), &report))
        << report.toStdString();
    // The player has the activation, as the timer's start leaves it.
    ASSERT_TRUE(e2e::waitForActiveWindow(session, QStringLiteral("Audio Player"), testsupport::wallBound(10000)))
        << e2e::activeWindowTitle(session).toStdString();

    // The options have no caption in the report: "Compact disk (CD)" is the lower of the two.
    report = session.inspect();
    const QRect window = e2e::lineRect(report, QStringLiteral("SleepTimer"), QStringLiteral("SleepTimer"));
    std::optional<QRect> cd;
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QStringLiteral("SleepTimer\tplayOption\t")))
            continue;
        const auto option = e2e::lineOf(line, QStringLiteral("SleepTimer"), QStringLiteral("playOption"));
        const QRect place(option->twips.topLeft() / 15, option->twips.size() / 15);
        if (!cd || place.top() > cd->top())
            cd = place;
    }
    ASSERT_TRUE(cd.has_value()) << report.toStdString();
    cd->translate(window.topLeft());
    ASSERT_TRUE(e2e::click(session, cd->center()));
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            return windowShown(r, QStringLiteral("PlayCD")) && !windowShown(r, QStringLiteral("PlayAudio"));
        },
        testsupport::wallBound(15000), &report))
        << report.toStdString();
    e2e::screenPicture(session, QStringLiteral("sleep-cd"));
    const auto button = e2e::lineOf(report, QStringLiteral("SleepTimer"), QStringLiteral("sleepButton"));
    ASSERT_TRUE(button.has_value()) << report.toStdString();
    EXPECT_EQ(button->text, QStringLiteral("Turn &Off")) << "the timer runs on";
    EXPECT_GE(captionMinutes(report), 29) << report.toStdString();
    EXPECT_EQ(session.setting(QStringLiteral("SleepPlayOption")), QStringLiteral("2"));
}

// A playlist whose song is damaged: the player started by the sleep timer says so in a message
// box, and the sleep timer's end, which closes the player, takes the message with it; nothing of
// it is left on the X server's screen.
TEST(SleepTimerE2E, TheEndTakesAwayTheMessageOfThePlayerItCloses)
{
    SleepRun sleepRun;
    if (toolsMissing())
        GTEST_SKIP() << "trayer or xdotool is not available";
    if (!sleepRun.session.ok() || !sleepRun.session.startWindowManager())
        GTEST_SKIP() << "Xvfb, the tray host or the window manager did not start";
    e2e::X11Session& session = sleepRun.session;
    const QString damaged = session.root() + QStringLiteral("/damaged.mp3");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
    }
    ASSERT_TRUE(e2e::writeAudioPlaylist(session, {damaged}));
    sleepRun.keepDataFile();
    ScopedEnvironment env;
    // Four times the speed: the end countdown 15 seconds after turning on, for 15 seconds.
    env.set("ORVALEN_TEST_TIME_SCALE", QStringLiteral("4"));
    session.setSetting(QStringLiteral("SleepPlayOption"), QStringLiteral("1"));
    session.setSetting(QStringLiteral("SleepMinutes"), QStringLiteral("2"));
    session.setSetting(QStringLiteral("SleepWindowsShutdown"), QStringLiteral("0"));
    sleepRun.start(0, {QStringLiteral("//sleep")});
    QString report;
    ASSERT_TRUE(session.waitForReport([](const QString& r) { return windowShown(r, QStringLiteral("SleepTimer")); },
        testsupport::wallBound(15000), &report));
    e2e::waitForActiveWindow(session, QStringLiteral("Sleep Timer"), testsupport::wallBound(5000));
    ASSERT_TRUE(e2e::click(
        session, e2e::controlOnScreen(report, QStringLiteral("SleepTimer"), QStringLiteral("sleepButton")).center()));
    ASSERT_TRUE(session.waitForReport(&e2e::invalidFileBoxShown, testsupport::wallBound(20000), &report))
        << report.toStdString();
    const auto box = e2e::lineOf(report, QStringLiteral("MessageBox"), QStringLiteral("MessageBox"));
    ASSERT_TRUE(box);
    const QString boxTitle = box->text;
    const auto boxShownOnScreen = [&] {
        return !e2e::outputOf(session, QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QLatin1Char('^') + QRegularExpression::escape(boxTitle) + QLatin1Char('$')})
                    .isEmpty();
    };
    EXPECT_TRUE(boxShownOnScreen()) << "the message shows on the screen";

    // The end: the countdown comes and goes, the player closes.
    ASSERT_TRUE(session.waitForReport([](const QString& r) { return windowShown(r, QStringLiteral("SleepExecute")); },
        testsupport::wallBound(40000), &report))
        << report.toStdString();
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            return !r.isEmpty() && !windowShown(r, QStringLiteral("SleepExecute"))
                && !windowShown(r, QStringLiteral("PlayAudio"));
        },
        testsupport::wallBound(40000), &report))
        << report.toStdString();
    EXPECT_TRUE(session.waitForReport([](const QString& r) { return !r.isEmpty() && !e2e::invalidFileBoxShown(r); },
        testsupport::wallBound(5000), &report))
        << "the message of the closed player is left\n"
        << report.toStdString();
    EXPECT_TRUE(e2e::waitUntil([&] { return !boxShownOnScreen(); }, testsupport::wallBound(5000)))
        << "the message's window still shows on the screen";
}
