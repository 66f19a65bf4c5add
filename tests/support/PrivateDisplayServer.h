#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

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
        const int factor = qEnvironmentVariableIntValue("ORVALEN_TEST_SLOWDOWN");
        const int bound = 30000 * (factor > 0 ? factor : 1);
        m_xvfb.start(QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"), screen,
                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_xvfb.waitForStarted(5000))
            return;
        QElapsedTimer timer;
        timer.start();
        while (!m_xvfb.canReadLine() && timer.elapsed() < bound)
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
        while (timer.elapsed() < bound) {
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
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ok() const { return m_ok; }
    // The caller's environment with DISPLAY naming this display.
    QProcessEnvironment environment() const { return m_env; }

private:
    QProcess m_xvfb;
    QProcess m_openbox;
    QProcessEnvironment m_env;
    bool m_ok = false;
};

// Runs the test `filter` of this test binary as a child on a fresh private display (the xcb
// platform) and expects it to pass; skips without the shared test display.
#define ORVALEN_RUN_CHILD_ON_PRIVATE_DISPLAY(filter, timeoutMs)                                                        \
    do {                                                                                                               \
        if (qEnvironmentVariable("ORVALEN_TEST_DISPLAY").isEmpty())                                                    \
            GTEST_SKIP() << "no test display";                                                                         \
        const testsupport::PrivateDisplay display_;                                                                    \
        ASSERT_TRUE(display_.ok()) << "Xvfb with openbox did not start";                                               \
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
