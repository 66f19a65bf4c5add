// The CD drive choice and the CD-information look-up in the real program: two CUE/BIN images as
// CD drives, the tray's "Start CD Player", and a CDDB server of the test's own on 127.0.0.1.

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

#include "CdImageFixture.h"
#include "CdPlayerSteps.h"
#include "MediaFixtures.h"
#include "Slowdown.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

const QString kPlayer = QStringLiteral("PlayCD");
const QString kDialog = QStringLiteral("CDDriveSelect");

class CdDriveChoiceE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"trayer", "xdotool", "openbox", "sqlite3"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        }
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "no PulseAudio server of the test command";
        m_first = m_images.makeAudio(QStringLiteral("first"));
        m_second = m_images.makeAudio(QStringLiteral("second"));
        if (m_first.isEmpty() || m_second.isEmpty())
            GTEST_SKIP() << "the CD images could not be made (is sox installed?)";
    }

    void TearDown() override
    {
        m_session.reset();
        if (m_wm) {
            m_wm->kill();
            m_wm->waitForFinished(3000);
        }
    }

    // Skips (no display) or fails fatally without a running program: callers return then.
    void startProgram(const QStringList& drives, const QList<QPair<QString, QString>>& settings = {})
    {
        m_drives = std::make_unique<testsupport::ScopedCdDevices>(drives);
        m_session = std::make_unique<e2e::X11Session>();
        if (!m_session->ok())
            GTEST_SKIP() << "Xvfb is not available";
        m_session->setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
        m_session->setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
        m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        m_session->setSetting(QStringLiteral("CddbAccess"), QStringLiteral("0"));
        for (const auto& s : settings)
            m_session->setSetting(s.first, s.second);
        ASSERT_TRUE(m_session->createDatabase(0));
        m_wm.reset(e2e::startWindowManager(*m_session));
        m_program = m_session->start({}, {}, QProcess::SeparateChannels);
        ASSERT_TRUE(m_session->waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(15000)));
    }

    bool key(const QString& name) const
    {
        return e2e::runTool(*m_session, QStringLiteral("xdotool"), {QStringLiteral("key"), name}) == 0;
    }
    // Waits of `timeoutMs` on an idle machine, grown by the run's slowdown.
    bool dialogShown(int timeoutMs, QString* last = nullptr) const
    {
        return m_session->waitForReport(
            [](const QString& r) { return e2e::windowShown(r, kDialog); }, int(testsupport::slowed(timeoutMs)), last);
    }
    bool waitFor(const std::function<bool(const QString&)>& done, int timeoutMs, QString* last = nullptr) const
    {
        return m_session->waitForReport(done, int(testsupport::slowed(timeoutMs)), last);
    }
    QString caption(const QString& report) const { return e2e::controlText(report, kPlayer, kPlayer); }

    testsupport::CdImageFixture m_images;
    QString m_first;
    QString m_second;
    std::unique_ptr<testsupport::ScopedCdDevices> m_drives;
    std::unique_ptr<e2e::X11Session> m_session;
    std::unique_ptr<QProcess> m_wm;
    QProcess* m_program = nullptr;
};

} // namespace

TEST_F(CdDriveChoiceE2E, WithNoInputTheDialogTakesTheFirstDriveAfterSevenSeconds)
{
    startProgram({m_first, m_second});
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    QString last;
    ASSERT_TRUE(dialogShown(10000, &last)) << last.toStdString();
    QElapsedTimer clock;
    clock.start();
    const QString shown = e2e::controlText(last, kDialog, QStringLiteral("DriveList"));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("st.cue"))) << shown.toStdString() << ": the first root is chosen";
    EXPECT_EQ(e2e::controlText(last, kDialog, QStringLiteral("Label3")), QStringLiteral("Select CD Drive:"));
    ASSERT_TRUE(m_session->waitForReport(
        [](const QString& r) { return !e2e::windowShown(r, kDialog); }, testsupport::wallBound(12000)));
    const qint64 closedAfter = clock.elapsed();
    EXPECT_GE(closedAfter, 6000);
    EXPECT_LE(closedAfter, testsupport::wallBound(8000));
    std::printf(
        "[ measured ] the drive choice answered by itself after %lld ms\n", static_cast<long long>(closedAfter));
    ASSERT_TRUE(waitFor(
        [](const QString& r) { return e2e::controlText(r, kPlayer, QStringLiteral("TitleLabel")) == "Track 01"; },
        10000, &last));
    EXPECT_EQ(caption(last), QStringLiteral(" CD Player (") + m_first + QLatin1Char(')'));
}

TEST_F(CdDriveChoiceE2E, TheSecondDrivePickedWithEnterIsPlayed)
{
    startProgram({m_first, m_second});
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    ASSERT_TRUE(dialogShown(10000));
    ASSERT_TRUE(key(QStringLiteral("Down")));
    QString last;
    ASSERT_TRUE(waitFor(
        [](const QString& r) {
            return e2e::controlText(r, kDialog, QStringLiteral("DriveList")).endsWith(QStringLiteral("nd.cue"));
        },
        5000, &last))
        << last.toStdString();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor(
        [](const QString& r) { return e2e::controlText(r, kPlayer, QStringLiteral("TitleLabel")) == "Track 01"; },
        10000, &last));
    EXPECT_EQ(caption(last), QStringLiteral(" CD Player (") + m_second + QLatin1Char(')'));
}

