// The copy `cmake --install` makes, started from a prefix of its own: it finds its modules
// beside itself, not in the build tree, and plays the file it is given.

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include "CdPlayerSteps.h"
#include "MediaFixtures.h"
#include "X11Session.h"

// The verdict rests on two facts about one process id: it has a running sound stream, and its
// memory map names the module under the temporary prefix.
TEST(InstalledCopy, PlaysTheFileItIsGivenThroughTheModuleBesideIt)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
        GTEST_SKIP() << "no sound server, sox or pactl";
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    ASSERT_TRUE(session.prepareNormalStart(false, 0));

    // Declared before the program's QProcess, so it is destroyed after it: the installed files
    // stay in place until the process has ended, even when an assertion returns early.
    QTemporaryDir prefixDir;
    // The kernel lists mapped files by their resolved paths, so a prefix reached through a
    // symbolic link would never match the map below.
    const QString prefix = QFileInfo(prefixDir.path()).canonicalFilePath();
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"),
        {QStringLiteral("--install"), QStringLiteral(ORVALEN_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(int(testsupport::wallBound(60000))));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    // Thirty seconds of sound outlast the nominal ten-second wait below, so the stream is still
    // there to be found.
    const QString song = testsupport::MediaFixtures::instance().wav(30);
    QProcess program;
    program.setProcessEnvironment(session.environment());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(prefix + QStringLiteral("/bin/orvalen"), {song});
    ASSERT_TRUE(program.waitForStarted(5000));
    const qint64 pid = program.processId();

    QElapsedTimer clock;
    clock.start();
    while (!e2e::runningSinkInput(pid) && clock.elapsed() < testsupport::wallBound(10000))
        QThread::msleep(50);
    // Asked afresh, since the loop also ends on timeout; a failure here still lets the map be read
    // and the program be stopped.
    EXPECT_TRUE(e2e::runningSinkInput(pid));

    // The sound goes through the installed media module, not the build tree's.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    // Read before the signal, as the map goes with the process.
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromLocal8Bit(maps.readAll());
    EXPECT_TRUE(mapped.contains(prefix + QStringLiteral("/lib/orvalen/orvalen-media.so")));
    // Catches a run that mapped both copies, which the check above would pass.
    EXPECT_FALSE(mapped.contains(QStringLiteral(ORVALEN_BUILD_DIR "/lib/orvalen/")));

    ::kill(pid_t(pid), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(int(testsupport::wallBound(5000))));
}
