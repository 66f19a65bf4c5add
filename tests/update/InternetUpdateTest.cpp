// The update check against a local HTTPS server: versions and messages, the offer, what is
// trusted, and the installer's download, signature check and start.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "ScopedEnvironment.h"
#include "StartedProgram.h"
#include "TestSupport.h"
#include "UpdateServer.h"
#include "services/CommonRoutines.h"
#include "update/InternetUpdate.h"
#include "update/UpdateVersion.h"

namespace {

using testsupport::UpdateServer;

// One call of the prompt, kept so that a test can compare wording, flags and title after the check
// has returned.
struct Message {
    QString text;
    int flags;
    QString title;
};

const QString kConnection = QStringLiteral("A connection could not made at this time.\r\nPlease try again later.");
const QString kNoNewer = QStringLiteral("No newer version is available.");
// The leading space is part of the title the tests compare.
const QString kTitle = QStringLiteral(" Orvalen Update");
// The full offer for program 1.5, version 1.6 and the notes "Fixes". Its one run of three line
// ends stands just before the question, and the test of Test() cuts the text there.
const QString kOffer16
    = QStringLiteral("The program's current version is 1.5.\r\nVersion 1.6 is available.\r\n\r\n"
                     "Changes included in this update:\r\n---------------------------------------\r\n"
                     "Fixes\r\n\r\n\r\nDo you wish to update?");

class InternetUpdateTest : public ::testing::Test {
protected:
    // The keys are made once and shared by the suite, as the tests only read them; server, folder
    // and updater are new for each test.
    static void SetUpTestSuite() { s_keys = std::make_unique<testsupport::UpdateKeys>(); }
    static void TearDownTestSuite() { s_keys.reset(); }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use keys and
        // server without checking them again.
        ASSERT_TRUE(s_keys->ok()) << "openssl could not make the test keys";
        server = std::make_unique<UpdateServer>(*s_keys);
        ASSERT_TRUE(server->ok()) << "the local server did not start";
        // Stands in for the message box. The reply is read from the member at each prompt, so a
        // test may change it at any time after SetUp.
        InternetUpdate::SetPrompt([this](const QString& text, int flags, const QString& title) {
            messages.push_back({text, flags, title});
            return answer;
        });
        update = makeUpdate(s_keys->authority());
    }
    // The prompt is static and its lambda points to this fixture, so it has to be cleared before
    // the fixture goes.
    void TearDown() override { InternetUpdate::SetPrompt(nullptr); }

