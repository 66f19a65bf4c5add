#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdio>
#include <utility>

#include <gtest/gtest.h>

#include "Slowdown.h"

namespace testsupport {

// Xvfb on a display of its own choosing with openbox on it, stopped when it goes. The test
// display is shared by tests running in parallel, whose windows would cover ours, take the
// activation or move the pointer; here nothing else runs.
class PrivateDisplay {
public:
    // `screen` is the screen's size and depth as Xvfb takes it; the default matches the shared
    // test display.
    explicit PrivateDisplay(const QString& screen = QStringLiteral("1280x1024x24"))
    {
        // A start that fails (one was seen to wait out its whole bound on a loaded machine) is
        // made again on a fresh display; a server or window manager that ends during its start
        // is noticed at once rather than waited for to the bound.
        for (int attempt = 0; attempt < 3 && !m_ok; ++attempt) {
            stopAll();
            m_ok = startOnce(screen);
        }
    }
    ~PrivateDisplay() { stopAll(); }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ok() const { return m_ok; }
    // Why starts failed, for the test's message; empty when the first one came up.
    QString failure() const { return m_failure; }
    // The caller's environment with DISPLAY naming this display.
    QProcessEnvironment environment() const { return m_env; }

    // Whether the window manager still runs, what it printed, and the display's windows, for a
    // failure's message.
    QString describe()
    {
        QProcess tree;
        tree.setProcessEnvironment(m_env);
        tree.setProcessChannelMode(QProcess::MergedChannels);
        tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        tree.waitForFinished(int(slowed(10000)));
        return QStringLiteral("openbox %1; its output: %2\nthe display's windows:\n%3")
            .arg(m_openbox.state() == QProcess::Running ? QStringLiteral("running") : QStringLiteral("ended"),
                QString::fromLocal8Bit(m_openbox.readAll()), QString::fromLocal8Bit(tree.readAll()));
    }

private:
    bool startOnce(const QString& screen)
    {
        const qint64 bound = slowed(30000);
        m_xvfb.start(QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"), screen,
                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_xvfb.waitForStarted(5000))
            return fail(QStringLiteral("Xvfb could not be run"));
        QElapsedTimer timer;
        timer.start();
        while (!m_xvfb.canReadLine() && m_xvfb.state() == QProcess::Running && timer.elapsed() < bound)
            m_xvfb.waitForReadyRead(200);
        const QByteArray number = m_xvfb.readLine().trimmed();
        if (number.isEmpty())
            return fail(m_xvfb.state() == QProcess::Running ? QStringLiteral("Xvfb named no display in time")
                                                            : QStringLiteral("Xvfb ended at its start"));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number));
        m_openbox.setProcessEnvironment(m_env);
        m_openbox.setProcessChannelMode(QProcess::MergedChannels);
        m_openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_openbox.waitForStarted(5000))
            return fail(QStringLiteral("openbox could not be run"));
        // The window manager is ready once it names itself on the root window.
        timer.restart();
        while (timer.elapsed() < bound) {
            if (m_openbox.state() != QProcess::Running || m_xvfb.state() != QProcess::Running)
                return fail(QStringLiteral("openbox or Xvfb ended at the start: ")
                    + QString::fromLocal8Bit(m_openbox.readAll()));
            QProcess probe;
            probe.setProcessEnvironment(m_env);
            probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            probe.waitForFinished(bound);
            if (probe.readAllStandardOutput().contains("window id"))
                return true;
            QTest::qWait(50);
        }
        return fail(QStringLiteral("openbox did not manage the screen in time"));
    }
    bool fail(const QString& why)
    {
        m_failure += (m_failure.isEmpty() ? QString() : QStringLiteral("; ")) + why;
        return false;
    }
    void stopAll()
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

    QProcess m_xvfb;
    QProcess m_openbox;
    QProcessEnvironment m_env;
    QString m_failure;
    bool m_ok = false;
};

// Runs the test `filter` of this test binary as a child on a fresh private display of `screen`
// (the xcb platform, `extraEnv` added to its environment) and expects it to pass; skips without
// the shared test display. On a loaded machine a private display was seen never to show a child's
// first window (not exposed within the load's whole bound, while its window manager had named
// itself): that is the display's failure, not the child's, and the child is then run once more
// on a fresh display, with what the first display showed on stderr.
inline void expectChildPassesOnPrivateDisplay(const QString& filter, qint64 timeoutMs,
    const QString& screen = QStringLiteral("1280x1024x24"), const QList<std::pair<QString, QString>>& extraEnv = {})
{
    if (qEnvironmentVariable("ORVALEN_TEST_DISPLAY").isEmpty())
        GTEST_SKIP() << "no test display";
    QByteArray out;
    int exitCode = -1;
    for (int run = 0; run < 2; ++run) {
        PrivateDisplay display(screen);
        ASSERT_TRUE(display.ok()) << "Xvfb with openbox did not start: " << display.failure().toStdString();
        QProcess child;
        QProcessEnvironment env = display.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const auto& [name, value] : extraEnv)
            env.insert(name, value);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
        ASSERT_TRUE(child.waitForFinished(int(timeoutMs))) << "the child did not end in " << timeoutMs << " ms";
        out = child.readAll();
        exitCode = child.exitCode();
        if (exitCode == 0 || !out.contains("Value of: QTest::qWaitForWindowExposed") || run > 0)
            break;
        std::fprintf(stderr, "the private display never showed the child's window; run again on a fresh one\n%s\n",
            qPrintable(display.describe()));
    }
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace testsupport
