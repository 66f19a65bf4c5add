// Two sessions of one user on one data folder: copies started with another runtime folder
// than the running copy's hand over to it or give up with a message, and never touch the data
// file; the folder is free for the next copy once the running one has ended.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"
#include "platform/instance/DataFolderLock.h"
#include "platform/instance/SingleInstance.h"
#include "shell/OrvalenMain.h"

namespace {

// The data folder's files with their identity and time: a copy that only looked at the folder
// leaves this as it was.
QString dataFolderState(const QString& folder)
{
    QString state;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        struct stat st { };
        ::stat(QFile::encodeName(info.filePath()).constData(), &st);
        state += QStringLiteral("%1 %2 %3 %4.%5\n")
                     .arg(info.fileName())
                     .arg(qulonglong(st.st_ino))
                     .arg(qlonglong(st.st_size))
                     .arg(qlonglong(st.st_mtim.tv_sec))
                     .arg(qlonglong(st.st_mtim.tv_nsec));
    }
    return state;
}

// The state once the running copy's own writes right after its icon (the playlist choice it
// stores) are done: no journal, and the same in two looks a moment apart.
QString settledDataFolderState(const QString& folder)
{
    QString last;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QString now = dataFolderState(folder);
        if ((now == last && !now.contains(QStringLiteral("-journal ")))
            || timer.elapsed() > testsupport::wallBound(10000))
            return now;
        last = now;
        QThread::msleep(300);
    }
}

// A copy of another session: its own runtime folder (and settings folder, when given).
class OtherSession {
public:
    OtherSession(const e2e::X11Session& session, const QString& name, bool ownSettings)
        : m_runtime(session.root() + QStringLiteral("/runtime-") + name)
        , m_settings(ownSettings ? session.root() + QStringLiteral("/config-") + name : session.configDir())
        , m_report(session.root() + QStringLiteral("/inspect-") + name + QStringLiteral(".txt"))
    {
        QDir().mkpath(m_runtime);
        ::chmod(QFile::encodeName(m_runtime).constData(), 0700);
        QProcessEnvironment env = session.environment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        env.insert(QStringLiteral("ORVALEN_CONFIG_DIR"), m_settings);
        env.insert(QStringLiteral("ORVALEN_TEST_INSPECT"), m_report);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    }
    ~OtherSession()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QProcess& start(const QStringList& args)
    {
        m_process.start(e2e::X11Session::binary(), args);
        m_process.waitForStarted(5000);
        return m_process;
    }
    // Its window report, asked over its own socket; empty while it does not answer.
    QString inspect() const
    {
        QFile::remove(m_report);
        const auto answer
            = platform::SingleInstance::send(m_settings, OrvalenModule::kInspectRequest, 3000, nullptr, m_runtime);
        QFile f(m_report);
        return answer && *answer == "ok" && f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QString m_runtime;
    QString m_settings;
    QString m_report;
    QProcess m_process;
};

} // namespace

TEST(DataFolderE2E, CopiesOfOtherSessionsHandOverOrGiveUpAndNeverTouchTheDataFile)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    ASSERT_TRUE(session.prepareNormalStart(false));
    QProcess* owner = session.start();
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000))));
    const QString before = settledDataFolderState(session.dataDir());

    // Same settings: the command reaches the running copy, though their sockets live apart.
    {
        OtherSession second(session, QStringLiteral("b"), false);
        QProcess& p = second.start({QStringLiteral("//sleep")});
        ASSERT_TRUE(p.waitForFinished(int(testsupport::wallBound(15000))));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(session.waitForReport(&e2e::sleepTimerShown, int(testsupport::wallBound(10000))))
            << "the running copy acts on the handed-over command";
    }

    // Settings of its own: the running copy cannot take its command, so the user is told.
    {
        OtherSession third(session, QStringLiteral("c"), true);
        QProcess& p = third.start({});
        QString report;
        for (int i = 0; i < 200 && !report.contains(QStringLiteral("\tMsgText\t")); ++i) {
            report = third.inspect();
            if (p.state() != QProcess::Running)
                break;
            QThread::msleep(50);
        }
        EXPECT_TRUE(report.contains(QStringLiteral("\tMsgText\tQLabel\t") + OrvalenModule::kDataFolderInUseText))
            << report.toStdString();
        EXPECT_FALSE(report.contains(QStringLiteral("TrayIcon\tshown=1")));
        p.terminate(); // closes the box as a user's OK would
        ASSERT_TRUE(p.waitForFinished(int(testsupport::wallBound(10000))));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
    }
    EXPECT_EQ(dataFolderState(session.dataDir()), before) << "neither copy opened, repaired or compacted the file";
    EXPECT_EQ(owner->state(), QProcess::Running);

    // Once the running copy has ended, the folder is another session's to take.
    owner->terminate();
    ASSERT_TRUE(owner->waitForFinished(int(testsupport::wallBound(15000))));
    OtherSession next(session, QStringLiteral("d"), false);
    QProcess& p = next.start({});
    QString report;
    for (int i = 0; i < 400 && !e2e::X11Session::trayShown(report) && p.state() == QProcess::Running; ++i) {
        report = next.inspect();
        QThread::msleep(50);
    }
    EXPECT_TRUE(e2e::X11Session::trayShown(report)) << report.toStdString();
}

// A lock file of another account (an older copy run by another user on a shared folder) is
// that account's claim on the folder: the start says the library is in use and leaves the data
// file alone, as it does when another copy holds the lock.
TEST(DataFolderE2E, ALockFileOfAnotherAccountIsReportedAsTheFolderInUse)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    ASSERT_TRUE(session.prepareNormalStart(false));
    const QString lockFile = session.dataDir() + QLatin1Char('/') + QLatin1String(platform::DataFolderLock::kFileName);
    for (const mode_t mode : {0600, 0644}) {
        SCOPED_TRACE(mode);
        QFile::remove(lockFile);
        QFile f(lockFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ::chmod(QFile::encodeName(lockFile).constData(), mode);
        if (::chown(QFile::encodeName(lockFile).constData(), 65534, 65534) != 0)
            GTEST_SKIP() << "only a privileged test can give a file to another account";
        const QString before = dataFolderState(session.dataDir());

        QProcess* p = session.start();
        QString report;
        for (int i = 0; i < 400 && !report.contains(QStringLiteral("\tMsgText\t")) && p->state() == QProcess::Running;
             ++i) {
            report = session.inspect();
            QThread::msleep(50);
        }
        EXPECT_TRUE(report.contains(QStringLiteral("\tMsgText\tQLabel\t") + OrvalenModule::kDataFolderInUseText))
            << report.toStdString();
        EXPECT_FALSE(e2e::X11Session::trayShown(report));
        p->terminate(); // closes the box as a user's OK would
        ASSERT_TRUE(p->waitForFinished(int(testsupport::wallBound(10000))));
        EXPECT_EQ(p->exitCode(), 1);
        EXPECT_EQ(dataFolderState(session.dataDir()), before) << "the data file was not opened";
    }
}