    // Builds an updater for program version 1.5. The anchors decide which server certificates are
    // accepted, while the key that checks the installer's signature stays the same; an empty
    // address means the local server's downloads folder.
    std::unique_ptr<InternetUpdate> makeUpdate(const QList<QSslCertificate>& anchors, const QString& url = QString())
    {
        QList<QByteArray> pem;
        for (const QSslCertificate& anchor : anchors)
            pem << anchor.toPem();
        auto u = std::make_unique<InternetUpdate>(
            UpdateVersion::Version {1, 5}, InternetUpdate::Trust {pem, s_keys->publicKey()});
        u->setDownloadURL(url.isEmpty() ? server->url(QStringLiteral("downloads")) : url);
        u->setUpdateFile(QStringLiteral("orvaleninstall.run"));
        // Lies inside the temporary folder and so disappears with it. It is only named here, not
        // created.
        u->setDownloadFolder(scratch.filePath(QStringLiteral("update")));
        return u;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Message& m : messages)
            out << m.text;
        return out;
    }

    // An installer that appends a line to the marker file each time it runs.
    void putInstaller(bool signatureGood, bool signatureThere = true, bool truncated = false)
    {
        // Each run adds one line, so counting lines in the marker tells how often the installer
        // ran, and an absent marker means not at all.
        const QString installer = QStringLiteral("#!/bin/sh\necho ran >> '") + marker() + QStringLiteral("'\n");
        ASSERT_TRUE(server->put(QStringLiteral("downloads/orvaleninstall.run"), installer.toUtf8()));
        const QString path = server->path(QStringLiteral("downloads/orvaleninstall.run"));
        if (signatureThere) {
            // Signed over the file already on the server, so the installer must be put there
            // first.
            ASSERT_TRUE(s_keys->sign(path, path + QStringLiteral(".sig")));
            if (!signatureGood) {
                QFile sig(path + QStringLiteral(".sig"));
                ASSERT_TRUE(sig.open(QIODevice::ReadWrite));
                QByteArray bytes = sig.readAll();
                // Flips the lowest bit of one byte. The signature keeps its length and its place,
                // so the bad case differs from the good one in a single bit.
                bytes[10] = char(bytes[10] ^ 1);
                sig.seek(0);
                sig.write(bytes);
            }
        }
        if (truncated) {
            // The installer and its signature stay whole on the server; this empty companion file
            // is what sets the truncated case apart.
            ASSERT_TRUE(server->put(QStringLiteral("downloads/orvaleninstall.run.short"), QByteArray()));
        }
    }
    QString marker() const { return scratch.filePath(QStringLiteral("marker")); }
    int markerLines() const
    {
        QFile f(marker());
        // A marker that cannot be opened counts as no runs, which lets callers poll before the
        // installer has started.
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }

    static inline std::unique_ptr<testsupport::UpdateKeys> s_keys;
    // Members are destroyed from the last to the first: the updater goes before the server it
    // talks to, and this folder after both.
    QTemporaryDir scratch;
    std::unique_ptr<UpdateServer> server;
    std::unique_ptr<InternetUpdate> update;
    std::vector<Message> messages;
    // Tests that do not set it decline the offer, so no download follows.
    int answer = InternetUpdate::kNo;
};

} // namespace

TEST_F(InternetUpdateTest, VersionFilesLeadToTheOfferOrTheirMessage)
{
    struct Case {
        const char* name;
        // An empty file and no file are separate cases, which a plain QByteArray could not tell
        // apart.
        std::optional<QByteArray> versionFile; // nothing: 404
        bool offer;
        QString message;
    };
    // Parts are compared as whole numbers: 1.10 has minor 10, above 5, though as a decimal it
    // would be 1.1 and older. Text that is not a version counts as nothing newer, while an empty,
    // absent or oversized file (65537 bytes, one over the limit) counts as a failed connection.
    const Case cases[] = {
        {"1.6", QByteArray("1.6"), true, QString()},
        {"2.0", QByteArray("2.0"), true, QString()},
        {"1.10 is newer as a number", QByteArray("1.10"), true, QString()},
        {"1.45 is minor 45", QByteArray("1.45"), true, QString()},
        {"with a line end", QByteArray("1.6\r\n"), true, QString()},
        {"the same", QByteArray("1.5"), false, kNoNewer},
        {"older", QByteArray("1.4"), false, kNoNewer},
        {"nine characters", QByteArray("123456789"), false, kNoNewer},
        {"three parts", QByteArray("1.5.1"), false, kNoNewer},
        {"an HTML page", QByteArray("<html><body>Moved</body></html>"), false, kNoNewer},
        {"empty", QByteArray(""), false, kConnection},
        {"missing (404)", std::nullopt, false, kConnection},
        {"larger than 64 KiB", QByteArray(64 * 1024 + 1, '1'), false, kConnection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Without this the 404 case would find the file of an earlier case.
        QFile::remove(server->path(QStringLiteral("downloads/orvalen.ver")));
        if (c.versionFile) {
            ASSERT_TRUE(server->put(QStringLiteral("downloads/orvalen.ver"), *c.versionFile));
        }
        QSignalSpy canceled(update.get(), &InternetUpdate::UpdateCanceled);
        update->TestAndUpdate();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, kTitle);
        if (c.offer) {
            // Just the start is compared, since the version on offer differs from case to case.
            EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("The program's current version is 1.5.")));
            EXPECT_EQ(messages[0].flags, InternetUpdate::kQuestion | InternetUpdate::kYesNo);
            // The prompt answers No by default, so each offer ends as canceled.
            EXPECT_EQ(canceled.count(), 1);
        } else {
            EXPECT_EQ(messages[0].text, c.message);
            EXPECT_EQ(messages[0].flags, InternetUpdate::kInformation);
            EXPECT_EQ(canceled.count(), 0);
        }
    }
}

