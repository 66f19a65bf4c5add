// The real program's daily update check against local servers it must not trust.

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

#include "TestSupport.h"
#include "UpdateServer.h"
#include "X11Session.h"

TEST(UpdateCheck, DailyCheckOverAnUntrustedOrPlainConnectionShowsNothingAndIsNeverServed)
{
    testsupport::UpdateKeys keys;
    ASSERT_TRUE(keys.ok()) << "openssl could not make the test keys";
    using testsupport::UpdateServer;
    struct Case {
        const char* name;
        UpdateServer::Scheme scheme;
        // The program's TLS client reaches the server and refuses its certificate; a plain
        // address is refused before any connection.
        bool connects;
    };
    const Case cases[] = {
        {"certificate of an authority the system does not trust", UpdateServer::Scheme::Https, true},
        {"plain http", UpdateServer::Scheme::Http, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateServer server(keys, c.scheme);
        ASSERT_TRUE(server.ok());
        // A newer version with notes: had the check believed the server, the offer would show.
        ASSERT_TRUE(server.put(QStringLiteral("downloads/orvalen.ver"), "99.0"));
        ASSERT_TRUE(server.put(QStringLiteral("downloads/orvalen.99.0.msg"), "Everything"));

        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb or trayer is not available";
        ASSERT_TRUE(session.prepareNormalStart(false));
        // Without the audio player's start: its start-up timer can fire while the check waits for
        // the server (on a loaded machine), and a message box it opens then (no sound device,
        // the playlist's missing files) holds the check's wait until the box is closed.
        session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        session.setSetting(QStringLiteral("UpdateCheck"), QStringLiteral("1"));
        session.setSetting(QStringLiteral("DownloadURL"), server.url(QStringLiteral("downloads")));
        session.start();
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, 30000));

        // The check has run once the day of the check is stored.
        QElapsedTimer timer;
        timer.start();
        while (session.setting(QStringLiteral("UpdateCheckLast")).isEmpty() && timer.elapsed() < 30000)
            QThread::msleep(100);
        std::cout << "[ measured ] " << c.name << ": the check ended " << timer.elapsed() << " ms after the icon showed"
                  << std::endl;
        EXPECT_FALSE(session.setting(QStringLiteral("UpdateCheckLast")).isEmpty());
        QThread::msleep(1000);

        const QString report = session.inspect();
        ASSERT_FALSE(report.isEmpty());
        EXPECT_FALSE(report.contains(QStringLiteral("QMessageBox"))) << report.toStdString();
        EXPECT_FALSE(report.contains(QStringLiteral("UpdateStatus"))) << report.toStdString();
        EXPECT_TRUE(server.requests().isEmpty()) << server.log().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(server.log().contains(QStringLiteral("connect")), c.connects);
    }
}
