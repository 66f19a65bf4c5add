// A data file with damaged pages is repaired into a new file that keeps every row SQLite can
// still read: at least 99 % of the rows that answer when they are asked for one rowid at a time,
// whatever pages are damaged and wherever the repair is killed.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <set>

#include <sqlite3.h>

#include "LibraryFixture.h"
#include "services/Settings.h"

using namespace librarytest;
using DatabaseOperations::DbConnection;
using DatabaseOperations::OpenDatabase;

namespace {

constexpr int kPlaylists = 4;
constexpr int kRowsEach = 20000; // a playlist holds at most 32,767 rows
constexpr int kRows = kPlaylists * kRowsEach;
const char* const kRepairChildVariable = "ORVALEN_LIBRARY_REPAIR_CHILD";

// The rows of PlaylistFiles that SQLite returns when each rowid is asked for on its own,
// counted with SQLite directly rather than through the program's access layer. Rowids run
// from 1 to kRows, as the rows were written once into a new file.
int rowsReadableOneByOne(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* probe = nullptr;
    int readable = 0;
    if (sqlite3_prepare_v2(db,
            "SELECT PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile FROM PlaylistFiles NOT INDEXED "
            "WHERE rowid = ?",
            -1, &probe, nullptr)
        == SQLITE_OK) {
        for (int rowid = 1; rowid <= kRows; ++rowid) {
            sqlite3_bind_int64(probe, 1, rowid);
            if (sqlite3_step(probe) == SQLITE_ROW) {
                (void)sqlite3_column_text(probe, 3);
                if (sqlite3_errcode(db) == SQLITE_ROW)
                    ++readable;
            }
            sqlite3_reset(probe);
        }
    } else {
        readable = -1;
    }
    sqlite3_finalize(probe);
    sqlite3_close(db);
    return readable;
}

// Rows of the repaired file that are exactly rows written by makeFile(), each counted once.
int genuineRows(const std::vector<qint64>& playlists)
{
    std::set<std::pair<qint64, QString>> seen;
    DbAccess::Reader r = DbConnection.read(
        QStringLiteral("SELECT PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile FROM PlaylistFiles"));
    for (; !r.eof(); r.moveNext()) {
        const qint64 id = r.int64(QStringLiteral("PlaylistID")).value_or(-1);
        const qint64 row = r.int64(QStringLiteral("PlaylistRow")).value_or(-1);
        const QString file = r.text(QStringLiteral("PlaylistFile"));
        const auto index = std::find(playlists.begin(), playlists.end(), id);
        if (index == playlists.end() || row < 1 || row > kRowsEach
            || file != QStringLiteral("list%1/%2.mp3").arg(index - playlists.begin()).arg(row)
            || r.boolean(QStringLiteral("PlaylistSelected")) != (row % 2 == 0))
            continue;
        seen.insert({id, file});
    }
    EXPECT_TRUE(r.ok()) << r.error().text.toStdString();
    return int(seen.size());
}

// The number the repair reported on standard error as recovered, or -1.
int reportedCount(const QString& said)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+) rows recovered")).match(said);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Overwrites `count` random pages other than the first (the file header and the list of
// tables, without which nothing at all can be read) in one of three ways: random bytes over
// the whole page, zeros over the whole page, or a random stretch of 16 to 256 bytes.
QByteArray damagePages(QByteArray bytes, qint64 pageSize, int count, std::mt19937& random)
{
    const qint64 pages = bytes.size() / pageSize;
    std::uniform_int_distribution<qint64> pick(1, pages - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < count; ++i) {
        const qint64 start = pick(random) * pageSize;
        qint64 from = start;
        qint64 length = pageSize;
        const int kind = std::uniform_int_distribution<int>(0, 2)(random);
        if (kind == 2) {
            length = std::uniform_int_distribution<qint64>(16, 256)(random);
            from = start + std::uniform_int_distribution<qint64>(0, pageSize - length)(random);
        }
        for (qint64 at = from; at < from + length; ++at)
            bytes[at] = kind == 1 ? '\0' : char(byte(random));
    }
    return bytes;
}

class RepairTest : public LibraryTest {
protected:
    // A data file of kRows playlist rows in kPlaylists playlists, left closed.
    void makeFile()
    {
        makeDataFile();
        ASSERT_TRUE(DbConnection.open(dbPath()));
        for (int i = 0; i < kPlaylists; ++i) {
            playlists.push_back(addPlaylist(QStringLiteral("List %1").arg(i)));
            ASSERT_TRUE(savePlaylist(DbConnection, playlists.back(), QStringLiteral("list%1").arg(i), kRowsEach));
        }
        DbAccess::Reader page = DbConnection.read(QStringLiteral("PRAGMA page_size"));
        pageSize = page.int64(QStringLiteral("page_size")).value_or(0);
        page = {};
        DbConnection.close();
        ASSERT_GT(pageSize, 0);
        sound = readAll(dbPath());
        Settings::Write(Settings::Defined, QStringLiteral("Yes"));
    }

    std::vector<qint64> playlists;
    qint64 pageSize = 0;
    QByteArray sound;
};

} // namespace