TEST_F(InternetUpdateTest, OfferReadsTheChangeNotesAsPlainText)
{
    ASSERT_TRUE(server->put(QStringLiteral("downloads/orvalen.ver"), "1.6"));
    ASSERT_TRUE(server->put(QStringLiteral("downloads/orvalen.1.6.msg"), "Fixes"));
    update->TestAndUpdate();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kOffer16);
    // The name of the notes file is built from the version just read, so it can be requested only
    // after the version file has arrived.
    EXPECT_EQ(server->requests(),
        QStringList({QStringLiteral("GET /downloads/orvalen.ver"), QStringLiteral("GET /downloads/orvalen.1.6.msg")}));

    // Test: the offer without the question, as information, then TestCompleted.
    messages.clear();
    QSignalSpy completed(update.get(), &InternetUpdate::TestCompleted);
    // Turns off the other messages, yet the offer is still expected, here and in the last part of
    // this test.
    update->setShowMessage(false);
    update->Test();
    ASSERT_EQ(messages.size(), 1u);
    // Keeps everything up to the three line ends, which leaves the versions and the notes without
    // the question.
    EXPECT_EQ(messages[0].text, kOffer16.left(kOffer16.indexOf(QStringLiteral("\r\n\r\n\r\n"))));
    EXPECT_EQ(messages[0].flags, InternetUpdate::kInformation);
    EXPECT_EQ(completed.count(), 1);

    // Without a notes file the changes section is left out.
    QFile::remove(server->path(QStringLiteral("downloads/orvalen.1.6.msg")));
    messages.clear();
    update->TestAndUpdate();
    ASSERT_EQ(messages.size(), 1u);
    // The heading, the dashes and the notes go together, while the blank lines before the question
    // stay.
    EXPECT_EQ(messages[0].text,
        QStringLiteral("The program's current version is 1.5.\r\nVersion 1.6 is available.\r\n\r\n\r\nDo you wish to "
                       "update?"));
}

TEST_F(InternetUpdateTest, WithoutMessagesOnlyTheOfferShows)
{
    update->setShowMessage(false);
    // Covers the failed connection; the next check covers the version that is not newer. Both
    // would show a message if messages were on.
    update->TestAndUpdate(); // no version file
    ASSERT_TRUE(server->put(QStringLiteral("downloads/orvalen.ver"), "1.5"));
    update->TestAndUpdate();
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(server->put(QStringLiteral("downloads/orvalen.ver"), "1.6"));
    QSignalSpy completed(update.get(), &InternetUpdate::TestCompleted);
    update->TestAndUpdate();
    ASSERT_EQ(messages.size(), 1u);
    // TestAndUpdate with an offer answered No does not raise TestCompleted, unlike Test above.
    EXPECT_EQ(completed.count(), 0);
}

TEST_F(InternetUpdateTest, AddressIsRequestedInLowerCaseWithoutBlanks)
{
    ASSERT_TRUE(server->put(QStringLiteral("my downloads/orvalen.ver"), "1.5"));
    // Both folders hold the same version, so either address would lead to the same message, and
    // only the request list tells which one was asked. The slash at the end of the address must
    // not become a double one.
    ASSERT_TRUE(server->put(QStringLiteral("mydownloads/orvalen.ver"), "1.5"));
    update->setDownloadURL(server->url(QStringLiteral("My Downloads/")));
    update->TestAndUpdate();
    EXPECT_EQ(server->requests(), QStringList({QStringLiteral("GET /mydownloads/orvalen.ver")}));
    EXPECT_EQ(texts(), QStringList({kNoNewer}));
}

