/*
 * Drives the end countdown window through its last minute by calling its tick handler directly,
 * then checks what the end, the shutdown and Cancel do. The players, the mute and the power
 * request end in the fixture's recorders, so the order of the calls can be compared and no machine
 * is switched off. The last two tests compare both sleep windows with stored reference pictures,
 * which needs their timers stopped first. Tests that open several windows in turn unload each one
 * and flush its deferred deletion before the next.
 */
#include <QLabel>
#include <QTimer>

#include "ReferenceImage.h"
#include "SleepTestSupport.h"
#include "controls/input/NumberBox.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

using platform::shutdown::Outcome;
using sleeptest::SleepFixture;

class SleepExecuteTest : public SleepFixture {
protected:
    // The end countdown as the sleep timer leaves it: loaded, laid out, counting and shown.
    SleepExecute* handOver(bool shutdown)
    {
        // The compact layout is the one without the shutdown line, so it must be chosen before the
        // window is shown. Timer1 really runs, but the tests make their ticks by hand and do not
        // wait for it.
        SleepExecute* execute = SleepExecute::instance();
        if (!shutdown)
            execute->setCompactLayout();
        execute->Timer1->start();
        execute->show();
        return execute;
    }
};

TEST_F(SleepExecuteTest, CountsTheLastMinuteDownAndEndsOnTheSixtyFirstTick)
{
    // Stands for the mute found when the sleep timer was loaded. The fixture's own mute is off, so
    // the single write of true at the end can only come from this saved value.
    OrvalenModule::SavedMasterMute = true;
    SleepExecute* execute = handOver(false);
    EXPECT_EQ(execute->CounterDisplay->text(), QStringLiteral("60"));
    // The window already shows 60, so sixty ticks lead from 59 to 0, and Cancel stays usable even
    // at 0. The actions belong to the tick after that.
    for (int expected = 59; expected >= 0; --expected) {
        execute->Timer1_Timer();
        ASSERT_EQ(execute->CounterDisplay->text(), QString::number(expected));
        ASSERT_TRUE(execute->cancelButton->isEnabled());
    }
    EXPECT_TRUE(calls.isEmpty());
    // Unloading clears existing() at once but leaves the object until its deferred deletion is
    // processed. The guarded pointer proves that it is still there before its widgets are read
    // below.
    QPointer<SleepExecute> alive(execute);
    execute->Timer1_Timer();
    EXPECT_EQ(calls,
        (QStringList {QStringLiteral("unloadCdPlayer"), QStringLiteral("unloadPlaylistEditor"),
            QStringLiteral("unloadAudioPlayer")}));
    EXPECT_EQ(muteWrites, std::vector<bool> {true}) << "the mute as the sleep timer found it";
    EXPECT_TRUE(powerRequests.isEmpty());
    EXPECT_EQ(SleepExecute::existing(), nullptr);
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->CounterDisplay->text(), QStringLiteral("0"));
    EXPECT_FALSE(alive->cancelButton->isEnabled());
    EXPECT_FALSE(alive->isVisible());
}

