// The CD player switched to its compact layout on the real program, in several colour themes:
// "Continuous play" stands out from what the X server shows behind it, as it does in the large
// layout.

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include "CdImageFixture.h"
#include "CdPlayerSteps.h"
#include "DrawnText.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

// The name finds the window in a report and, given twice to lineRect, the window's own line, whose
// height tells the two layouts apart.
const QString kPlayer = QStringLiteral("PlayCD");

// Gives the first visible control of that name in the player window. A hidden one is passed over,
// and with no match the result is empty, so callers check it before they read its text area.
std::optional<e2e::DrawnControl> drawnControl(const QString& report, const QString& name)
{
    for (const e2e::DrawnControl& c : e2e::drawnControls(report)) {
        if (c.window == kPlayer && c.name == name && c.visible)
            return c;
    }
    return std::nullopt;
}

} // namespace

TEST(CdCompactLayoutE2E, ContinuousPlayReadsOnItsBackgroundInBothLayoutsInEachTheme)
{
    for (const char* tool : {"trayer", "xdotool", "pactl", "openbox", "import"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no PulseAudio server of the test command";
    testsupport::CdImageFixture images;
    const QString cue = images.makeAudio(QStringLiteral("tones"));
    if (cue.isEmpty())
        GTEST_SKIP() << "the CD image could not be made (is sox installed?)";
    // Made outside the theme loop, after the images: the drives outlast each session that uses
    // them and go before the image files do.
    const testsupport::ScopedCdDevices drives(QStringList {cue});
    // Set before any session starts its program, so that the program can inherit it. The guard
    // takes it back on each way out, a failed ASSERT or a skip included, so later tests in this
    // process don't see it.
    qputenv("ORVALEN_TEST_INSPECT_DRAWING", "1");
    const auto unset = qScopeGuard([] { qunsetenv("ORVALEN_TEST_INSPECT_DRAWING"); });

    const struct {
        const char* name;
        int theme;
    } themes[] = {
        {"Shadow Scape (the default)", 0},
        {"Cool Breezes", 2},
        {"Chocolate Bliss", 3},
    };
    for (const auto& t : themes) {
        SCOPED_TRACE(t.name);
        // Each theme gets a session of its own, with the settings written before the program
        // starts. The window manager is declared after the session and so is destroyed first.
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb is not available";
        session.setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
        session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
        session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        session.setSetting(QStringLiteral("CddbAccess"), QStringLiteral("0"));
        session.setSetting(QStringLiteral("ColorTheme"), QString::number(t.theme));
        ASSERT_TRUE(session.createDatabase(0));
        const std::unique_ptr<QProcess> wm(e2e::startWindowManager(session));
        session.start();
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(15000)));
        ASSERT_TRUE(e2e::startCdPlayerFromTray(session));
        QString report;
        ASSERT_TRUE(session.waitForReport(
            [](const QString& r) { return e2e::controlText(r, kPlayer, QStringLiteral("StatusLabel")) == "Playing"; },
            testsupport::wallBound(10000), &report))
            << report.toStdString();

        // Large must come first: the compact pass finds the size button and the large height in
        // the report the large pass left behind.
        for (const bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "large");
            if (compact) {
                const QRect size = e2e::controlOnScreen(report, kPlayer, QStringLiteral("sizeButton"));
                ASSERT_TRUE(size.isValid());
                const int largeHeight = e2e::lineRect(report, kPlayer, kPlayer).height();
                ASSERT_TRUE(e2e::click(session, size.center()));
                // The click returns before the layout has changed, so the window's height is
                // watched. The division is whole: from a large height of 301 the wait ends at 149
                // or less.
                ASSERT_TRUE(session.waitForReport(
                    [&](const QString& r) { return e2e::lineRect(r, kPlayer, kPlayer).height() < largeHeight / 2; },
                    testsupport::wallBound(10000), &report))
                    << report.toStdString();
            }
            // The pointer away, so that no help balloon or hover shows over the window, and the
            // report taken once the window has settled.
            e2e::runTool(session, QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("500")});
            QThread::msleep(testsupport::wallBound(500));
            // Taken anew, since the earlier report may show the window before it settled, and the
            // text area has to fit the picture taken next.
            report = session.inspect();
            const auto check = drawnControl(report, QStringLiteral("Check1"));
            ASSERT_TRUE(check.has_value()) << report.toStdString();
            const QImage screen = e2e::screenPicture(session,
                QStringLiteral("PlayCD-theme%1-%2").arg(t.theme).arg(QLatin1String(compact ? "compact" : "large")));
            ASSERT_FALSE(screen.isNull());
            const e2e::Reading r = e2e::readContrast(screen, check->textArea);
            // These two checks don't end the test, so one unreadable caption still lets the other
            // layouts and themes be measured.
            EXPECT_TRUE(r.inkFound) << "no caption drawn";
            // The mask drops the alpha byte: 0xff336699 is printed as 336699. Leading zeros are
            // not printed, so 0xff000080 comes out as 80.
            EXPECT_GE(r.ratio, 3.0) << "ink #" << std::hex << (r.ink & 0xffffff) << " on #"
                                    << (r.background & 0xffffff);
        }
    }
}