TEST_F(InternetUpdateTest, UntrustedOrPlainConnectionsAreNeverAsked)
{
    UpdateServer plain(*s_keys, UpdateServer::Scheme::Http);
    ASSERT_TRUE(plain.ok());
    ASSERT_TRUE(plain.put(QStringLiteral("orvalen.ver"), "1.6"));
    ASSERT_TRUE(server->put(QStringLiteral("downloads/orvalen.ver"), "1.6"));
    // A redirect from https to plain http.
    ASSERT_TRUE(server->put(QStringLiteral("moved/orvalen.ver"), "1.6"));
    // The companion file's content is the address to redirect to. The target exists and offers
    // 1.6, so following the redirect would show an offer instead of the connection message.
    ASSERT_TRUE(
        server->put(QStringLiteral("moved/orvalen.ver.redirect"), plain.url(QStringLiteral("orvalen.ver")).toUtf8()));

    struct Case {
        const char* name;
        QList<QSslCertificate> anchors;
        QString url;
    };
    const Case cases[] = {
        {"another authority", s_keys->otherAuthority(), server->url(QStringLiteral("downloads"))},
        {"no authority", {}, server->url(QStringLiteral("downloads"))},
        {"plain http", s_keys->authority(), plain.url()},
        {"redirect off https", s_keys->authority(), server->url(QStringLiteral("moved"))},
        {"another scheme", s_keys->authority(), QStringLiteral("ftp://127.0.0.1:1/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The anchors are fixed when the updater is built, so each case needs its own.
        auto u = makeUpdate(c.anchors, c.url);
        u->TestAndUpdate();
        EXPECT_EQ(texts(), QStringList({kConnection}));
    }
    // The https server answered only the redirect; the plain one never got a request.
    EXPECT_EQ(server->requests(), QStringList({QStringLiteral("GET /moved/orvalen.ver")}));
    // The target of the refused redirect would show up here if it had been followed.
    EXPECT_TRUE(plain.requests().isEmpty());
}

TEST_F(InternetUpdateTest, SilentServerTimesOutWhileWindowsKeepWorking)
{
    ASSERT_TRUE(server->put(QStringLiteral("downloads/orvalen.ver"), "1.6"));
    ASSERT_TRUE(server->put(QStringLiteral("downloads/orvalen.ver.silent"), QByteArray()));
    // Short enough for a test, yet long enough for the third tick, at about 300 ms, to fall inside
    // the wait.
    update->setIdleTimeoutMs(1500);
    int ticks = 0;
    bool secondReturnedAtOnce = false;
    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 3) {
            // A check asked for during a check returns at once, saying nothing.
            QElapsedTimer t;
            t.start();
            update->TestAndUpdate();
            // 500 ms is well below the 1500 ms timeout, so a second check that waited for the
            // server would fail here. The empty list shows that it gave no message either.
            secondReturnedAtOnce = t.elapsed() < 500 && messages.empty();
        }
    });
    timer.start();
    QElapsedTimer elapsed;
    elapsed.start();
    update->TestAndUpdate();
    // Leaves 100 ms for timers that fire a little early.
    EXPECT_GE(elapsed.elapsed(), 1400);
    // About fifteen ticks fit into the wait; five are enough to show that events kept running,
    // even on a busy machine.
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(secondReturnedAtOnce);
    EXPECT_EQ(texts(), QStringList({kConnection}));
    // A check that ended by timeout must clear the flag, or later checks would return at once.
    EXPECT_FALSE(InternetUpdate::Busy());
}

