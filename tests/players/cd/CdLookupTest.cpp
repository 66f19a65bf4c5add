// The CD-information look-up against a CDDB server of the test's own on 127.0.0.1, and the
// storing of a match.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include "PlayCDFixture.h"
#include "Slowdown.h"
#include "controls/lists/DarkGrid.h"
#include "players/cd/CdLookup.h"
#include "players/cd/CdTitles.h"
#include "services/Settings.h"
#include "services/StoredPassword.h"

using cdtest::PlayCDTest;

namespace {

// The fake server of fake_cddb_server.py in one mode, with its request log.
class FakeCddb {
public:
    explicit FakeCddb(const QStringList& args)
    {
        m_log = m_dir.filePath(QStringLiteral("requests.log"));
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(
            QStringList {testsupport::sourceDir() + QStringLiteral("/tests/players/cd/fake_cddb_server.py"),
                QStringLiteral("--log"), m_log}
            + args);
        m_process.start();
        if (m_process.waitForReadyRead(10000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~FakeCddb()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    int port() const { return m_port; }
    QString log() const
    {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    int queries() const { return int(log().count(QStringLiteral("cddb+query"))); }

private:
    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_process;
    int m_port = 0;
};

} // namespace

class CdLookup : public PlayCDTest {
protected:
    void SetUp() override
    {
        PlayCDTest::SetUp();
        if (IsSkipped())
            return;
        Settings::Write(Settings::CddbAccess, QStringLiteral("1"));
        Settings::Write(Settings::CddbServerAddress, QStringLiteral("127.0.0.1"));
    }
    void useServer(const FakeCddb& server)
    {
        ASSERT_GT(server.port(), 0) << "the fake server did not start";
        Settings::Write(Settings::CddbServerPort, QString::number(server.port()));
    }
    QString discRow()
    {
        return sql(QStringLiteral("SELECT MediaTitle,MediaArtist,MediaStyle,MediaYear,MediaDownloaded FROM CD_Titles"));
    }
    QString songRows()
    {
        return sql(QStringLiteral("SELECT SongTrack,SongSelected,SongTitle FROM CD_Songs ORDER BY SongTrack"));
    }
};

TEST_F(CdLookup, AMatchFillsTheDiscAndItsSongsAndTheNextOpenAsksNoMore)
{
    FakeCddb server({});
    useServer(server);
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(discRow(), QStringLiteral("Album B|Artist A|Blues|1999|1"));
    EXPECT_EQ(songRows(), QStringLiteral("1|0|One\n2|0|Two\n3|0|Three"));
    EXPECT_EQ(player->SongList()->CellData(0, 2), QStringLiteral("Two"));
    EXPECT_EQ(player->CDArtistLabel()->text(), QStringLiteral("Artist A"));
    EXPECT_EQ(server.queries(), 1);
    closePlayer();
    ASSERT_NE(openPlayer(), nullptr);
    EXPECT_EQ(server.queries(), 1) << "a complete disc is not asked for again";
}

TEST_F(CdLookup, AShorterMatchKeepsTheMarksByPositionAndAsksAgainNextTime)
{
    FakeCddb server({QStringLiteral("--titles"), QStringLiteral("One,Two"), QStringLiteral("--year"), QString()});
    useServer(server);
    // The disc was met before, with track 2 marked and a title typed by the user.
    Settings::Write(Settings::CddbAccess, QStringLiteral("0"));
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    player->SongList()->setRowSel(2, true);
    DatabaseOperations::DbConnection.execute(QStringLiteral("UPDATE CD_Titles SET MediaTitle = 'Mine'"));
    closePlayer();
    Settings::Write(Settings::CddbAccess, QStringLiteral("1"));

    ASSERT_NE(openPlayer(), nullptr);
    EXPECT_EQ(discRow(), QStringLiteral("Mine|Artist A|Blues|0|0")) << "no year: 0, and the rest stored";
    EXPECT_EQ(songRows(), QStringLiteral("1|0|One\n2|1|Two"));
    closePlayer();
    ASSERT_NE(openPlayer(), nullptr);
    EXPECT_EQ(server.queries(), 2);
}

TEST_F(CdLookup, BadServersChangeNothingAndGiveUpInTime)
{
    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        {"a server that never answers", {QStringLiteral("--mode"), QStringLiteral("hang")}},
        {"404", {QStringLiteral("--mode"), QStringLiteral("404")}},
        {"an HTML page", {QStringLiteral("--mode"), QStringLiteral("html")}},
        {"no revision line", {QStringLiteral("--mode"), QStringLiteral("norevision")}},
        {"several MB", {QStringLiteral("--mode"), QStringLiteral("huge")}},
        {"no match", {QStringLiteral("--mode"), QStringLiteral("nomatch")}},
        {"a refusing port", {}},
    };
    Settings::Write(Settings::CddbAccess, QStringLiteral("0"));
    ASSERT_NE(openPlayer(), nullptr);
    PlayCD::existing()->SongList()->setRowSel(3, true);
    closePlayer();
    const QString rows = songRows();
    const QString disc = discRow();
    Settings::Write(Settings::CddbAccess, QStringLiteral("1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakeCddb> server;
        if (c.args.isEmpty()) {
            Settings::Write(Settings::CddbServerPort, QStringLiteral("9"));
        } else {
            server = std::make_unique<FakeCddb>(c.args);
            useServer(*server);
        }
        // The program keeps answering while it waits.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(100);
        QElapsedTimer clock;
        clock.start();
        PlayCD* player = openPlayer();
        ASSERT_NE(player, nullptr);
        EXPECT_LE(clock.elapsed(), 11000 + testsupport::slowed(1500));
        EXPECT_GE(ticks, int(clock.elapsed() / 100) / 3);
        EXPECT_EQ(songRows(), rows);
        EXPECT_EQ(discRow(), disc);
        EXPECT_TRUE(player->SongList()->RowSel(3));
        closePlayer();
    }
}

// Answers of a size no disc has: 100,000 tracks, a title of 5 MB continued over 5,000 lines.
// The look-up ends within its time limit while the window keeps answering, and what is stored
// is cut to a disc's 99 tracks and to the columns.
TEST_F(CdLookup, AnswersOfAnySizeAreCutAndTheWindowAnswersThroughout)
{
    for (const char* mode : {"manytracks", "longline"}) {
        SCOPED_TRACE(mode);
        FakeCddb server({QStringLiteral("--mode"), QLatin1String(mode)});
        useServer(server);
        DatabaseOperations::DbConnection.execute(QStringLiteral("UPDATE CD_Titles SET MediaDownloaded = 0"));
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(100);
        QElapsedTimer clock;
        clock.start();
        PlayCD* player = openPlayer();
        ASSERT_NE(player, nullptr);
        EXPECT_LE(clock.elapsed(), 11000 + testsupport::slowed(1500));
        EXPECT_GE(ticks, int(clock.elapsed() / 100) / 3);
        const QStringList rows = songRows().split(QLatin1Char('\n'));
        EXPECT_LE(rows.size(), 99);
        for (const QString& row : rows)
            EXPECT_LE(row.section(QLatin1Char('|'), 2).size(), 50) << row.left(80).toStdString();
        closePlayer();
    }
}

TEST_F(CdLookup, AClosedPlayerDropsTheAnswer)
{
    FakeCddb server({QStringLiteral("--mode"), QStringLiteral("hang")});
    useServer(server);
    QElapsedTimer clock;
    // Closed 0.8 s in, or on a slow run as soon as the look-up waits after that: closing before
    // the player has stored the disc and asked would test nothing.
    QTimer closer;
    closer.setInterval(20);
    qint64 closedAt = -1;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        PlayCD* player = PlayCD::existing();
        if (clock.elapsed() < 800 || !player || !modCDAudio::CDLookupRunning())
            return;
        closer.stop();
        closedAt = clock.elapsed();
        player->Unload();
    });
    clock.start();
    closer.start();
    openPlayer();
    ASSERT_GE(closedAt, 0) << "the look-up never waited";
    EXPECT_LE(clock.elapsed() - closedAt, testsupport::slowed(2200)) << "the close ends the wait";
    EXPECT_EQ(sql(QStringLiteral("SELECT MediaDownloaded FROM CD_Titles")), QStringLiteral("0"));
    EXPECT_EQ(PlayCD::existing(), nullptr);
    EXPECT_FALSE(modCDAudio::CDLookupRunning());
}

TEST_F(CdLookup, TheProxyGetsTheStoredCredentialsOnlyWhenSwitchedOn)
{
    FakeCddb proxy({});
    ASSERT_GT(proxy.port(), 0);
    Settings::Write(Settings::CddbServerPort, QStringLiteral("9"));
    Settings::Write(Settings::CddbProxyAddress, QStringLiteral("127.0.0.1"));
    Settings::Write(Settings::CddbProxyPort, QString::number(proxy.port()));
    Settings::Write(Settings::CddbUserName, QStringLiteral("user"));
    StoredPassword::SaveCddbPassword(QStringLiteral("secret"));

    Settings::Write(Settings::CddbProxyServer, QStringLiteral("0"));
    ASSERT_NE(openPlayer(), nullptr);
    closePlayer();
    EXPECT_EQ(proxy.queries(), 0) << "without the proxy the server itself is asked";

    Settings::Write(Settings::CddbProxyServer, QStringLiteral("1"));
    ASSERT_NE(openPlayer(), nullptr);
    EXPECT_TRUE(proxy.log().contains(QStringLiteral("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=")));
    EXPECT_EQ(discRow(), QStringLiteral("Album B|Artist A|Blues|1999|1"));
    QDirIterator files(m_config.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("secret")) << file.fileName().toStdString();
    }
}

TEST_F(CdLookup, AMatchIsCutToTheColumnsAndKeptAsText)
{
    Settings::Write(Settings::CddbAccess, QStringLiteral("0"));
    ASSERT_NE(openPlayer(), nullptr);
    closePlayer();
    const qint64 id = modCDAudio::CurrentMediaID;
    ASSERT_GT(id, 0);
    const QString longText = QString(200, QLatin1Char('t'));
    const QString control = QStringLiteral("<b>A\tB\x01</b>");
    const struct {
        const char* name;
        CdTitles::LookedUpDisc match;
        QString style;
        QString title;
    } cases[] = {
        {"long texts", {longText, longText, QString(40, QLatin1Char('c')), 2001, {longText}},
            QStringLiteral("C") + QString(29, QLatin1Char('c')), QString(50, QLatin1Char('t'))},
        {"a one-letter category", {control, QStringLiteral("x"), QStringLiteral("r"), 0, {control}},
            QStringLiteral("r"), control},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        modCDAudio::DiscTitle.clear();
        modCDAudio::DiscArtist.clear();
        modCDAudio::DiscStyle.clear();
        modCDAudio::DiscYear = 0;
        ASSERT_TRUE(CdTitles::StoreLookedUpDisc(id, 3, c.match));
        EXPECT_EQ(modCDAudio::DiscStyle, c.style);
        EXPECT_EQ(modCDAudio::DiscTitle, c.match.title.left(50));
        EXPECT_EQ(modCDAudio::DiscYear, c.match.year);
        const std::optional<CdTitles::Song> song = CdTitles::ReadSong(id, 1);
        ASSERT_TRUE(song);
        EXPECT_EQ(song->title, c.title);
        EXPECT_FALSE(CdTitles::ReadSong(id, 2)) << "a one-track match leaves one row";
    }
}
