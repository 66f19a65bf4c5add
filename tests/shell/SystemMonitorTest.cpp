/*
 * Checks the services that tie the main window to the desktop: watching it for system commands and
 * activation, notices about folders on the desktop, the trimmed window menu and the tray tip. The
 * tests install a hook, then either send an event through a watched window or call the handler
 * directly, and compare what the hook recorded. Hooks and the message responder are global and
 * capture locals by reference, so a test that installs one puts an empty one back before it ends.
 * The watch and the folder registration each accept one start at a time and need a matching stop.
 */
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/SystemMonitor.h"
#include "uiservices/TrayIcon.h"

using OrvalenModule::TransportAction;

TEST(SystemMonitor, SubclassingTwiceFailsWithTheMessage)
{
    QWidget window;
    QStringList prompts;
    // Answers the message box in place of a user, so the failing call returns at once and its text
    // can be examined.
    MsgDefs::SetTestResponder([&](const QString& prompt, int flags, const QString&) {
        prompts << prompt;
        EXPECT_EQ(flags, 16);
        return 1;
    });
    EXPECT_TRUE(SystemMonitor::SubclassMainWindow(&window));
    EXPECT_FALSE(SystemMonitor::SubclassMainWindow(&window));
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].startsWith("Unable to successfully subclass &H"));
    // The fixed text is 34 characters long including "&H", so what follows is the window id in
    // upper-case hex.
    EXPECT_EQ(prompts[0].mid(34), QString::number(window.winId(), 16).toUpper());
    // The refused second attempt left the first watch intact, so it can be ended exactly once.
    EXPECT_TRUE(SystemMonitor::UnsubclassMainWindow(&window));
    EXPECT_FALSE(SystemMonitor::UnsubclassMainWindow(&window));
    MsgDefs::SetTestResponder({});
}

TEST(SystemMonitor, SystemCommandsRunTheirTransportAction)
{
    QList<int> ran;
    OrvalenModule::SetTransportActionHook([&](TransportAction a) { ran << int(a); });
    // Two ranges of seven ids lead to the same actions, each counted from its first id: 1014 -
    // 1011 = 3 and 1027 - 1021 = 6. The ids just outside, 1010, 1018, 1020 and 1028, are refused
    // and run nothing.
    const struct {
        int id;
        int action; // -1: not a command of the table
    } cases[] = {{1011, 0}, {1014, 3}, {1017, 6}, {1021, 0}, {1027, 6}, {1018, -1}, {1010, -1}, {1020, -1}, {1028, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.id);
        // Emptied down to no storage, as the expected empty list is: Qt's list comparison hands
        // memcmp a null pointer for an empty list with storage beside one without, where the
        // undefined-behaviour sanitizer stops.
        ran = {};
        EXPECT_EQ(OrvalenModule::HandleTaskbarMenuCommand(c.id), c.action >= 0) << c.id;
        EXPECT_EQ(ran, c.action >= 0 ? QList<int> {c.action} : QList<int> {}) << c.id;
    }

    // A command sent to the watched main window runs its action and still reaches the window.
    QWidget window;
    ASSERT_TRUE(SystemMonitor::SubclassMainWindow(&window));
    ran.clear();
    SystemMonitor::SystemCommandEvent event(1012);
    // sendEvent delivers before it returns, so the list can be compared without running the event
    // loop.
    QApplication::sendEvent(&window, &event);
    EXPECT_EQ(ran, QList<int> {int(TransportAction::Pause)});
    SystemMonitor::UnsubclassMainWindow(&window);
    OrvalenModule::SetTransportActionHook({});
}

TEST(SystemMonitor, ActivationCallsTheHandOverOnlyWhileWatched)
{
    int activations = 0;
    OrvalenModule::SetApplicationActivatedHook([&] { ++activations; });
    QWidget window;
    ASSERT_TRUE(SystemMonitor::SubclassMainWindow(&window));
    // The signal is emitted by hand, so the result does not depend on a window manager giving or
    // taking the focus.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(activations, 0);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(activations, 1);
    SystemMonitor::UnsubclassMainWindow(&window);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(activations, 1);
    OrvalenModule::SetApplicationActivatedHook({});
}

TEST(SystemMonitor, ShellNoticesCallTheFolderHookForFolderEventsOnly)
{
    int calls = 0;
    OrvalenModule::SetFolderChangedHook([&] { ++calls; });
    for (qint64 event : {8, 16, 131072})
        SystemMonitor::OnShellNotify(0, event);
    // 0x7fffffff has the bits of all three folder events set and is still ignored, so an event is
    // compared as a whole value and not bit by bit. The count runs over both loops and must end at
    // 3.
    for (qint64 event : {0, 1, 2, 4, 32, 0x7fffffff})
        SystemMonitor::OnShellNotify(0, event);
    EXPECT_EQ(calls, 3);

    QWidget window;
    EXPECT_TRUE(SystemMonitor::StartShellNotify(&window));
    EXPECT_FALSE(SystemMonitor::StartShellNotify(&window)); // keeps the first registration
    EXPECT_TRUE(SystemMonitor::StopShellNotify());
    EXPECT_FALSE(SystemMonitor::StopShellNotify());
    OrvalenModule::SetFolderChangedHook({});
}