// Keys for the open drive list act there only, and keep the dialog from answering by itself:
// moving through the list for longer than the dialog's seven idle seconds leaves it open, the Esc
// that closes the list does not cancel the dialog as it comes up, and Enter then takes the entry
// the list was left on.
TEST_F(CdDriveChoiceE2E, KeysInTheOpenListKeepTheDialogWaiting)
{
    startProgram({m_first, m_second});
    if (IsSkipped() || HasFatalFailure())
        return;
    // The keys wait for the dialog on the display itself and start as it comes up: a test that
    // first noticed the dialog through the program's report and then started the keys could
    // spend the dialog's seven idle seconds on a loaded machine before the first key.
    // Down to the second entry and back and forth in the open list, a key each 1.2 s for 13 s.
    QProcess keys;
    keys.setProcessEnvironment(m_session->environment());
    // The keys go through the server in an xdotool of their own once the dialog is active (see
    // e2e::keysAfterFocus). The search is made again when a window it looked at went away under
    // it (the tray menu closing), which ends xdotool with an X error.
    keys.start(QStringLiteral("sh"),
        {QStringLiteral("-c"),
            QStringLiteral("for i in $(seq 100); do"
                           " xdotool search --sync --onlyvisible --name '^Select CD Drive$' windowactivate --sync"
                           " && exec xdotool key --delay 1200 F4 Down Up Down Up Down Up Down Up Down Return;"
                           " sleep 0.2; done; exit 1")});
    ASSERT_TRUE(keys.waitForStarted());
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    ASSERT_TRUE(keys.waitForFinished(int(testsupport::wallBound(40000))));
    ASSERT_EQ(keys.exitCode(), 0) << keys.readAllStandardError().toStdString();
    QString last = m_session->inspect();
    ASSERT_TRUE(e2e::windowShown(last, kDialog)) << "the dialog answered while the list was in use";
    EXPECT_TRUE(e2e::controlText(last, kDialog, QStringLiteral("DriveList")).endsWith(QStringLiteral("nd.cue")));
    // The list open again, a key in it (which starts the dialog's idle seconds again), and the
    // Esc that closes it: the dialog stays.
    const auto listOpen = [](const QString& r) { return r.contains(QStringLiteral("QComboBoxPrivateContainer\t")); };
    ASSERT_TRUE(key(QStringLiteral("F4")));
    ASSERT_TRUE(waitFor(listOpen, 5000, &last)) << last.toStdString();
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitFor([&](const QString& r) { return !r.isEmpty() && !listOpen(r); }, 5000, &last));
    // A look after the one that saw the list closed: the Esc's release has been handled by then.
    ASSERT_TRUE(e2e::windowShown(m_session->inspect(), kDialog)) << "the list's Esc cancelled the dialog";
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor(
        [](const QString& r) { return e2e::controlText(r, kPlayer, QStringLiteral("TitleLabel")) == "Track 01"; },
        10000, &last));
    EXPECT_EQ(caption(last), QStringLiteral(" CD Player (") + m_second + QLatin1Char(')'));
}

TEST_F(CdDriveChoiceE2E, EscOpensNoPlayer)
{
    startProgram({m_first, m_second});
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    ASSERT_TRUE(dialogShown(10000));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitFor([](const QString& r) { return !e2e::windowShown(r, kDialog); }, 5000));
    QThread::msleep(1500);
    EXPECT_FALSE(e2e::windowShown(m_session->inspect(), kPlayer));
}

TEST_F(CdDriveChoiceE2E, ALookUpThatNeverAnswersHoldsNothingUp)
{
    // A server that takes the request and never answers.
    QProcess server;
    QTemporaryDir logDir;
    server.start(QStringLiteral("/usr/bin/python3"),
        {testsupport::sourceDir() + QStringLiteral("/tests/players/cd/fake_cddb_server.py"), QStringLiteral("--log"),
            logDir.filePath(QStringLiteral("requests.log")), QStringLiteral("--mode"), QStringLiteral("hang")});
    ASSERT_TRUE(server.waitForReadyRead(10000));
    const QString port = QString::fromUtf8(server.readLine().trimmed());
    startProgram({m_first},
        {{QStringLiteral("CddbAccess"), QStringLiteral("1")},
            {QStringLiteral("CddbServerAddress"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("CddbServerPort"), port}});
    if (IsSkipped() || HasFatalFailure())
        return;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    // While the look-up waits, the program answers at once.
    QThread::msleep(2500);
    QElapsedTimer asking;
    asking.start();
    const QString during = m_session->inspect(3000);
    EXPECT_FALSE(during.isEmpty());
    EXPECT_LE(asking.elapsed(), testsupport::slowed(1000));
    QString last;
    ASSERT_TRUE(m_session->waitForReport(
        [](const QString& r) { return e2e::controlText(r, kPlayer, QStringLiteral("TitleLabel")) == "Track 01"; },
        testsupport::wallBound(14000), &last));
    EXPECT_LE(clock.elapsed(), testsupport::wallBound(13000));
    EXPECT_EQ(e2e::controlText(last, kPlayer, QStringLiteral("StatusLabel")), QStringLiteral("Playing"));
    QString err;
    for (int i = 0; i < 20 && !err.contains(QStringLiteral("could not be looked up")); ++i) {
        m_program->waitForReadyRead(100);
        err += QString::fromUtf8(m_program->readAllStandardError());
    }
    EXPECT_TRUE(err.contains(QStringLiteral("orvalen: CD titles could not be looked up from 127.0.0.1:") + port))
        << err.toStdString();
    server.kill();
    server.waitForFinished(3000);
}
