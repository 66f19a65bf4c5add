/*
 * Checks how shutdown flags become a request, how the outcome of that request becomes a return
 * value or a thrown ShutdownError, and how logind is asked over D-Bus. The tests of flags and
 * errors put a recording action in place of the real one through SetAction, so the machine is left
 * alone. The test of the log installs no action and relies on an environment variable to divert
 * the requests. The fixture's tests skip ShutdownSystem and call RequestThroughLogind against a
 * mock on a private bus. Action and environment belong to the whole process, so their order of
 * setting and restoring matters.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include "LogindMock.h"
#include "TestSupport.h"
#include "platform/shutdown/SystemShutdown.h"

using namespace platform::shutdown;

namespace {

// Installs an action that records each request and answers `outcome`; the default comes back
// afterwards.
class RecordingAction {
public:
    explicit RecordingAction(const Outcome& outcome = {})
    {
        // The action holds a pointer to this object and its own copy of the outcome. The object
        // therefore has to stay where it is while the action is installed, and must not be copied
        // or moved.
        SetAction([this, outcome](Request request) {
            requests.push_back(request);
            return outcome;
        });
    }
    // Runs also when a failed ASSERT or an exception leaves the test early, so no action with a
    // dangling pointer stays installed for the next test.
    ~RecordingAction() { SetAction(nullptr); }
    std::vector<Request> requests;
};

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened reads as empty, so a missing log shows up as a failed
    // comparison.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SystemShutdown, FlagsOutsideTheRangeAreRefusedBeforeAnythingIsAsked)
{
    // The accepted range is 0 to 31: -1 and 32 lie just outside it, and the next test passes 31.
    // The lowest qint32 is written as a subtraction because 2147483648 does not fit an int before
    // the minus is applied.
    const struct {
        const char* name;
        qint32 flags;
        const char* description;
    } cases[] = {
        {"minus one", -1, "Invalid parameter to ShutdownSystem: -1"},
        {"one past the highest", 32, "Invalid parameter to ShutdownSystem: 32"},
        {"far below", -2147483647 - 1, "Invalid parameter to ShutdownSystem: -2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingAction action;
        try {
            ShutdownSystem(c.flags);
            // Reached only when the call returns normally; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error raised";
        } catch (const ShutdownError& error) {
            EXPECT_EQ(error.Number, kErrInvalidParameter);
            EXPECT_EQ(error.Description, QString::fromUtf8(c.description));
            EXPECT_TRUE(error.Source.endsWith(QStringLiteral(".mShutDown"))) << error.Source.toStdString();
        }
        // The action is declared outside the try block, so its record can still be read after the
        // error.
        EXPECT_TRUE(action.requests.empty());
    }
}

TEST(SystemShutdown, FlagsNameTheRequestMade)
{
    // Bit 2 decides first and gives a restart, then 1 or 8 gives a power off, and anything else is
    // a log off. So 13 = 8 + 4 + 1 powers off, 2 | 8 = 10 restarts, and 4 alone gives the same
    // request as 0.
    const struct {
        const char* name;
        qint32 flags;
        Request request;
    } cases[] = {
        {"log off", 0, Request::LogOff},
        {"forced log off", 4, Request::LogOff},
        {"shut down", 1, Request::PowerOff},
        {"power off", 8, Request::PowerOff},
        {"the sleep end: shut down, force, power off", 13, Request::PowerOff},
        {"restart", 2, Request::Reboot},
        {"restart wins over power off", 2 | 8, Request::Reboot},
        {"every bit", 31, Request::Reboot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingAction action;
        EXPECT_TRUE(ShutdownSystem(c.flags));
        // Has to be an ASSERT, since front() on an empty vector is undefined.
        ASSERT_EQ(action.requests.size(), 1u);
        EXPECT_EQ(action.requests.front(), c.request);
    }
}

TEST(SystemShutdown, RefusedAndFailedRequestsRaiseTheirErrors)
{
    // The outcome's text ends up in the error's description: in square brackets for a refusal,
    // after the colon for a failure.
    const struct {
        const char* name;
        Outcome outcome;
        quint32 number;
        const char* description;
    } cases[] = {
        {"not allowed without asking", {Outcome::Refused, QStringLiteral("challenge")}, kErrNoPrivilege,
            "Can't enable shutdown: You do not have the privileges to shutdown this system. [challenge]"},
        {"refused", {Outcome::Refused, QStringLiteral("no")}, kErrNoPrivilege,
            "Can't enable shutdown: You do not have the privileges to shutdown this system. [no]"},
        {"the call failed", {Outcome::Failed, QStringLiteral("Access denied")}, kErrShutdownFailed,
            "ShutdownSystem failed: Access denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingAction action(c.outcome);
        try {
            ShutdownSystem(13);
            ADD_FAILURE() << "no error raised";
        } catch (const ShutdownError& error) {
            EXPECT_EQ(error.Number, c.number);
            EXPECT_EQ(error.Description, QString::fromUtf8(c.description));
        }
    }
}

TEST(SystemShutdown, TheTestLogTakesEveryRequestInsteadOfTheSystem)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("power.log"));
    const QByteArray previous = qgetenv("ORVALEN_TEST_POWER_LOG");
    // Has to be set before the first ShutdownSystem call below, because no recording action stands
    // in for the system in this test.
    qputenv("ORVALEN_TEST_POWER_LOG", log.toUtf8());
    EXPECT_TRUE(ShutdownSystem(13));
    EXPECT_TRUE(ShutdownSystem(2));
    EXPECT_TRUE(ShutdownSystem(0));
    // Three calls leave three lines in call order, so each request is appended. A log off is
    // written as TerminateUser.
    EXPECT_EQ(readFile(log), QByteArray("PowerOff\nReboot\nTerminateUser\n"));

    // A log that cannot be written is a failed request, not a silent success.
    qputenv("ORVALEN_TEST_POWER_LOG", dir.filePath(QStringLiteral("missing/power.log")).toUtf8());
    EXPECT_THROW(ShutdownSystem(13), ShutdownError);
    qputenv("ORVALEN_TEST_POWER_LOG", previous);
    // qgetenv returns an empty array for an unset variable too, and qputenv would leave it set but
    // empty, so it is removed here.
    if (previous.isEmpty())
        qunsetenv("ORVALEN_TEST_POWER_LOG");
}

// logind on a private system bus. The bus stays for the whole suite, as a program keeps its one
// system-bus connection for its whole run; the mock is started anew with each answer.
class LogindOnPrivateBus : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!testsupport::LogindMock::available())
            return;
        s_logind = new testsupport::LogindMock;
        // A system-bus connection takes its address when it is opened, so this has to be in place
        // before the first one in the process.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", s_logind->address().toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete s_logind;
        s_logind = nullptr;
    }
    void SetUp() override
    {
        // A skip in SetUp also skips the test's body, but TearDown still runs, hence its own null
        // check.
        if (!s_logind)
            GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
        ASSERT_TRUE(s_logind->busRunning());
    }
    void TearDown() override
    {
        // Stops the mock and leaves the bus running, so each test begins with no logind on the
        // bus.
        if (s_logind)
            s_logind->stop();
    }

    // Static because GoogleTest builds a new fixture object for each test, while the bus is shared
    // by them all.
    static inline testsupport::LogindMock* s_logind = nullptr;
};

TEST_F(LogindOnPrivateBus, AnAllowedPowerOffIsCalledWithoutAskingTheUser)
{
    ASSERT_TRUE(s_logind->start(QStringLiteral("yes")));
    const Outcome outcome = RequestThroughLogind(Request::PowerOff);
    EXPECT_EQ(outcome.status, Outcome::Accepted) << outcome.text.toStdString();
    const QByteArray log = s_logind->log();
    EXPECT_TRUE(log.contains("CanPowerOff")) << log.constData();
    // "CanPowerOff" contains "PowerOff" too, so the argument is part of the search. False is
    // logind's "interactive" argument: the user is not to be asked for authorisation.
    EXPECT_TRUE(log.contains("PowerOff False")) << log.constData();
}

TEST_F(LogindOnPrivateBus, AnyOtherAnswerIsARefusalWithoutACall)
{
    const char* answers[] = {"no", "challenge", "na"};
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(s_logind->start(QString::fromUtf8(answer)));
        const Outcome outcome = RequestThroughLogind(Request::PowerOff);
        EXPECT_EQ(outcome.status, Outcome::Refused);
        // The answer is passed on word for word, which is where a text such as [challenge] in the
        // error's description comes from.
        EXPECT_EQ(outcome.text, QString::fromUtf8(answer));
        EXPECT_FALSE(s_logind->log().contains("PowerOff False")) << s_logind->log().constData();
    }
}

TEST_F(LogindOnPrivateBus, NoLogindOnTheBusIsAFailureWithTheBusMessage)
{
    // The mock is deliberately not started: the bus answers, but nobody on it owns logind's name.
    const Outcome outcome = RequestThroughLogind(Request::PowerOff);
    EXPECT_EQ(outcome.status, Outcome::Failed);
    EXPECT_FALSE(outcome.text.isEmpty());
}
