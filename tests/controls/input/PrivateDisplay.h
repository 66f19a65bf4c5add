#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "PrivateDisplayServer.h"

namespace inputtest {

using testsupport::PrivateDisplay;

// Runs one test of this binary (the child) on a display of its own with a window manager and
// expects it to pass; skips where the test command gave no display.
inline void expectChildPassesOnPrivateDisplay(const QString& childTest)
{
    if (qEnvironmentVariable("ORVALEN_TEST_DISPLAY").isEmpty())
        GTEST_SKIP() << "no test display: the test command was not used";
    PrivateDisplay display(QStringLiteral("800x600x24"));
    ASSERT_TRUE(display.ok()) << "Xvfb with openbox did not start: " << display.failure().toStdString();

    QProcess child;
    QProcessEnvironment env = display.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + childTest});
    ASSERT_TRUE(child.waitForFinished(120000 * slowdown()));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace inputtest