TEST_F(InternetUpdateTest, InstallerStartsOnlyWhenItsSignatureVerifies)
{
    struct Case {
        const char* name;
        bool installerThere;
        bool signatureThere;
        bool signatureGood;
        bool truncated;
        bool starts;
        // Added to the two messages every failed case has, the offer and the manual-download text.
        // A truncated installer therefore gives 2 + 1 = 3, a bad signature 2.
        int messagesBefore; // the download's own error description
    };
    const Case cases[] = {
        {"good signature", true, true, true, false, true, 0},
        {"bad signature", true, true, false, false, false, 0},
        {"missing signature", true, false, false, false, false, 0},
        {"truncated installer", true, true, true, true, false, 1},
        {"missing installer", false, false, false, false, false, 1},
    };
    const QString manual = QStringLiteral("An error has occurred and the update has failed.\r\nDownload the new "
                                          "version of this application manually at \r\n127.0.0.1:")
        + server->url().section(QLatin1Char(':'), 2) + QStringLiteral("downloads");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        QFile::remove(marker());
        // Clears the signature and the companion files too, which would otherwise decide the next
        // case.
        QDir(server->path(QStringLiteral("downloads"))).removeRecursively();
        ASSERT_TRUE(server->put(QStringLiteral("downloads/orvalen.ver"), "1.6"));
        if (c.installerThere)
            putInstaller(c.signatureGood, c.signatureThere, c.truncated);
        update->setDownloadURL(server->url(QStringLiteral("downloads")));
        QSignalSpy started(update.get(), &InternetUpdate::UpdateStarted);
        QSignalSpy downloadStarted(update.get(), &InternetUpdate::DownloadStarted);
        QSignalSpy failed(update.get(), &InternetUpdate::DownloadFailed);
        bool statusShownDuringDownload = false;
        QObject::connect(update.get(), &InternetUpdate::DownloadStarted, update.get(),
            [&] { statusShownDuringDownload = update->StatusWindow() && update->StatusWindow()->isVisible(); });
        answer = InternetUpdate::kYes;
        update->TestAndUpdate();
        // Expected in failing cases as well: the signal comes before anything is known about the
        // file.
        EXPECT_EQ(downloadStarted.count(), 1);
        EXPECT_TRUE(statusShownDuringDownload);
        // The status window exists only for the download and must be gone whichever way it ended.
        EXPECT_EQ(update->StatusWindow(), nullptr);
        if (c.starts) {
            EXPECT_EQ(started.count(), 1);
            EXPECT_EQ(failed.count(), 0);
            EXPECT_EQ(messages.size(), 1u); // the offer only
            QElapsedTimer t;
            t.start();
            // The installer runs as a process of its own, so its first line may come well after
            // TestAndUpdate has returned.
            while (markerLines() == 0 && t.elapsed() < 20000)
                QTest::qWait(50);
            // Gives a second, unwanted start time to leave its line before the count.
            QTest::qWait(300);
            EXPECT_EQ(markerLines(), 1);
            // The mask leaves out the 0x0700 digits, in which Qt repeats the access of the current
            // user, so only owner, group and others are compared.
            const QFileInfo folder(update->DownloadFolder());
            // Owner, group and other bits: the owner's alone.
            EXPECT_EQ(folder.permissions() & 0x7077,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            EXPECT_EQ(started.count(), 0);
            EXPECT_EQ(failed.count(), 1);
            ASSERT_EQ(int(messages.size()), 2 + c.messagesBefore);
            EXPECT_EQ(messages.back().text, manual);
            EXPECT_EQ(messages.back().flags, InternetUpdate::kCritical);
            EXPECT_EQ(messages.back().title, QStringLiteral("Orvalen"));
            // A refusal cannot be waited for, so a wrongly started installer gets this time to
            // leave a line.
            QTest::qWait(300);
            EXPECT_EQ(markerLines(), 0);
            // A refused installer must not stay on disk, where it could be run later.
            EXPECT_FALSE(QFileInfo::exists(update->LocalInstallerPath()));
        }
    }
}