TEST_F(SleepExecuteTest, TheEndWithTheShutdownAsksForAPowerOff)
{
    // A row gives the answer to the power request and what must follow: an accepted one calls
    // exitProgram, while the other two show one message and the program goes on. The refused text
    // carries the outcome's detail in brackets.
    const struct {
        const char* name;
        Outcome outcome;
        bool exits;
        const char* message;
    } cases[] = {
        {"accepted: the program leaves through its closing steps", {Outcome::Accepted, {}}, true, nullptr},
        {"refused: shown, and the program runs on", {Outcome::Refused, QStringLiteral("no")}, false,
            "Can't enable shutdown: You do not have the privileges to shutdown this system. [no]"},
        {"no logind: shown, and the program runs on",
            {Outcome::Failed, QStringLiteral("The name org.freedesktop.login1 was not provided")}, false,
            "ShutdownSystem failed: The name org.freedesktop.login1 was not provided"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorders belong to the fixture and would otherwise carry the previous row's entries
        // into this one. The outcome is set before the ticks because the last tick asks for it.
        calls.clear();
        messages.clear();
        powerRequests.clear();
        powerOutcome = c.outcome;
        SleepExecute* execute = handOver(true);
        EXPECT_FALSE(execute->ShutdownMessage->isHidden());
        EXPECT_EQ(execute->ShutdownMessage->text(), QStringLiteral("(the computer will be shut down)"));
        // 61 ticks: sixty down to 0 and one that ends the countdown.
        for (int tick = 0; tick < 61; ++tick)
            execute->Timer1_Timer();
        EXPECT_EQ(powerRequests, QStringList {QStringLiteral("PowerOff")});
        EXPECT_EQ(calls.contains(QStringLiteral("exitProgram")), c.exits);
        EXPECT_TRUE(calls.startsWith(QStringLiteral("unloadCdPlayer"))) << "the players close first";
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].prompt, QString::fromUtf8(c.message));
            EXPECT_EQ(messages[0].title, QStringLiteral("Sleep Timer"));
            EXPECT_EQ(SleepExecute::existing(), nullptr);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        // Whether the window is still registered after an accepted request is left open here, so
        // it is unloaded if present and the next row gets a fresh instance.
        if (SleepExecute* left = SleepExecute::existing())
            left->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SleepExecuteTest, CancelBringsBackTheSleepTimerSwitchedOffWithTheMusicPlaying)
{
    SleepExecute* execute = handOver(false);
    // Halfway, at 30, none of the end actions has run, so the empty lists below show that Cancel
    // itself neither closes a player nor writes the mute.
    for (int tick = 0; tick < 30; ++tick)
        execute->Timer1_Timer();
    execute->cancelButton_Click();
    EXPECT_EQ(SleepExecute::existing(), nullptr);
    SleepTimer* timer = SleepTimer::existing();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isVisible());
    EXPECT_FALSE(timer->IsOn());
    EXPECT_FALSE(sleepEntryEnabled) << "the tray's sleep entry waits for the window to close";
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(muteWrites.empty());
}

TEST_F(SleepExecuteTest, TheLayoutWithAndWithoutTheShutdownLine)
{
    const struct {
        const char* name;
        bool shutdown;
        double cancelTop;
        double height;
    } cases[] = {
        {"with the shut-down line", true, 2760, 3495},
        {"compact", false, 2160, 2985},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SleepExecute* execute = handOver(c.shutdown);
        // Without this a tick could change the 60 that the reference picture shows.
        execute->Timer1->stop();
        EXPECT_EQ(controls::TopTwips(execute->cancelButton), c.cancelTop);
        EXPECT_EQ(controls::HeightTwips(execute), c.height);
        EXPECT_EQ(controls::WidthTwips(execute->cancelButton), 1845);
        EXPECT_EQ(controls::HeightTwips(execute->cancelButton), 495);
        testsupport::expectMatchesReference(execute, QStringLiteral("tests/timers/sleep"),
            c.shutdown ? QStringLiteral("end-countdown-shutdown") : QStringLiteral("end-countdown"));
        execute->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SleepExecuteTest, TheSleepWindowLooksAsDrawn)
{
    const struct {
        const char* name;
        bool on;
    } cases[] = {
        {"sleep-timer-off", false},
        {"sleep-timer-on", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dataDir;
        // The variable must point to the new directory before the data file is opened, so that
        // each picture starts with just the one playlist.
        qputenv("ORVALEN_DATA_DIR", dataDir.path().toUtf8());
        openDataFile();
        addSelectedPlaylist(QStringLiteral("Night"), 1);
        // 0 selects neither the playlist (1) nor the CD (2).
        Settings::Write(Settings::SleepPlayOption, QStringLiteral("0"));
        SleepTimer* timer = load();
        timer->Form_Activate();
        if (c.on)
            timer->sleepButton_Click();
        // Timer2 moves the marquee; its handler is called by hand below, so the timer itself must
        // not add steps.
        timer->Timer1->stop();
        timer->Timer2->stop();
        timer->Timer7->stop();
        // The marquee at a fixed place, so that the picture does not depend on time: once round
        // and in again from the right edge, to 1500 twips.
        while (timer->MessageLeft() <= 0)
            timer->Timer2_Timer();
        while (timer->MessageLeft() > 1500)
            timer->Timer2_Timer();
        testsupport::expectMatchesReference(timer, QStringLiteral("tests/timers/sleep"), QString::fromUtf8(c.name));
        timer->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closes the data file before its temporary directory is removed at the end of the loop
        // body.
        DatabaseOperations::DbConnection.close();
    }
}
