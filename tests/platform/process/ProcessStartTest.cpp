// Programs started while the program blocks its end signals and ignores a broken pipe get the
// default mask and dispositions, however they are started, and SIGTERM ends them.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "ScopedEnvironment.h"
#include "StartedProgram.h"
#include "platform/process/ProcessStart.h"

namespace {

// A ceiling on each wait: every wait ends as soon as what it waits for happened.
constexpr int kCeilingMs = 60000;

} // namespace

TEST(ProcessStart, EveryWayOfStartingGivesTheDefaultSignalsAndSigtermEndsTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = testsupport::standIn();
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    testsupport::ScopedEnvironment environment;
    environment.set(testsupport::kStandInPidFile, pidFile);

    QProcess attached;
    struct Case {
        const char* name;
        std::function<bool()> start;
    };
    const Case cases[] = {
        {"detached", [&] { return platform::process::startDetached(script, {}, dir.path()); }},
        {"attached",
            [&] {
                platform::process::prepare(attached);
                attached.start(script, {});
                return attached.waitForStarted(kCeilingMs);
            }},
        // A library's own fork and exec (GLib's spawn, a detached start of Qt's).
        {"a library's fork",
            [&] {
                platform::process::resetSignalsInForkedChildren();
                const QByteArray path = QFile::encodeName(script);
                const pid_t child = ::fork();
                if (child == 0) {
                    ::execl(path.constData(), path.constData(), nullptr);
                    ::_exit(127);
                }
                return child > 0;
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pidFile);
        pid_t pid = 0;
        {
            const testsupport::ProgramSignals programSignals;
            ASSERT_TRUE(c.start());
            pid = testsupport::waitForStandIn(pidFile, kCeilingMs);
        }
        ASSERT_GT(pid, 0);
        testsupport::expectDefaultSignalsAndEndBySigterm(pid, kCeilingMs);
        // Collected here when it is this process's own child.
        ::waitpid(pid, nullptr, WNOHANG);
    }
    attached.waitForFinished(kCeilingMs);
}
