// The real program idle in the tray: it must not wake up while nothing happens, and hover over
// its icon comes from the icon's own window, not from watching the pointer all the time.

#include <QFile>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

#include "E2ESteps.h"
#include "ProcessCounters.h"
#include "X11Session.h"

namespace {

// How long the wake-ups are counted, and how many that time allows: one a second.
constexpr int kCountSeconds = 10;
constexpr qint64 kAllowedWakeUps = kCountSeconds;
// Lets the answer to the last report request and its closing connection pass first.
constexpr int kSettleMs = 2000;

qint64 wakeUpsOver(qint64 pid, int seconds)
{
    QThread::msleep(kSettleMs);
    const qint64 before = e2e::contextSwitches(pid).voluntary;
    QThread::sleep(seconds);
    return e2e::contextSwitches(pid).voluntary - before;
}

bool trayShown(const QString& report)
{
    return report.contains(QStringLiteral("TrayIcon\tshown=1"));
}

bool hovered(const QString& report)
{
    return report.contains(QStringLiteral("\thovered=1\t"));
}

// Puts the pointer at a place on the session's screen; false when xdotool failed.
bool movePointer(const e2e::X11Session& session, const QPoint& to)
{
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class Idle : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_session.ok())
            GTEST_SKIP() << "Xvfb or trayer is not available";
        m_session.setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
        m_session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
        m_session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        ASSERT_TRUE(m_session.createDatabase(20));
        // The pointer starts away from the tray.
        ASSERT_TRUE(movePointer(m_session, QPoint(10, 10)));
        m_program = m_session.start();
        ASSERT_TRUE(m_session.waitForReport(trayShown, 30000, &m_report));
    }

    e2e::X11Session m_session;
    QProcess* m_program = nullptr;
    QString m_report;
};

} // namespace

TEST_F(Idle, InTheTrayTheProgramWakesAtMostOnceASecond)
{
    const qint64 wakeUps = wakeUpsOver(m_program->processId(), kCountSeconds);
    EXPECT_LE(wakeUps, kAllowedWakeUps) << "wake-ups in " << kCountSeconds << " s";
    EXPECT_EQ(m_program->state(), QProcess::Running);
}

TEST_F(Idle, HoverComesFromTheIconAndEndsWhenThePointerLeaves)
{
    // Until the tray host has docked it, the icon's window sits at the screen's corner.
    const bool docked = m_session.waitForReport(
        [](const QString& r) { return e2e::iconPixels(r).isValid() && e2e::iconPixels(r).topLeft() != QPoint(0, 0); },
        10000, &m_report);
    if (!docked)
        GTEST_SKIP() << "the tray host does not tell where the icon is";
    const QRect icon = e2e::iconPixels(m_report);
    EXPECT_FALSE(hovered(m_report));

    ASSERT_TRUE(movePointer(m_session, icon.center()));
    ASSERT_TRUE(m_session.waitForReport(hovered, 10000, &m_report)) << m_report.toStdString();
    ASSERT_TRUE(movePointer(m_session, QPoint(10, 10)));
    ASSERT_TRUE(m_session.waitForReport([](const QString& r) { return !r.isEmpty() && !hovered(r); }, 10000, &m_report))
        << m_report.toStdString();
    // Once the pointer has gone, nothing is left watching it.
    const qint64 wakeUps = wakeUpsOver(m_program->processId(), kCountSeconds);
    EXPECT_LE(wakeUps, kAllowedWakeUps) << "wake-ups in " << kCountSeconds << " s after a hover";
}

TEST_F(Idle, InTheTrayNoMediaLibraryIsMapped)
{
    // Playback, the mixer and the drives load with the media module on first use, the update
    // check's transfers with the network module; a start that only shows the icon must not have
    // mapped any of what the modules link, nor an image-format plugin for the icon's PNG.
    QThread::msleep(kSettleMs);
    QFile maps(QStringLiteral("/proc/%1/maps").arg(m_program->processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromLocal8Bit(maps.readAll());
    for (const char* library : {"orvalen-media.so", "libgstreamer-1.0", "libpulse", "libcdio", "libcddb",
             "orvalen-net.so", "libQt6Network", "libgssapi_krb5", "libproxy", "libcrypto", "imageformats/"}) {
        SCOPED_TRACE(library);
        EXPECT_FALSE(mapped.contains(QLatin1String(library)));
    }
}