TEST(SystemMonitor, TheDesktopNoticesAreFoldersMadeRemovedOrRenamedAndNothingElse)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // Set before the desktop folder is asked for, because its location derives from HOME. The
    // assertion below ends the test before anything is created if the folder still lies elsewhere.
    qputenv("HOME", home.path().toUtf8());
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    ASSERT_TRUE(desktop.startsWith(home.path())) << desktop.toStdString();
    ASSERT_TRUE(QDir().mkpath(desktop));

    QList<qint64> notices;
    // Counts into the last element. Each case appends a 0 first, so notices are booked to the
    // change being made, and the list is not empty when the first one arrives.
    OrvalenModule::SetFolderChangedHook([&] { ++notices.last(); });
    QWidget window;
    ASSERT_TRUE(SystemMonitor::StartShellNotify(&window));
    // What each change gives: the number of folder notices once the change has been seen.
    const struct {
        const char* name;
        std::function<bool()> change;
        int notices;
    } cases[] = {
        {"a file written",
            [&] {
                QFile f(desktop + "/notes.txt");
                return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
            },
            0},
        {"a file removed", [&] { return QFile::remove(desktop + "/notes.txt"); }, 0},
        {"a folder made", [&] { return QDir(desktop).mkdir("Music"); }, 1},
        {"a file inside that folder",
            [&] {
                QFile f(desktop + "/Music/song.txt");
                return f.open(QIODevice::WriteOnly);
            },
            0},
        {"a folder renamed", [&] { return QDir(desktop).rename("Music", "Songs"); }, 1},
        {"a folder removed", [&] { return QDir(desktop + "/Songs").removeRecursively(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notices << 0;
        ASSERT_TRUE(c.change());
        // Every case waits at least 300 ms, which gives a surplus notice time to appear, and up to
        // 5 s while an expected one is still missing.
        QElapsedTimer timer;
        timer.start();
        // Notices arrive through the event loop; a change with none gets the same time to show one.
        while (timer.elapsed() < 300 || (notices.last() < c.notices && timer.elapsed() < 5000))
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(notices.last(), c.notices);
    }
    EXPECT_TRUE(SystemMonitor::StopShellNotify());
    OrvalenModule::SetFolderChangedHook({});
    // Other tests in the same process read HOME as well.
    qputenv("HOME", oldHome);
}

TEST(SystemMenu, TrimmingLeavesSizeMinimizeAndClose)
{
    QMenu menu;
    for (const char* caption : {"Restore", "Move", "Size", "Minimize", "Maximize", "-", "Close"}) {
        // Qt would show "-" as an ordinary entry, so the separator is added explicitly. It still
        // counts as a position.
        if (qstrcmp(caption, "-") == 0)
            menu.addSeparator();
        else
            menu.addAction(QLatin1String(caption));
    }
    // The result fits positions counted from the end: with n entries, n-7, n-6, n-3 and n-2 go.
    // For seven that is 0, 1, 4 and 5, which are Restore, Move, Maximize and the separator; for
    // three it is -4, -3, 0 and 1.
    OrvalenModule::TrimSystemMenu(&menu);
    QStringList left;
    for (QAction* a : menu.actions())
        left << a->text();
    EXPECT_EQ(left, (QStringList {"Size", "Minimize", "Close"}));

    QMenu shortMenu; // fewer than seven entries: negative positions are passed over
    shortMenu.addAction("A");
    shortMenu.addAction("B");
    shortMenu.addAction("C");
    OrvalenModule::TrimSystemMenu(&shortMenu);
    ASSERT_EQ(shortMenu.actions().size(), 1); // positions 1 and 0 go
    EXPECT_EQ(shortMenu.actions().first()->text(), "C");
    QMenu empty;
    // Neither an empty menu nor a null pointer may crash the call; there is no result to compare.
    OrvalenModule::TrimSystemMenu(&empty);
    OrvalenModule::TrimSystemMenu(nullptr);
}

TEST(TrayIcon, TipIsTheTextOrTheCaptionCutTo128Characters)
{
    EXPECT_EQ(TrayIcon::TipFor("Orvalen", " Orvalen"), "Orvalen");
    // The caption stands in when the text is empty and keeps its leading space.
    EXPECT_EQ(TrayIcon::TipFor("", " Orvalen"), " Orvalen");
    EXPECT_EQ(TrayIcon::TipFor(QString(200, 'x'), "c").size(), 128);
    EXPECT_EQ(TrayIcon::TipFor(QString(128, 'y'), "c"), QString(128, 'y'));
    // No tray on the offscreen platform: adding reports it and leaves no icon.
    QWidget owner;
    testing::internal::CaptureStderr();
    TrayIcon::AddTrayIcon(&owner, "Orvalen");
    TrayIcon::AddTrayIcon(&owner, "Orvalen");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(TrayIcon::IsShown());
    // The first and last places of the message are the same, so the second call does not report it
    // again.
    EXPECT_EQ(err.find("no system tray"), err.rfind("no system tray"));
    TrayIcon::RemoveTrayIcon(&owner); // before it was ever added: harmless
}
