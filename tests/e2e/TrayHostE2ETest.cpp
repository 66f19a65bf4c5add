// The tray host starting after the program (the usual order at login) and restarting under it.

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"
#include "uiservices/TrayIcon.h"

namespace {

const char kNoTray[] = "no system tray is available";

// Milliseconds until the icon is docked, -1 when it was not within `timeoutMs`.
qint64 msUntilDocked(const e2e::X11Session& session, qint64 timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (session.dockedIcon().isValid())
            return timer.elapsed();
        QThread::msleep(20);
    }
    return -1;
}

int countOf(const QByteArray& text, const char* what)
{
    return int(text.count(what));
}

// The icon in the panel is the picture drawn for the room it has, unscaled: every opaque pixel
// of that picture is on the screen as it is in the file.
void expectPictureInPanel(const e2e::X11Session& session, const QRect& slot)
{
    const QString shot = session.root() + QStringLiteral("/screen.png");
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QImage screen = QImage(shot).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(screen.isNull());
    int size = 0;
    for (int s : TrayIcon::kIconSizes) {
        if (s <= qMin(slot.width(), slot.height()))
            size = s;
    }
    ASSERT_GT(size, 0);
    const QImage picture
        = QImage(testsupport::sourceDir() + QStringLiteral("/src/resources/icons/orvalen-%1.png").arg(size))
              .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull());
    const QPoint origin = slot.topLeft() + QPoint((slot.width() - size) / 2, (slot.height() - size) / 2);
    int opaque = 0;
    int same = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb want = picture.pixel(x, y);
            if (qAlpha(want) != 255)
                continue;
            ++opaque;
            same += (screen.pixel(origin + QPoint(x, y)) & 0xffffff) == (want & 0xffffff);
        }
    }
    EXPECT_GT(opaque, size * size / 2);
    EXPECT_EQ(same, opaque) << "slot " << slot.width() << "x" << slot.height() << " picture " << size;
}

} // namespace

TEST(TrayHost, TheIconDocksWhenTheTrayStartsLateAndAgainAfterItRestarts)
{
    e2e::X11Session session(e2e::X11Session::Tray::Later);
    if (!session.ok() || QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    session.setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
    session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
    ASSERT_TRUE(session.createDatabase(1));
    QProcess* program = session.start({}, {}, QProcess::SeparateChannels);
    QByteArray err;

    // Started with no tray host: it says so once and runs on without an icon.
    QElapsedTimer timer;
    timer.start();
    while (!err.contains(kNoTray) && timer.elapsed() < 15000) {
        program->waitForReadyRead(200);
        err += program->readAllStandardError();
    }
    ASSERT_TRUE(err.contains(kNoTray)) << err.toStdString();
    QThread::msleep(2000);
    EXPECT_TRUE(session.inspect().contains(QStringLiteral("TrayIcon\tshown=0")));
    EXPECT_FALSE(session.dockedIcon().isValid());

    const qint64 bound = testsupport::wallBound(1000);
    struct Case {
        const char* name;
        int panelHeight;
    };
    for (const Case& c : {Case {"the tray starts 2 s after the program", 22}, Case {"the tray restarts", 30}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(session.startTray(c.panelHeight));
        const qint64 ms = msUntilDocked(session, 10000);
        std::printf("%s (%d px panel): docked after %lld ms (bound %lld ms)\n", c.name, c.panelHeight,
            static_cast<long long>(ms), static_cast<long long>(bound));
        ASSERT_GE(ms, 0);
        EXPECT_LE(ms, bound);
        EXPECT_TRUE(session.waitForReport(
            [](const QString& r) { return r.contains(QStringLiteral("TrayIcon\tshown=1")); }, 5000));
        expectPictureInPanel(session, session.dockedIcon());
        session.stopTray();
        EXPECT_TRUE(session.waitForReport(
            [](const QString& r) { return r.contains(QStringLiteral("TrayIcon\tshown=0")); }, 5000));
    }
    // Once at start and once for each time the tray went.
    timer.restart();
    while (countOf(err, kNoTray) < 3 && timer.elapsed() < 5000) {
        program->waitForReadyRead(200);
        err += program->readAllStandardError();
    }
    EXPECT_EQ(countOf(err, kNoTray), 3) << err.toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
}

// With a tray host there at start, the watch for later hosts starts only once the icon is in
// the tray; it must still follow that host going and a new one coming.
TEST(TrayHost, AnIconDockedAtStartFollowsTheTrayGoingAndComingBack)
{
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    session.setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
    session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
    ASSERT_TRUE(session.createDatabase(1));
    QProcess* program = session.start();
    const auto shown = [](bool on) {
        return [on](const QString& r) {
            return r.contains(on ? QStringLiteral("TrayIcon\tshown=1") : QStringLiteral("TrayIcon\tshown=0"));
        };
    };
    // Waits grown by the run's load: this test asks only that the icon follows the tray.
    ASSERT_TRUE(session.waitForReport(shown(true), int(testsupport::wallBound(5000))));
    // Docked as the program itself has it, its icon's place in the report that of the icon in the
    // tray: a host that goes before the program has seen its icon in it is not this test's case.
    QString report;
    QRect docked;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            report = session.inspect();
            docked = session.dockedIcon();
            const QRect reported = e2e::iconPixels(report);
            return e2e::X11Session::trayShown(report) && reported.isValid()
                && docked.adjusted(-2, -2, 2, 2).contains(reported.center());
        },
        testsupport::wallBound(10000)))
        << "docked at " << docked.x() << "," << docked.y() << " " << docked.width() << "x" << docked.height() << "\n"
        << report.toStdString();
    session.stopTray();
    EXPECT_TRUE(session.waitForReport(shown(false), int(testsupport::wallBound(5000))));
    ASSERT_TRUE(session.startTray());
    EXPECT_GE(msUntilDocked(session, testsupport::wallBound(10000)), 0);
    EXPECT_TRUE(session.waitForReport(shown(true), int(testsupport::wallBound(5000))));
    EXPECT_EQ(program->state(), QProcess::Running);
}
