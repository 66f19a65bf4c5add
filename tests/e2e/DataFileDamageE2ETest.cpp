// The data file spoiled by another process while the program runs: damaged in place, cut short,
// or overwritten with something that is no data file. The program reads it through a command
// handed over from a second start, tells the user once, leaves the file alone at its close, and
// the next start repairs what can be read.

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>

#include "CdPlayerSteps.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

constexpr int kRows = 3000;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes over the file's bytes in place: the file keeps its identity on the disk, as when
// another program writes into it.
bool writeInPlace(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

qint64 inodeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : -1;
}

// Bytes 24-27 count the file's changes: SQLite reads a file whose count changed anew, as
// another program writing the file through SQLite leaves it.
void bumpChangeCounter(QByteArray& bytes)
{
    bytes[27] = char(bytes[27] + 1);
}

int dataMessagesIn(const QString& report)
{
    return int(report.count(QStringLiteral("\tMsgText\tQLabel\t") + e2e::kDataFileMessage + QLatin1Char('\t')));
}

// The shown offers to make a playlist: the player finds none it can read.
int createOffersIn(const QString& report)
{
    return int(report.count(QStringLiteral("\tMessageBox\tMessageBox\tCreate New Playlist\tvisible=1\t")));
}

} // namespace

TEST(DataFileDamageE2E, AFileSpoiledWhileInUseIsToldOnceLeftAloneAtTheCloseAndRepairedAtTheNextStart)
{
    const struct {
        const char* name;
        std::function<QByteArray(QByteArray)> spoil;
        bool rowsKept; // the next start repairs the file and finds some of the playlist again
    } cases[] = {
        {"damaged in place",
            [](QByteArray bytes) {
                const qsizetype quarter = bytes.size() / 4;
                bytes.replace(bytes.size() / 2, quarter, QByteArray(quarter, '\xa5'));
                bumpChangeCounter(bytes);
                return bytes;
            },
            true},
        {"cut short",
            [](QByteArray bytes) {
                bytes.truncate(bytes.size() / 2);
                bumpChangeCounter(bytes);
                return bytes;
            },
            true},
        {"overwritten with no data file", [](const QByteArray&) { return QByteArray("these are my notes\n"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb or trayer is not available";
        const QString song = session.root() + QStringLiteral("/song.wav");
        ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(2), song));
        ASSERT_TRUE(e2e::writeAudioPlaylist(session, {song}));
        const QString dataFile = session.dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName;
        // A playlist long enough that the damage falls among its rows.
        ASSERT_TRUE(e2e::addPlaylistRows(session, 2, kRows, QLatin1Char('\'') + song + QLatin1Char('\'')));
        ASSERT_EQ(e2e::checkedPlaylistRows(session), (QList<QByteArray> {"ok", QByteArray::number(kRows)}));

        session.giveTheEndRoom();
        QProcess* program = session.start({}, {}, QProcess::SeparateChannels);
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000))));
        // The start records the current playlist in the file once its icon shows; on a loaded
        // machine that write came after a spoil made at the icon and wrote into the spoiled file.
        ASSERT_TRUE(e2e::waitUntil(
            [&] {
                return e2e::dataFileSql(session, QStringLiteral("SELECT AudioPlaylistSelected FROM ControlRecord"))
                    == QLatin1String("1");
            },
            testsupport::wallBound(10000)));
        const QByteArray spoiled = c.spoil(readAll(dataFile));
        ASSERT_TRUE(writeInPlace(dataFile, spoiled));
        const qint64 inode = inodeOf(dataFile);

        // The player reads the playlist: the user is told. A second read is told no more.
        QString report;
        for (int round = 0; round < 2; ++round) {
            QProcess* second = session.start({QStringLiteral("//audio")});
            ASSERT_TRUE(second->waitForFinished(int(testsupport::wallBound(10000))));
            EXPECT_EQ(second->exitCode(), 0);
            if (round == 0) {
                ASSERT_TRUE(session.waitForReport([](const QString& r) { return dataMessagesIn(r) > 0; },
                    int(testsupport::wallBound(10000)), &report))
                    << report.toStdString();
                // One start asks once whether to make a playlist, also while its question waits
                // and the program is activated again.
                session.waitForReport(
                    [](const QString& r) { return createOffersIn(r) > 1; }, int(testsupport::wallBound(2000)), &report);
                EXPECT_LE(createOffersIn(report), 1) << report.toStdString();
            } else {
                // Given the time the first message took to come, no second one comes.
                session.waitForReport(
                    [](const QString& r) { return dataMessagesIn(r) > 1; }, int(testsupport::wallBound(2000)), &report);
            }
            EXPECT_EQ(dataMessagesIn(report), 1) << report.toStdString();
        }
        ASSERT_EQ(program->state(), QProcess::Running) << "no crash";

        // The end closes the boxes as cancelled and puts no compacted copy in the file's place.
        program->terminate();
        ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(5000)))) << "no hang";
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        const QByteArray err = program->readAllStandardError();
        EXPECT_EQ(err.count("went bad while in use"), 1) << err.toStdString();
        EXPECT_EQ(inodeOf(dataFile), inode);
        EXPECT_EQ(readAll(dataFile), spoiled);
        EXPECT_FALSE(QFile::exists(session.dataDir() + QStringLiteral("/MediaTemp.HVD")));

        // The next start keeps the spoiled file beside and repairs from it what can be read.
        program = session.start({}, {}, QProcess::SeparateChannels);
        if (c.rowsKept) {
            ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000)), &report))
                << report.toStdString();
            EXPECT_EQ(dataMessagesIn(report), 0);
        } else {
            // Nothing can be read: the start tells the user as for a file that cannot be opened.
            ASSERT_TRUE(session.waitForReport(
                [](const QString& r) { return dataMessagesIn(r) == 1; }, int(testsupport::wallBound(20000)), &report))
                << report.toStdString();
            EXPECT_FALSE(e2e::X11Session::trayShown(report));
        }
        program->terminate();
        ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(5000))));
        EXPECT_EQ(program->exitCode(), 0);
        EXPECT_EQ(readAll(dataFile + QStringLiteral(".bad")), spoiled);
        if (c.rowsKept) {
            const QList<QByteArray> checked = e2e::checkedPlaylistRows(session);
            ASSERT_EQ(checked.size(), 2);
            EXPECT_EQ(checked[0], "ok");
            EXPECT_GT(checked[1].toInt(), 0) << "the readable rows are kept";
            EXPECT_LT(checked[1].toInt(), kRows);
        } else {
            EXPECT_EQ(readAll(dataFile), spoiled) << "a file that is no data file is not replaced by an empty one";
        }
    }
}
