// The song windows in the real program over the real audio player: the song search over a
// playlist's titles, and the song information window editing the playing file's tag with the
// player closed for the write and started again on the same row.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include "CdPlayerSteps.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "X11Session.h"
#include "library/DatabaseOperations.h"
#include "library/DbAccess.h"

namespace {

const QString kPlayer = QStringLiteral("PlayAudio");
const QString kSearch = QStringLiteral("FindSong");
const QString kInfo = QStringLiteral("ChangeMP3");

// A 128-byte ID3v1 trailer with a title, the other fields blank.
QByteArray trailerWithTitle(const QByteArray& title)
{
    QByteArray trailer = "TAG" + title.left(30);
    trailer += QByteArray(33 - trailer.size(), ' ');
    trailer += QByteArray(60, ' ') + QByteArray(4, ' ') + QByteArray(30, '\0');
    trailer.append(char(12)); // "Other"
    return trailer;
}

QString trailerTitle(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(file.size() - 128))
        return {};
    return QString::fromLatin1(file.read(128).mid(3, 30)).trimmed();
}

QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// The title as mutagen reads it from the file's tags.
QString mutagenTitle(const QString& path)
{
    QByteArray out;
    const int code = testsupport::runProgram(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys\nfrom mutagen.id3 import ID3\nprint(ID3(sys.argv[1])['TIT2'].text[0])"), path},
        &out);
    return code == 0 ? QString::fromUtf8(out).trimmed() : QString();
}

bool mutagenAvailable()
{
    return testsupport::runProgram(
               QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import mutagen")})
        == 0;
}

// The playlist the start-up makes current, its three rows pointed at `files`, in single-play
// order, started by the program itself.
bool pointPlaylistAt(const e2e::X11Session& session, const QStringList& files)
{
    if (!session.prepareNormalStart(false, 1))
        return false;
    DbAccess::Connection db(QStringLiteral("e2e-songs"));
    if (!db.open(session.dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName))
        return false;
    bool ok = db.execute(QStringLiteral("UPDATE PlaylistHeader SET PlaylistSequence = 0"))
        && db.execute(QStringLiteral("UPDATE PlaylistFiles SET PlaylistSelected = 0"));
    for (int row = 1; row <= files.size() && ok; ++row)
        ok = db.execute(QStringLiteral("UPDATE PlaylistFiles SET PlaylistFile = ? WHERE PlaylistRow = ?"),
            {files.at(row - 1), row});
    db.close();
    session.setSetting(QStringLiteral("AudioPlaylistSelected"), QStringLiteral("1"));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
    return ok;
}

class SongWindowsRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "no sound server (PULSE_SERVER is not set)";
        for (const char* tool : {"xdotool", "openbox", "sox", "lame"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        }
        session = std::make_unique<e2e::X11Session>(e2e::X11Session::Tray::Later);
        if (!session->ok() || !session->startWindowManager() || !session->startTray())
            GTEST_SKIP() << "Xvfb, openbox or trayer is not available";
        slow = testsupport::wallBound(1);
        // Three songs long enough to play through the whole run, titled in their trailers.
        const char* titles[] = {"Song of Love", "Love Songs Live", "Other"};
        const char* names[] = {"first", "second", "third"};
        QFile tone(testsupport::MediaFixtures::instance().mp3(60));
        ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
        const QByteArray audio = tone.readAll();
        for (int i = 0; i < 3; ++i) {
            const QString path = session->root() + QLatin1Char('/') + QLatin1String(names[i]) + QStringLiteral(".mp3");
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(audio + trailerWithTitle(titles[i]));
            files << path;
        }
        prepareDataFolder();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(pointPlaylistAt(*session, files));
        program = session->start();
        ASSERT_TRUE(session->waitForReport(
            [](const QString& r) {
                return e2e::controlText(r, kPlayer, QStringLiteral("DescriptionLabel")) == "first";
            },
            20000 * slow, &report))
            << report.toStdString();
    }

    // Before the data file is made there.
    virtual void prepareDataFolder() { }

    bool clickControl(const QString& window, const QString& control)
    {
        report = e2e::reportWithPlaceSettled(*session, window, program->processId());
        const QRect at = e2e::controlOnScreen(report, window, control);
        return at.isValid() && e2e::click(*session, at.center());
    }
    bool type(const QString& text)
    {
        return e2e::runTool(*session, QStringLiteral("xdotool"),
                   {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text})
            == 0;
    }
    bool key(const QString& name)
    {
        return e2e::runTool(*session, QStringLiteral("xdotool"), {QStringLiteral("key"), name}) == 0;
    }
    bool waitFor(const std::function<bool(const QString&)>& predicate, qint64 ms = 10000)
    {
        return session->waitForReport(predicate, int(ms * slow), &report);
    }
    bool textIs(const QString& window, const QString& control, const QString& text)
    {
        return waitFor([&](const QString& r) { return e2e::controlText(r, window, control) == text; });
    }

    std::unique_ptr<e2e::X11Session> session;
    QProcess* program = nullptr;
    QStringList files;
    QString report;
    qint64 slow = 1;
};

