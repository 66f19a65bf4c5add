// The data file's check gives up when the program is asked to end: SQLite runs the whole check as
// one step, so the interrupt check every statement asks never comes during it, and only a stop
// from another thread reaches it.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sqlite3.h>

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
