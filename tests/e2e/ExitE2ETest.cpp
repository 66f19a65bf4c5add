// The tray's Exit on the real program: its question with the alarm lines, No keeping the program
// running, Yes ending it with the closing steps done.

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

const QString kAlarmLine = QStringLiteral("(The alarm clock is currently running!");

bool menuShown(const QString& report)
{
    static const QRegularExpression row(
        QStringLiteral("^[^\\t]*\\tMenuTray\\tQMenu\\t[^\\t]*\\tvisible=1\\t"), QRegularExpression::MultilineOption);
    return row.match(report).hasMatch();
}

bool questionShown(const QString& report)
{
    return report.contains(kAlarmLine) && report.contains(QStringLiteral("\tMessageBox\t"));
}

// Right-clicks the icon and takes the menu's last entry, Exit; the report that shows the question.
QString askToExit(const e2e::X11Session& session)
{
    const QRect icon = session.dockedIcon();
    EXPECT_TRUE(icon.isValid());
    e2e::runOnDisplay(session, QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
            QStringLiteral("click"), QStringLiteral("3")});
    if (!session.waitForReport(&menuShown, testsupport::wallBound(10000)))
        return QString();
    e2e::runOnDisplay(session, QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("Up"),
            QStringLiteral("Return")});
    QString report;
    session.waitForReport(&questionShown, testsupport::wallBound(10000), &report);
    return report;
}

// With the trace on, the program names on its error output the road that started its closing
// steps, before the first of them.
const QStringList kTraceOn {QStringLiteral("env"), QStringLiteral("ORVALEN_START_TRACE=1")};

// The roads the trace of an ended program named, in their order; each is expected before the
// closing steps began.
QStringList closingRoads(QProcess& program)
{
    const QString trace = QString::fromUtf8(program.readAllStandardError());
    const qsizetype begun = trace.indexOf(QStringLiteral("closing: begun"));
    QStringList roads;
    static const QRegularExpression road(QStringLiteral("closing road: ([^\n]*)"));
    for (auto it = road.globalMatch(trace); it.hasNext();) {
        const auto m = it.next();
        EXPECT_TRUE(begun < 0 || m.capturedStart() < begun) << m.captured().toStdString();
        roads << m.captured(1);
    }
    EXPECT_GE(begun, 0) << trace.toStdString();
    return roads;
}

// Two playlists, the question on Exit with the alarm's lines, no player (the fixture's songs are
// placeholders the player would refuse with a box), the update check's server out of reach: the
// program started with the trace on, once its icon is in the tray. The test is skipped without
// xdotool or a tray host.
void startForTheQuestion(e2e::X11Session& session, QProcess*& program)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "trayer or xdotool is not available";
    if (!session.ok() || !session.startWindowManager())
        GTEST_SKIP() << "Xvfb, the window manager or the tray host did not start";
    ASSERT_TRUE(session.prepareNormalStart(false, 2));
    session.setSetting(QStringLiteral("ShowExitPrompt"), QStringLiteral("1"));
    session.setSetting(QStringLiteral("AlarmStatus"), QStringLiteral("On"));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    const QString unreachable = e2e::unreachableDownloadUrl();
    ASSERT_FALSE(unreachable.isEmpty());
    session.setSetting(QStringLiteral("DownloadURL"), unreachable);
    program = session.start({}, kTraceOn, QProcess::SeparateChannels);
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(20000)));
}

} // namespace