TEST_F(SongWindowsRun, SearchByTitleWords)
{
    ASSERT_TRUE(clickControl(kPlayer, QStringLiteral("searchButton")));
    ASSERT_TRUE(waitFor([](const QString& r) { return e2e::windowShown(r, kSearch); })) << report.toStdString();
    EXPECT_EQ(e2e::controlText(report, kSearch, QStringLiteral("Label7")), QStringLiteral("Search Criteria"));

    ASSERT_TRUE(clickControl(kSearch, QStringLiteral("TitleLabel")));
    ASSERT_TRUE(type(QStringLiteral("love song")));
    ASSERT_TRUE(textIs(kSearch, QStringLiteral("TitleLabel"), QStringLiteral("love song"))) << report.toStdString();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(textIs(kSearch, QStringLiteral("SongCount"), QStringLiteral("2 items found"))) << report.toStdString();

    ASSERT_TRUE(clickControl(kSearch, QStringLiteral("resetButton")));
    ASSERT_TRUE(waitFor([](const QString& r) {
        return e2e::controlText(r, kSearch, QStringLiteral("Label7")) == QLatin1String("Search Criteria");
    }));
    ASSERT_TRUE(clickControl(kSearch, QStringLiteral("TitleLabel")));
    ASSERT_TRUE(type(QStringLiteral("love songs")));
    ASSERT_TRUE(textIs(kSearch, QStringLiteral("TitleLabel"), QStringLiteral("love songs"))) << report.toStdString();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(textIs(kSearch, QStringLiteral("SongCount"), QStringLiteral("1 items found"))) << report.toStdString();
    EXPECT_EQ(e2e::controlText(report, kSearch, QStringLiteral("searchButton")), QStringLiteral("&Play"));
    EXPECT_TRUE(report.contains(QStringLiteral("FindSong\tplayallButton\tPushButton\tPlay &All\tvisible=0")))
        << report.toStdString();

    // Play: the player goes to the second row and the window closes.
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(textIs(kPlayer, QStringLiteral("DescriptionLabel"), QStringLiteral("second"))) << report.toStdString();
    EXPECT_TRUE(waitFor([](const QString& r) { return !e2e::windowShown(r, kSearch); }));
    EXPECT_EQ(program->state(), QProcess::Running);
}

TEST_F(SongWindowsRun, TagEditOfThePlayingFile)
{
    if (!mutagenAvailable())
        GTEST_SKIP() << "python3-mutagen is not available";
    // The second row plays.
    ASSERT_TRUE(clickControl(kPlayer, QStringLiteral("nextButton")));
    ASSERT_TRUE(textIs(kPlayer, QStringLiteral("DescriptionLabel"), QStringLiteral("second"))) << report.toStdString();

    ASSERT_TRUE(clickControl(kPlayer, QStringLiteral("modifyButton")));
    ASSERT_TRUE(waitFor([](const QString& r) { return e2e::windowShown(r, kInfo); })) << report.toStdString();
    ASSERT_TRUE(textIs(kInfo, QStringLiteral("TitleLabel"), QStringLiteral("Love Songs Live"))) << report.toStdString();
    EXPECT_EQ(e2e::controlText(report, kInfo, QStringLiteral("cancelButton")), QStringLiteral("Close"));

    ASSERT_TRUE(clickControl(kInfo, QStringLiteral("TitleLabel")));
    ASSERT_TRUE(type(QStringLiteral("New Title")));
    ASSERT_TRUE(textIs(kInfo, QStringLiteral("cancelButton"), QStringLiteral("Cancel"))) << report.toStdString();

    ASSERT_TRUE(clickControl(kInfo, QStringLiteral("saveButton")));
    // The player was closed for the write and comes back on the playlist, on the row it played,
    // and stays there (the row the restart began with does not move it on when it stops).
    ASSERT_TRUE(waitFor(
        [](const QString& r) {
            return !e2e::windowShown(r, kInfo) && e2e::windowShown(r, kPlayer)
                && e2e::controlText(r, kPlayer, QStringLiteral("DescriptionLabel")) == QLatin1String("second");
        },
        15000))
        << report.toStdString();
    QThread::msleep(quint64(2000 * slow));
    ASSERT_TRUE(textIs(kPlayer, QStringLiteral("DescriptionLabel"), QStringLiteral("second"))) << report.toStdString();
    EXPECT_EQ(trailerTitle(files.at(1)), QStringLiteral("New Title"));
    EXPECT_EQ(mutagenTitle(files.at(1)), QStringLiteral("New Title"));

    // Opened again and left for another window: it closes and the file stays as it was.
    const QByteArray before = sha256(files.at(1));
    ASSERT_TRUE(clickControl(kPlayer, QStringLiteral("modifyButton")));
    ASSERT_TRUE(waitFor([](const QString& r) { return e2e::windowShown(r, kInfo); })) << report.toStdString();
    ASSERT_TRUE(clickControl(kPlayer, QStringLiteral("DescriptionLabel")));
    EXPECT_TRUE(waitFor([](const QString& r) { return !e2e::windowShown(r, kInfo); })) << report.toStdString();
    EXPECT_EQ(sha256(files.at(1)), before);
    EXPECT_EQ(program->state(), QProcess::Running);
}

} // namespace

