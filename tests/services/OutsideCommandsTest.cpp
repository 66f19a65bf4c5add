// Commands from outside (hotkeys, hand-overs, timers' actions, tray entries) and the waits on the
// window's thread: what comes during a wait runs after it, from the event loop, in its order,
// never inside a wait opened meanwhile.

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

#include "services/CommonRoutines.h"
#include "services/OutsideCommands.h"

namespace {

// Delivers what the event loop holds, as the main loop would between two of its events.
void turnOfTheEventLoop()
{
    QCoreApplication::processEvents();
}

class OutsideCommandsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Nothing a test kept is left for the next one.
        turnOfTheEventLoop();
    }

    std::function<void()> note(const QString& name)
    {
        return [this, name] { ran << name; };
    }

    QStringList ran;
};

TEST_F(OutsideCommandsTest, WithNoWaitOpenACommandRunsAtOnce)
{
    OutsideCommands::Run(note(QStringLiteral("next")));
    EXPECT_EQ(ran, QStringList {QStringLiteral("next")});
}

TEST_F(OutsideCommandsTest, CommandsThatComeDuringAWaitRunAfterTheCodeThatWaitedInTheirOrder)
{
    {
        const OutsideCommands::Wait box;
        OutsideCommands::Run(note(QStringLiteral("next 1")));
        OutsideCommands::Run(note(QStringLiteral("next 2")));
        {
            const OutsideCommands::Wait nested;
            OutsideCommands::Run(note(QStringLiteral("next 3")));
        }
        // The inner wait's end is not the end of the waits.
        turnOfTheEventLoop();
        EXPECT_TRUE(ran.isEmpty()) << ran.join(QLatin1Char(',')).toStdString();
    }
    // The code that waited is still on its way when the box has gone: nothing runs in it.
    EXPECT_TRUE(ran.isEmpty());
    turnOfTheEventLoop();
    EXPECT_EQ(ran, (QStringList {QStringLiteral("next 1"), QStringLiteral("next 2"), QStringLiteral("next 3")}));
}

TEST_F(OutsideCommandsTest, KeptCommandsDoNotRunInsideAWaitOpenedBeforeTheirTurn)
{
    {
        const OutsideCommands::Wait box;
        OutsideCommands::Run(note(QStringLiteral("next")));
    }
    {
        // The next box opens before the event loop got to the kept command; its wait delivers
        // the posted run.
        const OutsideCommands::Wait nextBox;
        turnOfTheEventLoop();
        EXPECT_TRUE(ran.isEmpty());
    }
    turnOfTheEventLoop();
    EXPECT_EQ(ran, QStringList {QStringLiteral("next")});
}

