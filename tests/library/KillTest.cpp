// A process killed at any point while it saves a playlist or compacts the data file must leave
// a file that opens, passes SQLite's integrity check and holds one whole playlist: the last
// one saved, or the one being saved, never a mixture.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <random>

#include "LibraryFixture.h"

using namespace librarytest;
using DatabaseOperations::CloseDatabase;
using DatabaseOperations::DbConnection;
using DatabaseOperations::OpenDatabase;

namespace {

constexpr int kRows = 5000;
const char* const kModeVariable = "ORVALEN_LIBRARY_KILL_CHILD";
const char* const kPlaylistVariable = "ORVALEN_LIBRARY_KILL_PLAYLIST";

void say(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The generation the playlist's rows belong to; -1 when they are not one whole generation.
int wholeGeneration(qint64 playlistId)
{
    DbAccess::Reader r = DbConnection.read(
        QStringLiteral("SELECT PlaylistRow, PlaylistFile FROM PlaylistFiles WHERE PlaylistID = ? ORDER BY PlaylistRow"),
        {playlistId});
    int generation = -1;
    int expectedRow = 1;
    for (; !r.eof(); r.moveNext(), ++expectedRow) {
        const QString file = r.text(QStringLiteral("PlaylistFile"));
        const int gen = file.section(QLatin1Char('/'), 0, 0).mid(3).toInt();
        if (r.int64(QStringLiteral("PlaylistRow")) != expectedRow
            || file != QStringLiteral("gen%1/%2.mp3").arg(gen).arg(expectedRow)
            || (generation >= 0 && gen != generation))
            return -1;
        generation = gen;
    }
    return r.ok() && expectedRow == kRows + 1 ? generation : -1;
}

// The last number the child reported after `word` on its output, or -1.
int lastReported(const QByteArray& output, const QByteArray& word)
{
    int last = -1;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(word + ' '))
            last = line.mid(word.size() + 1).toInt();
    }
    return last;
}

} // namespace

// Run by the kill test below in child processes; does nothing in a normal run. Saves the
// playlist again and again, compacting the file after each save in the "compact" mode, until
// it is killed (or gives up after a while, should the parent be gone).
TEST(LibraryChild, SavesUntilKilled)
{
    const QByteArray mode = qgetenv(kModeVariable);
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as a child of AKillAtAnyPointLeavesTheOldOrTheNewPlaylist";
    MsgDefs::SetTestResponder([](const QString& prompt, int, const QString&) {
        ADD_FAILURE() << "unexpected message: " << prompt.toStdString();
        return 1;
    });
    const qint64 playlistId = qEnvironmentVariableIntValue(kPlaylistVariable);
    ASSERT_TRUE(OpenDatabase());
    int generation = DbConnection.recordCount(QStringLiteral("SELECT 1 FROM PlaylistHeader")).value_or(0) * 1000;
    say("ready");
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 20000) {
        ++generation;
        say("saving " + QByteArray::number(generation));
        ASSERT_TRUE(savePlaylist(DbConnection, playlistId, QStringLiteral("gen%1").arg(generation), kRows));
        say("saved " + QByteArray::number(generation));
        if (mode == "compact") {
            CloseDatabase();
            ASSERT_TRUE(OpenDatabase());
        }
    }
}

class KillTest : public LibraryTest { };

TEST_F(KillTest, AKillAtAnyPointLeavesTheOldOrTheNewPlaylist)
{
    makeDataFile();
    ASSERT_TRUE(OpenDatabase());
    const qint64 playlistId = addPlaylist(QStringLiteral("Saved while killed"));
    ASSERT_TRUE(savePlaylist(DbConnection, playlistId, QStringLiteral("gen0"), kRows));
    CloseDatabase();

    std::mt19937 random(20261214);
    int kills = 0;
    int killedInSave = 0;
    int killedInCompaction = 0;
    for (const char* mode : {"save", "compact"}) {
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(std::string(mode) + " round " + std::to_string(round));
            // Each round starts from a file whose header count sets the child's generations
            // apart from the rounds before.
            ASSERT_TRUE(OpenDatabase());
            ASSERT_GT(addPlaylist(QStringLiteral("round")), 0);
            CloseDatabase();

            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QLatin1String(kModeVariable), QLatin1String(mode));
            env.insert(QLatin1String(kPlaylistVariable), QString::number(playlistId));
            env.insert(QStringLiteral("ORVALEN_DATA_DIR"), m_data.path());
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.setReadChannel(QProcess::StandardOutput);
            child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LibraryChild.SavesUntilKilled")});
            QByteArray output;
            while (!output.contains("ready\n") && child.waitForReadyRead(10000))
                output += child.readAllStandardOutput();
            ASSERT_TRUE(output.contains("ready\n")) << child.readAllStandardError().toStdString();
            QThread::msleep(std::uniform_int_distribution<int>(0, 120)(random));
            child.kill();
            ASSERT_TRUE(child.waitForFinished(10000));
            ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child ended before it was killed";
            output += child.readAllStandardOutput();
            ++kills;

            if (QFileInfo::exists(dbPath() + QStringLiteral("-journal")))
                ++killedInSave;
            if (QFileInfo::exists(dataPath(QStringLiteral("MediaTemp.HVD"))))
                ++killedInCompaction;

            ASSERT_TRUE(OpenDatabase());
            EXPECT_TRUE(messages.empty());
            DbAccess::Reader check = DbConnection.read(QStringLiteral("PRAGMA integrity_check"));
            EXPECT_EQ(check.text(QStringLiteral("integrity_check")), QStringLiteral("ok"));
            check = {};
            const int found = wholeGeneration(playlistId);
            const int saved = lastReported(output, "saved");
            const int saving = lastReported(output, "saving");
            EXPECT_NE(found, -1) << "the playlist is not one whole save";
            // What was saved stays saved; the save under way is there whole or not at all.
            if (saved >= 0) {
                EXPECT_TRUE(found == saved || found == saving) << found << " " << saved << " " << saving;
            }
            CloseDatabase();
            // No repair was ever needed.
            EXPECT_FALSE(QFileInfo::exists(dbPath() + QStringLiteral(".bad")));
        }
    }
    EXPECT_GE(kills, 30);
    EXPECT_GT(killedInSave, 0);
    std::cout << "kills: " << kills << ", in the middle of a save: " << killedInSave
              << ", during a compaction: " << killedInCompaction << std::endl;
}