namespace {

// The data file on a small disk of its own, which the test fills.
class SongSearchOnASmallDisk : public SongWindowsRun {
protected:
    void prepareDataFolder() override
    {
        ASSERT_TRUE(QDir().mkpath(session->dataDir()));
        disk = std::make_unique<testsupport::SmallDisk>(session->dataDir());
        if (!disk->mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here: " << disk->why().toStdString();
    }
    void TearDown() override
    {
        // Detached first (the program keeps what it has open of it), so that the session's
        // folder, the disk's mount point, can be removed with the session.
        disk.reset();
        session.reset();
    }

    std::unique_ptr<testsupport::SmallDisk> disk;
};

bool refusedBoxShown(const QString& report)
{
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("MessageBox\tMsgText\t"))
            && line.section(QLatin1Char('\t'), 3, 3)
                   .startsWith(QStringLiteral("The song selection could not be saved")))
            return true;
    }
    return false;
}

} // namespace

// Play All whose ticks a full data file refuses: the player's word of it takes the keyboard, so
// Return answers it, and the search window stays open over the player, its matches listed, for
// the user to try again.
TEST_F(SongSearchOnASmallDisk, PlayAllRefusedByAFullDataFileIsToldAndTheSearchStaysOpen)
{
    ASSERT_TRUE(clickControl(kPlayer, QStringLiteral("searchButton")));
    ASSERT_TRUE(waitFor([](const QString& r) { return e2e::windowShown(r, kSearch); })) << report.toStdString();
    ASSERT_TRUE(clickControl(kSearch, QStringLiteral("TitleLabel")));
    ASSERT_TRUE(type(QStringLiteral("love song")));
    ASSERT_TRUE(textIs(kSearch, QStringLiteral("TitleLabel"), QStringLiteral("love song"))) << report.toStdString();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(textIs(kSearch, QStringLiteral("SongCount"), QStringLiteral("2 items found"))) << report.toStdString();

    ASSERT_TRUE(disk->fill());
    ASSERT_TRUE(clickControl(kSearch, QStringLiteral("playallButton")));
    ASSERT_TRUE(waitFor(&refusedBoxShown)) << report.toStdString();
    // The box is the window the window manager made active (the player's own title begins with
    // a blank). The search window, which closes when the activation has gone elsewhere for a
    // moment, must not close under it.
    EXPECT_TRUE(e2e::waitUntil([&] { return e2e::activeWindowTitle(*session) == QLatin1String("Audio Player"); },
        testsupport::wallBound(10000)))
        << "active: " << e2e::activeWindowTitle(*session).toStdString();
    EXPECT_FALSE(waitFor([](const QString& r) { return !r.isEmpty() && !e2e::windowShown(r, kSearch); }, 3000))
        << "the search window closed under the box";
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([](const QString& r) { return !r.isEmpty() && !refusedBoxShown(r); }))
        << "Return did not reach the box: " << report.toStdString();
    EXPECT_TRUE(e2e::windowShown(report, kSearch)) << report.toStdString();
    EXPECT_EQ(e2e::controlText(report, kSearch, QStringLiteral("SongCount")), QStringLiteral("2 items found"));
    EXPECT_EQ(program->state(), QProcess::Running);
}