TEST(ExitE2E, TheQuestionNamesTheAlarmNoKeepsRunningYesEndsWithTheClosingSteps)
{
    e2e::X11Session session;
    QProcess* program = nullptr;
    ASSERT_NO_FATAL_FAILURE(startForTheQuestion(session, program));
    if (IsSkipped())
        return;

    QString report = askToExit(session);
    ASSERT_TRUE(questionShown(report)) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Are you sure you wish to exit the Orvalen program?")));
    EXPECT_TRUE(report.contains(QStringLiteral("Exiting will prevent the alarm clock from executing.)")));
    ASSERT_TRUE(e2e::clickMessageBoxButton(session, report, QStringLiteral("MsgButton1"))); // No
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) { return !r.isEmpty() && !questionShown(r); }, testsupport::wallBound(10000), &report))
        << report.toStdString();
    EXPECT_TRUE(e2e::X11Session::trayShown(report)) << "still running, icon in the tray";
    EXPECT_EQ(program->state(), QProcess::Running);

    report = askToExit(session);
    ASSERT_TRUE(questionShown(report)) << report.toStdString();
    QElapsedTimer sinceYes;
    sinceYes.start();
    ASSERT_TRUE(e2e::clickMessageBoxButton(session, report, QStringLiteral("MsgButton0"))); // Yes
    ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(3000) + 200)));
    std::cout << "[ measured ] ended " << sinceYes.elapsed() << " ms after Yes" << std::endl;
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_FALSE(session.dockedIcon().isValid()) << "the icon has left the tray";
    EXPECT_FALSE(session.setting(QStringLiteral("FindSongTop")).isEmpty());
    e2e::expectClosingStepsRan(session, 2);
    // No named no road; Yes named the menu's.
    EXPECT_EQ(closingRoads(*program), QStringList {QStringLiteral("Exit menu")});
}

namespace {

// How many Exit questions the report shows.
int exitQuestions(const QString& report)
{
    static const QRegularExpression question(
        QStringLiteral("^MessageBox\\tMsgText\\t[^\\n]*Are you sure you wish to exit"),
        QRegularExpression::MultilineOption);
    int count = 0;
    for (auto it = question.globalMatch(report); it.hasNext(); it.next())
        ++count;
    return count;
}

bool updateBoxShown(const QString& report)
{
    const auto box = e2e::lineOf(report, QStringLiteral("UpdateMessage"), QStringLiteral("UpdateMessage"));
    return box && box->visible;
}

} // namespace

// Exit chosen twice: one question, brought to the front. Then the update check's box (its server
// out of reach) opened from the tray over it, and the user turning back to the question: its Yes
// ends the program at once although the later box was never answered. Each box used to wait in a
// loop of its own: a second Exit stacked a second question, and Yes let the program run on until
// the later box was answered.
TEST(ExitE2E, ExitChosenTwiceAsksOnceAndItsYesEndsTheProgramWhileALaterBoxIsOpen)
{
    e2e::X11Session session;
    QProcess* program = nullptr;
    ASSERT_NO_FATAL_FAILURE(startForTheQuestion(session, program));
    if (IsSkipped())
        return;

    QString report = askToExit(session);
    ASSERT_EQ(exitQuestions(report), 1) << report.toStdString();
    askToExit(session);
    EXPECT_TRUE(e2e::waitForActiveWindow(session, QStringLiteral("Exit"), testsupport::wallBound(5000)))
        << "the question came to the front; active: " << e2e::activeWindowTitle(session).toStdString();
    report = session.inspect();
    EXPECT_EQ(exitQuestions(report), 1) << report.toStdString();

    ASSERT_TRUE(e2e::chooseTrayEntry(session, {QStringLiteral("mnuVersion")}));
    ASSERT_TRUE(session.waitForReport(&updateBoxShown, testsupport::wallBound(10000), &report)) << report.toStdString();
    ASSERT_TRUE(e2e::waitForActiveWindow(session, QStringLiteral("Update"), testsupport::wallBound(5000)));

    // Back to the (first) question, as the user would click on it, and its Yes.
    ASSERT_EQ(e2e::runOnDisplay(session, QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral("^Exit$"), QStringLiteral("windowactivate"), QStringLiteral("--sync")}),
        0);
    report = session.inspect();
    EXPECT_TRUE(updateBoxShown(report)) << report.toStdString();
    e2e::screenPicture(session, QStringLiteral("exit-question-over-update-box"));
    QElapsedTimer sinceYes;
    sinceYes.start();
    ASSERT_TRUE(e2e::clickMessageBoxButton(session, report, QStringLiteral("MsgButton0"))); // Yes
    const bool ended = program->waitForFinished(int(testsupport::wallBound(3000)));
    std::cout << "[ measured ] " << (ended ? "ended " : "still running ") << sinceYes.elapsed() << " ms after Yes"
              << std::endl;
    ASSERT_TRUE(ended) << "the program runs on while the update box waits\n"
                       << session.inspect().toStdString() << e2e::threadStacks(program->processId()).toStdString();
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    e2e::expectClosingStepsRan(session, 2);
    EXPECT_EQ(closingRoads(*program), QStringList {QStringLiteral("Exit menu")});
}

