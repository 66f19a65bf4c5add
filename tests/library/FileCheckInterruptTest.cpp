// The data file's check gives up when the program is asked to end: SQLite runs the whole check as
// one step, so the interrupt check every statement asks never comes during it, and only a stop
// from another thread reaches it.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sqlite3.h>

#include "ScopedEnvironment.h"
#include "Slowdown.h"
#include "library/DatabaseOperations.h"
#include "library/DbAccess.h"

namespace {

std::atomic<bool> g_endRequested {false};

bool endRequested()
{
    return g_endRequested.load();
}

class FileCheckInterruptTest : public ::testing::Test {
protected:
    // One file for the suite: its rows take a while to make.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        DbAccess::Connection db(QStringLiteral("fixture"));
        ASSERT_TRUE(db.open(path(), true));
        for (const QString& statement : DatabaseOperations::SchemaStatements())
            ASSERT_TRUE(db.execute(statement)) << statement.toStdString();
        // Rows enough for a check that takes a while on any machine (some 30 MB).
        ASSERT_TRUE(db.execute(QStringLiteral("BEGIN")));
        ASSERT_TRUE(db.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000) "
                           "INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) "
                           "SELECT 1 + i / 32767, 1 + i % 32767, 1, '/nowhere/Artist ' || (i / 12) || '/' || i || "
                           "' - A title of some length.mp3' FROM n")));
        ASSERT_TRUE(db.execute(QStringLiteral("COMMIT")));
    }

    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static QString path() { return s_dir->filePath(QStringLiteral("Haldenvault.HVD")); }

    void SetUp() override { DbAccess::SetInterruptCheck(&endRequested); }

    void TearDown() override
    {
        DbAccess::SetInterruptCheck(nullptr);
        g_endRequested = false;
    }

    static inline QTemporaryDir* s_dir = nullptr;
};

} // namespace

TEST_F(FileCheckInterruptTest, AStopFromAnotherThreadEndsACheckUnderWayAndTheFileChecksWholeAfterwards)
{
    DbAccess::Connection db(QStringLiteral("checked"));
    ASSERT_TRUE(db.open(path(), false, true));
    std::atomic<bool> stopping {true};
    std::thread stopper([&] {
        while (stopping.load())
            DbAccess::InterruptFileChecks();
    });
    // A stop that comes between two checks is lost, as it should be; one of a few checks is
    // reached under way on any machine.
    DbAccess::DbError why;
    bool stopped = false;
    for (int attempt = 0; attempt < 20 && !stopped; ++attempt)
        stopped = !db.isHealthy(DatabaseOperations::kTables, &why) && why.code == SQLITE_INTERRUPT;
    stopping = false;
    stopper.join();
    EXPECT_TRUE(stopped) << why.text.toStdString();
    // Nothing of the stop stays behind for the connection's next check.
    EXPECT_TRUE(db.isHealthy(DatabaseOperations::kTables, &why)) << why.text.toStdString();
}

TEST_F(FileCheckInterruptTest, ACheckAfterTheRequestIsNotBegunAndIsNoDamage)
{
    DbAccess::Connection db(QStringLiteral("checked"));
    ASSERT_TRUE(db.open(path(), false, true));
    g_endRequested = true;
    DbAccess::DbError why;
    EXPECT_FALSE(db.isHealthy(DatabaseOperations::kTables, &why));
    EXPECT_EQ(why.code, SQLITE_INTERRUPT);
    EXPECT_FALSE(why.isCorruption());
}

// A step that must run to its end once begun (the end's compaction) is reached neither by the
// request nor by a stop from another thread: its copy is made and checks whole. Outside it, the
// same request gives both up again.
TEST_F(FileCheckInterruptTest, AStepRunToItsEndIsNotGivenUpByTheRequestNorByAStop)
{
    DbAccess::Connection db(QStringLiteral("checked"));
    ASSERT_TRUE(db.open(path(), false, true));
    const QString copy = s_dir->filePath(QStringLiteral("copy.HVD"));
    g_endRequested = true;
    std::atomic<bool> stopping {true};
    std::thread stopper([&] {
        while (stopping.load())
            DbAccess::InterruptFileChecks();
    });
    DbAccess::DbError why;
    bool healthy = false;
    bool copied = false;
    bool copyHealthy = false;
    {
        const DbAccess::Uninterrupted toItsEnd;
        healthy = db.isHealthy(DatabaseOperations::kTables, &why);
        copied = db.execute(QStringLiteral("VACUUM INTO ?"), {copy});
        DbAccess::Connection check(QStringLiteral("copy"));
        copyHealthy = check.open(copy, false, true) && check.isHealthy(DatabaseOperations::kTables);
    }
    const bool copiedAgain = db.execute(QStringLiteral("VACUUM INTO ?"), {copy + QStringLiteral(".2")});
    const bool checkedAgain = db.isHealthy(DatabaseOperations::kTables);
    stopping = false;
    stopper.join();
    EXPECT_TRUE(healthy) << why.text.toStdString();
    EXPECT_TRUE(copied) << db.lastError().text.toStdString();
    EXPECT_TRUE(copyHealthy);
    EXPECT_FALSE(copiedAgain);
    EXPECT_FALSE(checkedAgain);
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral(".2"));
}

namespace {

// The descriptors of this process open on `path`.
int descriptorsOn(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        count += QFileInfo(fds.filePath(fd)).symLinkTarget() == target ? 1 : 0;
    return count;
}

} // namespace

// A start that ends before it opens the data file ends the check made ahead of it: no thread is
// left reading the file when the program's static objects go.
TEST_F(FileCheckInterruptTest, TheEndOfTheProgramStopsACheckMadeAheadAndWaitsForItsThread)
{
    testsupport::ScopedEnvironment env;
    env.set("ORVALEN_DATA_DIR", s_dir->path());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        DatabaseOperations::CheckDataFileAhead();
        // The check opens the file on its thread; end it once it reads (or has already ended).
        QElapsedTimer clock;
        clock.start();
        while (descriptorsOn(path()) == 0 && clock.elapsed() < testsupport::slowed(5000))
            QThread::msleep(1);
        DatabaseOperations::EndDataFileCheck();
        EXPECT_EQ(descriptorsOn(path()), 0);
        // Ending twice, or with nothing ahead, is nothing.
        DatabaseOperations::EndDataFileCheck();
    }
    // The stop leaves nothing behind for the next check.
    DbAccess::Connection db(QStringLiteral("checked"));
    ASSERT_TRUE(db.open(path(), false, true));
    EXPECT_TRUE(db.isHealthy(DatabaseOperations::kTables));
}
