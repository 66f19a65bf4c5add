#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include "InputTestSupport.h"

namespace inputtest {

// Xvfb on a display of its own choosing with openbox on it, stopped when it goes. The test
// display is shared by tests running in parallel, whose windows would cover ours and take the
// activation; here nothing else runs.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        m_xvfb.start(QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("800x600x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_xvfb.waitForStarted(5000))
            return;
        QElapsedTimer timer;
        timer.start();
        while (!m_xvfb.canReadLine() && timer.elapsed() < 10000 * inputtest::slowdown())
            m_xvfb.waitForReadyRead(200);
        const QByteArray number = m_xvfb.readLine().trimmed();
        if (number.isEmpty())
            return;
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number));
        m_openbox.setProcessEnvironment(m_env);
        m_openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_openbox.waitForStarted(5000))
            return;
        // The window manager is ready once it names itself on the root window.
        timer.restart();
        while (timer.elapsed() < 10000 * inputtest::slowdown()) {
            QProcess probe;
            probe.setProcessEnvironment(m_env);
            probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            probe.waitForFinished(5000);
            if (probe.readAllStandardOutput().contains("window id")) {
                m_ok = true;
                return;
            }
            QTest::qWait(50);
        }
    }
    ~PrivateDisplay()
    {
        for (QProcess* p : {&m_openbox, &m_xvfb}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(1000);
            }
        }
    }
    bool ok() const { return m_ok; }
    QProcessEnvironment environment() const { return m_env; }

private:
    QProcess m_xvfb;
    QProcess m_openbox;
    QProcessEnvironment m_env;
    bool m_ok = false;
};

// Runs one test of this binary (the child) on a display of its own with a window manager and
// expects it to pass; skips where the test command gave no display.
inline void expectChildPassesOnPrivateDisplay(const QString& childTest)
{
    if (qEnvironmentVariable("ORVALEN_TEST_DISPLAY").isEmpty())
        GTEST_SKIP() << "no test display: the test command was not used";
    PrivateDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb with openbox did not start";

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