namespace {

// Reads the session manager's lines until `line` has come `times` times in all; false when the
// time is up first.
bool waitForManagerLine(QProcess& manager, const QByteArray& line, int times, int* seen, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (*seen < times) {
        if (manager.canReadLine()) {
            if (manager.readLine().trimmed() == line)
                ++*seen;
            continue;
        }
        if (timer.elapsed() > timeoutMs)
            return false;
        manager.waitForReadyRead(100);
    }
    return true;
}

} // namespace

// The desktop's session manager saves the session right after the icon docked, after a window
// report and with the tray's menu opened: a save is no end of the session, the program runs on.
// At the session's end it runs its closing steps and ends.
TEST(ExitE2E, ASessionSaveLeavesTheProgramRunningAndTheSessionsEndEndsIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "trayer or xdotool is not available";
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or the tray host did not start";
    session.giveTheEndRoom();
    QProcess manager;
    manager.start(QStringLiteral(ORVALEN_SESSION_MANAGER), QStringList());
    ASSERT_TRUE(manager.waitForStarted(5000));
    QElapsedTimer timer;
    timer.start();
    while (!manager.canReadLine() && timer.elapsed() < testsupport::wallBound(5000))
        manager.waitForReadyRead(100);
    const QString address = QString::fromUtf8(manager.readLine().trimmed());
    ASSERT_TRUE(address.startsWith(QStringLiteral("SESSION_MANAGER=local/"))) << address.toStdString();
    ASSERT_TRUE(session.prepareNormalStart(false, 2));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));

    constexpr int kRounds = 20;
    int registered = 0;
    int saved = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const bool last = round == kRounds - 1;
        if (last)
            session.setSetting(QStringLiteral("FindSongLeft"), QString());
        QProcess* program = session.start({}, kTraceOn + QStringList {address}, QProcess::SeparateChannels);
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000))));
        // Registered, and saved once at once.
        ASSERT_TRUE(
            waitForManagerLine(manager, "registered", round + 1, &registered, int(testsupport::wallBound(10000))));
        ASSERT_TRUE(waitForManagerLine(manager, "saved", 2 * round + 1, &saved, int(testsupport::wallBound(10000))));

        ASSERT_EQ(program->state(), QProcess::Running) << "the program ended at the session's first save";
        // One window report through `orvalen --inspect`, then the tray's menu.
        QProcess ask;
        ask.setProcessEnvironment(session.environment());
        ask.start(e2e::X11Session::binary(), {QStringLiteral("--inspect")});
        ASSERT_TRUE(ask.waitForFinished(int(testsupport::wallBound(15000))));
        EXPECT_EQ(ask.exitCode(), 0);
        const QRect icon = session.dockedIcon();
        ASSERT_TRUE(icon.isValid());
        e2e::runOnDisplay(session, QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                QStringLiteral("click"), QStringLiteral("3")});
        ASSERT_TRUE(session.waitForReport(&menuShown, int(testsupport::wallBound(10000))));

        // The session is saved with the menu open.
        manager.write("checkpoint\n");
        ASSERT_TRUE(waitForManagerLine(manager, "saved", 2 * round + 2, &saved, int(testsupport::wallBound(10000))));
        e2e::runOnDisplay(session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QString report;
        EXPECT_TRUE(
            session.waitForReport([](const QString& r) { return e2e::X11Session::trayShown(r) && !menuShown(r); },
                int(testsupport::wallBound(10000)), &report))
            << report.toStdString();
        ASSERT_EQ(program->state(), QProcess::Running) << "the program ended at the session's save";

        if (last) {
            // Saved for the session's end; then the manager tells it to end.
            manager.write("logout\n");
            ASSERT_TRUE(
                waitForManagerLine(manager, "saved", 2 * round + 3, &saved, int(testsupport::wallBound(10000))));
            ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(10000))));
        } else {
            program->terminate();
            ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(10000))));
        }
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        EXPECT_EQ(closingRoads(*program),
            QStringList {last ? QStringLiteral("quit request (session manager)") : QStringLiteral("SIGTERM")});
    }
    e2e::expectClosingStepsRan(session, 2);
    manager.closeWriteChannel();
    manager.waitForFinished(3000);
}