// The installer is the user's program: started while the program blocks its end signals and
// ignores a broken pipe, it has neither blocked nor ignored, and SIGTERM ends it.
TEST_F(InternetUpdateTest, InstallerStartsWithTheDefaultSignalsAndSigtermEndsIt)
{
    const QString pidFile = scratch.filePath(QStringLiteral("installer.pid"));
    testsupport::ScopedEnvironment environment;
    environment.set(testsupport::kStandInPidFile, pidFile);
    QFile standIn(testsupport::standIn());
    ASSERT_TRUE(standIn.open(QIODevice::ReadOnly));
    ASSERT_TRUE(server->put(QStringLiteral("downloads/orvalen.ver"), "1.6"));
    // A real program is served in place of the script, since the test has to look at the signals
    // of the running process. It is signed like any installer, or it would not be started.
    ASSERT_TRUE(server->put(QStringLiteral("downloads/orvaleninstall.run"), standIn.readAll()));
    const QString path = server->path(QStringLiteral("downloads/orvaleninstall.run"));
    ASSERT_TRUE(s_keys->sign(path, path + QStringLiteral(".sig")));
    answer = InternetUpdate::kYes;
    QSignalSpy started(update.get(), &InternetUpdate::UpdateStarted);
    {
        // Lives just for this block, so the program's signal setup is in force when the installer
        // starts and is undone before the checks.
        const testsupport::ProgramSignals programSignals;
        update->TestAndUpdate();
    }
    ASSERT_EQ(started.count(), 1);
    const pid_t pid = testsupport::waitForStandIn(pidFile, 60000);
    // The pid is signalled next, and zero or a negative number would address a whole group of
    // processes.
    ASSERT_GT(pid, 0);
    testsupport::expectDefaultSignalsAndEndBySigterm(pid, 60000);
}

TEST_F(InternetUpdateTest, StaleInstallerIsDeletedBeforeTheDownload)
{
    // The folder is normally not there before a download, so the stale file needs it made first.
    ASSERT_TRUE(QDir().mkpath(update->DownloadFolder()));
    QFile stale(update->LocalInstallerPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // Writes to the same marker, so running the old file would be noticed as well.
    stale.write("#!/bin/sh\necho stale >> '" + marker().toUtf8() + "'\n");
    stale.close();
    ASSERT_TRUE(server->put(QStringLiteral("downloads/orvalen.ver"), "1.6"));
    answer = InternetUpdate::kYes;
    update->TestAndUpdate(); // the installer is missing on the server
    // No new file arrived to replace the old one, so its absence means it was deleted.
    EXPECT_FALSE(QFileInfo::exists(update->LocalInstallerPath()));
    QTest::qWait(300);
    EXPECT_EQ(markerLines(), 0);
}

// The offer's box is not modal: its Yes may come once the program's end has begun (Exit asked
// and its steps under way). No download starts under the closing steps then.
TEST_F(InternetUpdateTest, AYesOnceTheEndHasBegunStartsNoDownload)
{
    ASSERT_TRUE(server->put(QStringLiteral("downloads/orvalen.ver"), "1.6"));
    // A valid installer is in place, so the end in progress is the only thing that can hold back
    // the download.
    putInstaller(true);
    answer = InternetUpdate::kYes;
    QSignalSpy downloadStarted(update.get(), &InternetUpdate::DownloadStarted);
    CommonRoutines::ExitInProgress = true;
    // The flag is global; the guard resets it even if an assertion leaves the test early.
    const auto restore = qScopeGuard([] { CommonRoutines::ExitInProgress = false; });
    update->TestAndUpdate();
    EXPECT_EQ(downloadStarted.count(), 0);
    // The check and the offer still take place. The list ends with the notes, which are requested
    // although the server has none, and no installer request follows.
    EXPECT_EQ(server->requests(),
        QStringList({QStringLiteral("GET /downloads/orvalen.ver"), QStringLiteral("GET /downloads/orvalen.1.6.msg")}));
}

TEST_F(InternetUpdateTest, AnsweringNoRaisesOnlyUpdateCanceled)
{
    ASSERT_TRUE(server->put(QStringLiteral("downloads/orvalen.ver"), "1.6"));
    // Makes a download possible, so its absence comes from the answer alone.
    putInstaller(true);
    QSignalSpy canceled(update.get(), &InternetUpdate::UpdateCanceled);
    QSignalSpy downloadStarted(update.get(), &InternetUpdate::DownloadStarted);
    QSignalSpy completed(update.get(), &InternetUpdate::TestCompleted);
    update->TestAndUpdate();
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_EQ(downloadStarted.count(), 0);
    EXPECT_EQ(completed.count(), 0);
    // The filter matches the installer and its signature file alike, so neither may have been
    // fetched.
    EXPECT_EQ(server->requests().filter(QStringLiteral("orvaleninstall")).size(), 0);
}
