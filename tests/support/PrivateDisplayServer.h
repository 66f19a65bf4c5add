#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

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

// Runs the test `filter` of this test binary as a child on a fresh private display (the xcb
// platform) and expects it to pass; skips without the shared test display.
#define ORVALEN_RUN_CHILD_ON_PRIVATE_DISPLAY(filter, timeoutMs)                                                        \
    do {                                                                                                               \
        if (qEnvironmentVariable("ORVALEN_TEST_DISPLAY").isEmpty())                                                    \
            GTEST_SKIP() << "no test display";                                                                         \
        const testsupport::PrivateDisplay display_;                                                                    \
        ASSERT_TRUE(display_.ok()) << "Xvfb with openbox did not start: " << display_.failure().toStdString();         \
        QProcess child_;                                                                                               \
        QProcessEnvironment env_ = display_.environment();                                                             \
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));                                         \
        child_.setProcessEnvironment(env_);                                                                            \
        child_.setProcessChannelMode(QProcess::MergedChannels);                                                        \
        child_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + (filter)});         \
        ASSERT_TRUE(child_.waitForFinished(timeoutMs));                                                                \
        const QByteArray out_ = child_.readAll();                                                                      \
        EXPECT_EQ(child_.exitCode(), 0) << out_.toStdString();                                                         \
        EXPECT_TRUE(out_.contains("[  PASSED  ] 1 test")) << out_.toStdString();                                       \
    } while (false)

} // namespace testsupport