TEST_F(OutsideCommandsTest, AKeptCommandThatWaitsHoldsTheRestUntilItsOwnWaitIsOver)
{
    std::optional<bool> secondRanInsideFirst;
    {
        const OutsideCommands::Wait box;
        OutsideCommands::Run([&] {
            ran << QStringLiteral("first");
            // The first opens a box of its own; the second must not run inside it.
            const OutsideCommands::Wait itsBox;
            turnOfTheEventLoop();
            secondRanInsideFirst = ran.contains(QStringLiteral("second"));
        });
        OutsideCommands::Run(note(QStringLiteral("second")));
    }
    turnOfTheEventLoop();
    turnOfTheEventLoop();
    ASSERT_TRUE(secondRanInsideFirst.has_value());
    EXPECT_FALSE(*secondRanInsideFirst);
    EXPECT_EQ(ran, (QStringList {QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(OutsideCommandsTest, ACommandThatComesBeforeTheKeptOnesHaveRunGoesBehindThem)
{
    {
        const OutsideCommands::Wait box;
        OutsideCommands::Run(note(QStringLiteral("kept")));
    }
    OutsideCommands::Run(note(QStringLiteral("later")));
    EXPECT_TRUE(ran.isEmpty());
    turnOfTheEventLoop();
    EXPECT_EQ(ran, (QStringList {QStringLiteral("kept"), QStringLiteral("later")}));
}

TEST_F(OutsideCommandsTest, RunOnceKeepsOneCopyOfAKeyWhileRunKeepsEveryPress)
{
    static const char handOver = 0;
    {
        const OutsideCommands::Wait box;
        for (int i = 0; i < 3; ++i) {
            OutsideCommands::RunOnce(&handOver, note(QStringLiteral("hand-over")));
            OutsideCommands::Run(note(QStringLiteral("press")));
        }
    }
    turnOfTheEventLoop();
    EXPECT_EQ(ran,
        (QStringList {
            QStringLiteral("hand-over"), QStringLiteral("press"), QStringLiteral("press"), QStringLiteral("press")}));
    // Once run, the key is free again.
    {
        const OutsideCommands::Wait box;
        OutsideCommands::RunOnce(&handOver, note(QStringLiteral("again")));
    }
    turnOfTheEventLoop();
    EXPECT_EQ(ran.last(), QStringLiteral("again"));
}

TEST_F(OutsideCommandsTest, AKeyHeldDownUnderABoxIsNotPlayedBackWithoutEnd)
{
    constexpr int kPresses = 5000;
    int count = 0;
    {
        const OutsideCommands::Wait box;
        for (int i = 0; i < kPresses; ++i)
            OutsideCommands::Run([&count] { ++count; });
    }
    turnOfTheEventLoop();
    EXPECT_GT(count, 0);
    EXPECT_LT(count, kPresses);
}

TEST_F(OutsideCommandsTest, DoEventsDeliversWaitingEventsAndKeepsTheCommandsTheyBring)
{
    bool delivered = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            delivered = true;
            OutsideCommands::Run(note(QStringLiteral("hotkey")));
        },
        Qt::QueuedConnection);
    OutsideCommands::DoEvents();
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_FALSE(OutsideCommands::Waiting());
    turnOfTheEventLoop();
    EXPECT_EQ(ran, QStringList {QStringLiteral("hotkey")});
}

// Exit's Yes kept behind a box, or a hotkey pressed under a box the closing steps ask: what is
// still kept when the end has begun would open a player or a song again under the closing steps.
TEST_F(OutsideCommandsTest, WhatIsKeptWhenTheProgramsEndHasBegunNeverRuns)
{
    struct Case {
        const char* name;
        // The end begins before the wait is over (a signal), or by a kept command (Exit's Yes).
        bool endsDuringTheWait;
    };
    for (const Case& c : {Case {"end during the wait", true}, Case {"end by a kept command", false}}) {
        SCOPED_TRACE(c.name);
        ran.clear();
        {
            const OutsideCommands::Wait box;
            OutsideCommands::Run(note(QStringLiteral("before")));
            OutsideCommands::Run([this, &c] {
                ran << QStringLiteral("exit");
                if (!c.endsDuringTheWait)
                    CommonRoutines::ExitInProgress = true;
            });
            OutsideCommands::Run(note(QStringLiteral("next")));
            if (c.endsDuringTheWait)
                CommonRoutines::ExitInProgress = true;
        }
        turnOfTheEventLoop();
        turnOfTheEventLoop();
        const QStringList expected
            = c.endsDuringTheWait ? QStringList {} : QStringList {QStringLiteral("before"), QStringLiteral("exit")};
        EXPECT_EQ(ran, expected) << ran.join(QLatin1Char(',')).toStdString();
        CommonRoutines::ExitInProgress = false;
        // Nothing of it is left to run later either, and the gate serves the next run as before.
        {
            const OutsideCommands::Wait box;
            OutsideCommands::Run(note(QStringLiteral("after")));
        }
        turnOfTheEventLoop();
        EXPECT_EQ(ran, expected + QStringList {QStringLiteral("after")});
    }
}

} // namespace