TEST_F(RepairTest, EveryRowReadableAroundDamagedPagesIsKept)
{
    makeFile();
    std::mt19937 random(20261214);
    int reference = 0;
    int recovered = 0;
    for (const int damaged : {1, 4, 12, 12, 30, 60}) {
        SCOPED_TRACE(std::to_string(damaged) + " damaged pages");
        messages.clear();
        QFile::remove(dbPath() + DatabaseOperations::kBadSuffix);
        const QByteArray bytes = damagePages(sound, pageSize, damaged, random);
        writeAll(dbPath(), bytes);
        const int readable = rowsReadableOneByOne(dbPath());
        ASSERT_GE(readable, 0);

        testing::internal::CaptureStderr();
        const bool opened = OpenDatabase();
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
        // What standard error says stays short enough to read: every line the program's own, the
        // file check's findings summed up with the first few of them, each on a line.
        const QStringList lines = said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_LE(lines.size(), 12) << said.toStdString();
        for (const QString& line : lines)
            EXPECT_TRUE(line.startsWith(QLatin1String("orvalen: "))) << line.toStdString();
        if (!opened) {
            // Only a file in which not even the tables can be found again may be given up.
            EXPECT_EQ(readable, 0) << said.toStdString();
            EXPECT_EQ(messages.size(), 1u);
            EXPECT_EQ(readAll(dbPath()), bytes);
            continue;
        }
        EXPECT_TRUE(messages.empty());
        const int genuine = genuineRows(playlists);
        qint64 total = 0;
        for (const QString& table : DatabaseOperations::kTables)
            total += DbConnection.recordCount(QStringLiteral("SELECT 1 FROM %1").arg(table)).value_or(0);
        DbConnection.close();
        std::cout << damaged << " damaged pages: " << readable << " rows readable one by one, " << genuine
                  << " recovered" << std::endl;
        EXPECT_GE(genuine, readable * 0.99) << said.toStdString();
        reference += readable;
        recovered += genuine;
        if (QFileInfo::exists(dbPath() + DatabaseOperations::kBadSuffix)) {
            EXPECT_EQ(readAll(dbPath() + DatabaseOperations::kBadSuffix), bytes);
            // The count on standard error is the count in the new file.
            EXPECT_EQ(reportedCount(said), total) << said.toStdString();
        }
    }
    std::cout << "in all: " << recovered << " of " << reference << " readable rows recovered" << std::endl;
    EXPECT_GT(reference, kRows); // the damage left most rows readable, so the figure means something
}

// Run by the kill test below in a child process; does nothing in a normal run. Opens (and so
// repairs) the data file and reports the outcome.
TEST(LibraryChild, RepairUntilKilled)
{
    if (qEnvironmentVariableIsEmpty(kRepairChildVariable))
        GTEST_SKIP() << "runs only as a child of AKillDuringTheRepairLeavesTheDamagedFileOrTheRepairedOne";
    MsgDefs::SetTestResponder([](const QString& prompt, int, const QString&) {
        ADD_FAILURE() << "unexpected message: " << prompt.toStdString();
        return 1;
    });
    std::cout << "opening" << std::endl;
    EXPECT_TRUE(OpenDatabase());
    DbConnection.close();
}

TEST_F(RepairTest, AKillDuringTheRepairLeavesTheDamagedFileOrTheRepairedOne)
{
    makeFile();
    std::mt19937 random(1214);
    const QByteArray bytes = damagePages(sound, pageSize, 12, random);
    writeAll(dbPath(), bytes);
    const int readable = rowsReadableOneByOne(dbPath());
    ASSERT_GT(readable, kRows / 2);
    int killedBefore = 0;
    int killedAfter = 0;
    qint64 repairMs = 0;
    // The first round lets the repair finish and times it; the others kill it at a random
    // moment of that time and a little beyond.
    for (int round = 0; round < 13; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const QString& name : {DatabaseOperations::kBadSuffix, QStringLiteral(".repair")})
            QFile::remove(dbPath() + name);
        writeAll(dbPath(), bytes);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kRepairChildVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("ORVALEN_DATA_DIR"), m_data.path());
        env.insert(QStringLiteral("ORVALEN_CONFIG_DIR"), m_config.path());
        child.setProcessEnvironment(env);
        child.setReadChannel(QProcess::StandardOutput);
        child.start(
            QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LibraryChild.RepairUntilKilled")});
        QByteArray output;
        while (!output.contains("opening\n") && child.waitForReadyRead(10000))
            output += child.readAllStandardOutput();
        ASSERT_TRUE(output.contains("opening\n")) << child.readAllStandardError().toStdString();
        if (round == 0) {
            QElapsedTimer timer;
            timer.start();
            ASSERT_TRUE(child.waitForFinished(120000));
            repairMs = timer.elapsed();
            ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
            ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
            std::cout << "the repair took " << repairMs << " ms" << std::endl;
        } else {
            QThread::msleep(std::uniform_int_distribution<qint64>(0, repairMs * 5 / 4)(random));
            child.kill();
            ASSERT_TRUE(child.waitForFinished(10000));
        }

        // The file is the damaged one, byte for byte, or the whole repair.
        const QByteArray after = readAll(dbPath());
        if (after == bytes) {
            ++killedBefore;
        } else {
            ++killedAfter;
            DbAccess::Connection check(QStringLiteral("test-repaired"));
            ASSERT_TRUE(check.open(dbPath(), false, true));
            EXPECT_TRUE(check.isHealthy(DatabaseOperations::kTables));
        }
        // The next start repairs what is left and keeps what can be read.
        ASSERT_TRUE(OpenDatabase());
        EXPECT_TRUE(messages.empty());
        EXPECT_GE(genuineRows(playlists), readable * 0.99);
        DbConnection.close();
    }
    std::cout << "killed before the new file was in place: " << killedBefore << ", after: " << killedAfter << std::endl;
    EXPECT_GT(killedBefore, 0);
}
