/*
 * Exercises the opening, checking, repair, compaction and closing of the data file, and the
 * reading and writing layer under it, with real files on disk. A typical test makes a file, spoils
 * it or leaves it, sets Settings::Defined to "Yes" so that the file counts as already made, calls
 * OpenDatabase() and then looks at the connection, the messages and the files left.
 * CloseDatabase() also compacts the file, so tests that need its bytes untouched call
 * DbConnection.close() instead. Separate connections and file-system calls serve as independent
 * witnesses.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "LibraryFixture.h"
#include "services/Settings.h"

using namespace librarytest;
using DatabaseOperations::CloseDatabase;
using DatabaseOperations::DbConnection;
using DatabaseOperations::OpenDatabase;

namespace {

// Uses a connection of its own, so it works whatever state DbConnection is in. SQLite answers "ok"
// for a sound file; a file that cannot be opened or read gives the error's text, so comparing with
// "ok" covers both kinds of failure.
QString integrityOf(const QString& path)
{
    DbAccess::Connection check(QStringLiteral("test-integrity"));
    if (!check.open(path, false, true))
        return check.lastError().text;
    DbAccess::Reader r = check.read(QStringLiteral("PRAGMA integrity_check"));
    return r.eof() ? r.error().text : r.text(QStringLiteral("integrity_check"));
}

// Puts garbage over the root page of an index of the closed file at `path`: the rows themselves
// stay intact. The file's new bytes.
QByteArray damageIndex(const QString& path)
{
    DbAccess::Connection look(QStringLiteral("test-damage"));
    if (!look.open(path, false, true))
        return {};
    DbAccess::Reader page = look.read(QStringLiteral("PRAGMA page_size"));
    const qint64 pageSize = *page.int64(QStringLiteral("page_size"));
    DbAccess::Reader root
        = look.read(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'PlaylistFilesByRow'"));
    const qint64 rootPage = *root.int64(QStringLiteral("rootpage"));
    // The readers are dropped before the close, so that no statement is still open on the file
    // when its bytes are rewritten.
    page = {};
    root = {};
    look.close();
    QByteArray bytes = readAll(path);
    if (bytes.size() < rootPage * pageSize)
        return {};
    // SQLite numbers its pages from 1, hence the minus one: with pages of 4096 bytes, root page 5
    // covers bytes 16384 to 20479. The size of the file does not change.
    bytes.replace((rootPage - 1) * pageSize, pageSize, QByteArray(pageSize, '\xa5'));
    writeAll(path, bytes);
    return bytes;
}

// Folders are listed as well as files, so anything visible left behind shows up, and the sorting
// makes the list comparable with a fixed one.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Does not open the database in a set-up of its own: the tests arrange the file and the settings
// first, and the opening is what they examine.
class DatabaseOperationsTest : public LibraryTest { };

TEST_F(DatabaseOperationsTest, TheFirstRunMakesTheWholeFileFromTheSchema)
{
    // Anything but "Yes" here means that the file was never made, which is what lets the opening
    // create one instead of reporting it missing.
    ASSERT_NE(Settings::Read(Settings::Defined), QStringLiteral("Yes"));
    ASSERT_TRUE(OpenDatabase());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(DatabaseOperations::DbFileName, dbPath());
    EXPECT_EQ(DatabaseOperations::TempFileName, dataPath(QStringLiteral("MediaTemp.HVD")));
    QStringList tables = DbConnection.tableNames();
    // SQLite keeps this table itself for its AUTOINCREMENT counters, so it is not among the
    // program's own tables.
    tables.removeAll(QStringLiteral("sqlite_sequence"));
    tables.sort();
    QStringList expected = DatabaseOperations::kTables;
    expected.sort();
    EXPECT_EQ(tables, expected);
    // The columns every part of the program reads and writes are all there.
    EXPECT_TRUE(DbConnection.execute(
        QStringLiteral("INSERT INTO CD_Titles (MediaNumber, MediaDownloaded, MediaTitle, MediaArtist, MediaStyle, "
                       "MediaYear, MediaTracks, MediaSequence) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("12ab"), false, QString(), QString(), QString(), 0, 9, 0}));
    // lastInsertId() is read while the arguments are built, so it is still the CD_Titles row
    // inserted just before. Another insert in between would tie the song to the wrong title.
    EXPECT_TRUE(DbConnection.execute(
        QStringLiteral("INSERT INTO CD_Songs (MediaID, SongTrack, SongNumber, SongSelected, SongTitle) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {DbConnection.lastInsertId(), 1, QString(), false, QStringLiteral("Track01")}));
    EXPECT_TRUE(DbConnection.execute(
        QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName, PlaylistType, PlaylistSequence, "
                       "PlaylistPreventDuplicates, PlaylistSortAlphabetically) VALUES (?, ?, ?, ?, ?)"),
        {QStringLiteral("Rock"), QStringLiteral("A"), 0, true, false}));
    CloseDatabase();
    // The closing has gone through its temporary copy by now; neither that copy nor a journal may
    // remain.
    EXPECT_EQ(filesIn(m_data.path()), QStringList {QStringLiteral("Haldenvault.HVD")});
    EXPECT_EQ(integrityOf(dbPath()), QStringLiteral("ok"));
}

TEST_F(DatabaseOperationsTest, AFileThatCannotBeUsedGivesOneMessageAndFalseAndStaysAsItWas)
{
    const struct {
        const char* name;
        bool makeFile;
        QByteArray contents;
        // To SQLite a zero-length file is an empty database and another program's file is a sound
        // one, so neither counts as corrupt and no copy is kept. The text file, 24 bytes repeated
        // to 4800, has no SQLite header and does count.
        bool keptAsBad; // a corruption error: the file is kept aside before the repair is tried
    } cases[] = {
        {"missing file after the first run", false, {}, false},
        {"zero-length file", true, {}, false},
        {"text file", true, QByteArray("This is not a database.\n").repeated(200), true},
        {"database of another program", true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dbPath());
        QFile::remove(dbPath() + QStringLiteral(".bad"));
        messages.clear();
        // With "Yes" a missing file is an error; otherwise the first case would simply make a new
        // one.
        Settings::Write(Settings::Defined, QStringLiteral("Yes"));
        // The case is recognised by the start of its name. Renamed, it would fall through to the
        // next branch and become a second zero-length file.
        if (QByteArray(c.name).startsWith("database of another")) {
            DbAccess::Connection other(QStringLiteral("test-other"));
            ASSERT_TRUE(other.open(dbPath(), true));
            ASSERT_TRUE(other.execute(QStringLiteral("CREATE TABLE Something (x INTEGER)")));
        } else if (c.makeFile) {
            writeAll(dbPath(), c.contents);
        }
        const QByteArray before = readAll(dbPath());

        EXPECT_FALSE(OpenDatabase());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].prompt, QStringLiteral("The Orvalen data file is missing or corrupted!"));
        EXPECT_EQ(messages[0].flags, 16);
        EXPECT_EQ(messages[0].title, QStringLiteral("Orvalen"));
        EXPECT_FALSE(DbConnection.isOpen());
        // Shows that a failed opening does not create the file in the case where it was missing.
        EXPECT_EQ(QFileInfo::exists(dbPath()), c.makeFile);
        EXPECT_EQ(readAll(dbPath()), before);
        EXPECT_EQ(QFileInfo::exists(dbPath() + QStringLiteral(".bad")), c.keptAsBad);
        if (c.keptAsBad) {
            EXPECT_EQ(readAll(dbPath() + QStringLiteral(".bad")), before);
        }
        // Nothing half-made is left behind.
        for (const QString& name : filesIn(m_data.path())) {
            EXPECT_TRUE(name == QStringLiteral("Haldenvault.HVD") || name == QStringLiteral("Haldenvault.HVD.bad"))
                << name.toStdString();
        }
    }
}

TEST_F(DatabaseOperationsTest, ADamagedIndexIsRepairedKeepingEveryRowAndTheDamagedFile)
{
    makeDataFile();
    ASSERT_TRUE(DbConnection.open(dbPath()));
    const qint64 rock = addPlaylist(QStringLiteral("Rock"));
    // This playlist gets the highest identifier and is then deleted, so only SQLite's counter
    // still knows of it. If Rock is 1 and this one 2, a repair that copied the rows but not the
    // counter would hand out 2 again.
    const qint64 gone = addPlaylist(QStringLiteral("Deleted later"));
    ASSERT_TRUE(savePlaylist(DbConnection, rock, QStringLiteral("rock"), 3000));
    ASSERT_TRUE(DbConnection.execute(QStringLiteral("DELETE FROM PlaylistHeader WHERE PlaylistID = ?"), {gone}));
    ASSERT_TRUE(
        DbConnection.execute(QStringLiteral("INSERT INTO ControlRecord (AudioPlaylistSelected) VALUES (?)"), {rock}));
    // A plain close, since the bytes are about to be damaged directly and the test wants neither a
    // compaction nor an open connection in the way.
    DbConnection.close();
    const QByteArray bytes = damageIndex(dbPath());
    // Makes sure the damage took effect; without it the repair would pass unexercised.
    ASSERT_NE(integrityOf(dbPath()), QStringLiteral("ok"));

    Settings::Write(Settings::Defined, QStringLiteral("Yes"));
    ASSERT_TRUE(OpenDatabase());
    EXPECT_TRUE(messages.empty());
    // The file kept aside has to be the damaged one byte for byte, not a version the repair has
    // already touched.
    EXPECT_EQ(readAll(dbPath() + QStringLiteral(".bad")), bytes);
    EXPECT_EQ(
        DbConnection.recordCount(QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles WHERE PlaylistID = ?"), {rock}),
        3000);
    // The row looked up is the last one, which shows that the entries kept their numbers and texts
    // and not just their count.
    DbAccess::Reader last = DbConnection.read(
        QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles WHERE PlaylistID = ? AND PlaylistRow = ?"),
        {rock, 3000});
    EXPECT_EQ(last.text(QStringLiteral("PlaylistFile")), QStringLiteral("rock/3000.mp3"));
    last = {};
    DbAccess::Reader control = DbConnection.read(QStringLiteral("SELECT AudioPlaylistSelected FROM ControlRecord"));
    EXPECT_EQ(control.int64(QStringLiteral("AudioPlaylistSelected")), rock);
    control = {};
    // An identifier once handed out is not handed out again.
    EXPECT_GT(addPlaylist(QStringLiteral("New")), gone);
    DbConnection.close();
    EXPECT_EQ(integrityOf(dbPath()), QStringLiteral("ok"));
}

// The start-up checks the data file on another thread while it makes the main form; whenever
// the file is damaged, before that check, while it runs or after it, the opening finds it.
TEST_F(DatabaseOperationsTest, ADamagedFileIsFoundWhetherTheCheckAheadSawTheDamageOrNot)
{
    const struct Case {
        const char* name;
        bool damageBefore;
        bool damageAfter;
    } cases[] = {
        {"sound: opened as it is", false, false},
        {"damaged before the check ahead", true, false},
        {"damaged after the check ahead started", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dbPath());
        QFile::remove(dbPath() + QStringLiteral(".bad"));
        // The file was just removed and a new one is made for this case, so the setting goes back
        // to its state before a first run.
        Settings::Write(Settings::Defined, QStringLiteral("No"));
        makeDataFile();
        ASSERT_TRUE(DbConnection.open(dbPath()));
        const qint64 rock = addPlaylist(QStringLiteral("Rock"));
        ASSERT_TRUE(savePlaylist(DbConnection, rock, QStringLiteral("rock"), 500));
        DbConnection.close();
        // Taken before any damage, to show at the end that a sound file is opened without a byte
        // being changed.
        const QByteArray sound = readAll(dbPath());
        QByteArray damaged;
        if (c.damageBefore)
            damaged = damageIndex(dbPath());
        // The file system's clock for file times advances in ticks of a few milliseconds: the
        // damage gets a time of its own, as anything but a deliberate copy of the old time has.
        QThread::msleep(30);
        // The check runs on its own thread, so damage done right after this call may fall before,
        // during or after its reading of the file. The opening must cope with each of these.
        DatabaseOperations::CheckDataFileAhead();
        if (c.damageAfter)
            damaged = damageIndex(dbPath());
        // An empty result from damageIndex() means that it failed. This stops a case that should
        // damage the file from going on with a sound one.
        ASSERT_EQ(damaged.isEmpty(), !c.damageBefore && !c.damageAfter);

        Settings::Write(Settings::Defined, QStringLiteral("Yes"));
        ASSERT_TRUE(OpenDatabase());
        EXPECT_TRUE(messages.empty());
        // For the sound case `damaged` is empty, and so is a read of a copy that does not exist;
        // one comparison therefore covers both the kept copy and its absence.
        EXPECT_EQ(readAll(dbPath() + QStringLiteral(".bad")), damaged); // kept only when repaired
        EXPECT_EQ(DbConnection.recordCount(
                      QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles WHERE PlaylistID = ?"), {rock}),
            500);
        DbConnection.close();
        EXPECT_EQ(integrityOf(dbPath()), QStringLiteral("ok"));
        if (damaged.isEmpty()) {
            EXPECT_EQ(readAll(dbPath()), sound);
        }
    }
}

// The start-up reads the list of playlists on the check's thread too. That list stands in for
// a read of the open file only while the file is as it was read: a playlist added, renamed or
// removed since, by this program or another, is in the list the start-up gets, in name order.
TEST_F(DatabaseOperationsTest, ThePlaylistsReadAheadAreTheFilesOwnEvenWhenItChangedSince)
{
    using Playlists = QList<QPair<qint64, QString>>;
    // The reference: the same list read straight from the open file at the moment of the call.
    const auto direct = [] {
        Playlists list;
        DbAccess::Rows rows = DbConnection.rows(QStringLiteral(
            "SELECT PlaylistID, PlaylistName FROM PlaylistHeader WHERE PlaylistType = 'A' ORDER BY PlaylistName"));
        while (rows.next())
            list.append({*rows.int64(0), rows.text(1)});
        return list;
    };
    // Goes through a second connection, as another process would. The new name moves the playlist
    // from near the start of the list to near its end, so a stale list would be wrong in its order
    // as well as in its text.
    const auto renameByAnotherProgram = [this] {
        DbAccess::Connection other(QStringLiteral("test-other"));
        ASSERT_TRUE(other.open(dbPath()));
        ASSERT_TRUE(other.execute(
            QStringLiteral("UPDATE PlaylistHeader SET PlaylistName = 'Zydeco' WHERE PlaylistName = 'ambient'")));
    };
    // Six audio playlists are made for each case and the one of type C is not counted: adding
    // Blues gives 7, removing Jazz gives 5. beforeOpening runs between the check ahead and the
    // opening, afterOpening works on the open connection, and an empty function means nothing
    // happens there.
    const struct Case {
        const char* name;
        std::function<void()> beforeOpening;
        std::function<void()> afterOpening;
        int count;
    } cases[] = {
        {"unchanged", {}, {}, 6},
        {"renamed by another program before the opening", renameByAnotherProgram, {}, 6},
        {"added through the open file", {}, [] { ASSERT_GT(addPlaylist(QStringLiteral("Blues")), 0); }, 7},
        {"removed through the open file", {},
            [] {
                ASSERT_TRUE(
                    DbConnection.execute(QStringLiteral("DELETE FROM PlaylistHeader WHERE PlaylistName = 'Jazz'")));
            },
            5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dbPath());
        Settings::Write(Settings::Defined, QStringLiteral("No"));
        makeDataFile();
        ASSERT_TRUE(DbConnection.open(dbPath()));
        // Letter case and letters beyond A-Z sort as the names' own rule says; other types
        // are left out.
        for (const char* name : {"rock", "Ärger", "Jazz", "ambient", "Rock", "jazz 2"})
            ASSERT_GT(addPlaylist(QString::fromUtf8(name)), 0);
        ASSERT_GT(addPlaylist(QStringLiteral("Disc"), QStringLiteral("C")), 0);
        DbConnection.close();
        Settings::Write(Settings::Defined, QStringLiteral("Yes"));

        DatabaseOperations::CheckDataFileAhead();
        if (c.beforeOpening)
            c.beforeOpening();
        ASSERT_TRUE(OpenDatabase());
        if (c.afterOpening)
            c.afterOpening();
        const Playlists got = DatabaseOperations::AudioPlaylistsByName();
        EXPECT_EQ(got, direct());
        // Comparing with direct() alone would also succeed if both lists were empty after a failed
        // read; the fixed count rules that out.
        EXPECT_EQ(got.size(), c.count);
        // Later reads are of the open file.
        ASSERT_GT(addPlaylist(QStringLiteral("Later")), 0);
        EXPECT_EQ(DatabaseOperations::AudioPlaylistsByName(), direct());
        DbConnection.close();
    }
}

TEST_F(DatabaseOperationsTest, CompactionReplacesTheFileWithASmallerCopyOfTheSameData)
{
    makeDataFile();
    ASSERT_TRUE(OpenDatabase());
    const qint64 kept = addPlaylist(QStringLiteral("Kept"));
    const qint64 dropped = addPlaylist(QStringLiteral("Dropped"));
    ASSERT_TRUE(savePlaylist(DbConnection, kept, QStringLiteral("kept"), 10));
    ASSERT_TRUE(savePlaylist(DbConnection, dropped, QStringLiteral("a-long-folder-name/dropped"), 5000));
    // Only the entries go, not the header, which is why two headers are expected at the end. The
    // pages of the 5000 deleted rows stay in the file until it is compacted.
    ASSERT_TRUE(DbConnection.execute(QStringLiteral("DELETE FROM PlaylistFiles WHERE PlaylistID = ?"), {dropped}));
    // Measured after the deletion, so the smaller size later is the work of the compaction and not
    // of the DELETE.
    const qint64 sizeBefore = QFileInfo(dbPath()).size();
    // This call does the compaction; the checks below look at its result.
    CloseDatabase();

    EXPECT_EQ(filesIn(m_data.path()), QStringList {QStringLiteral("Haldenvault.HVD")});
    EXPECT_LT(QFileInfo(dbPath()).size(), sizeBefore / 4);
    ASSERT_TRUE(OpenDatabase());
    EXPECT_EQ(DbConnection.recordCount(QStringLiteral("SELECT 1 FROM PlaylistFiles WHERE PlaylistID = ?"), {kept}), 10);
    EXPECT_EQ(DbConnection.recordCount(QStringLiteral("SELECT 1 FROM PlaylistHeader")), 2);
}

// The library is the user's alone, as the settings are: every file of it is made 0600 whatever
// the umask lets through, on the first run, by the compaction, the repair and a write's journal.
TEST_F(DatabaseOperationsTest, TheDataFileAndEveryCopyOfItAreMadeForTheUserAlone)
{
    // With this umask a file made in the ordinary way gets 0666 less 022, that is 0644, so a mode
    // of 0600 can only come from the program's own doing. The umask belongs to the whole process
    // and is put back at the end.
    const mode_t previous = ::umask(022);
    // The mask drops the file type and keeps the permission bits: 0100600 becomes 0600. A missing
    // file gives -1, which equals no mode, and lstat reports on a link itself instead of its
    // target.
    const auto modeOf = [](const QString& path) {
        struct stat st { };
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    makeDataFile();
    EXPECT_EQ(modeOf(dbPath()), 0600) << "made on the first run";

    ASSERT_TRUE(DbConnection.open(dbPath()));
    {
        // The journal exists only while a write is under way, so its mode has to be read inside
        // this block. Nothing commits the transaction, so Rock is gone again when the block ends.
        DbAccess::Transaction transaction(DbConnection);
        ASSERT_TRUE(DbConnection.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName, PlaylistType, "
                                                        "PlaylistSequence) VALUES ('Rock', 'A', 0)")));
        EXPECT_EQ(modeOf(dbPath() + QStringLiteral("-journal")), 0600) << "a write's journal";
    }
    ASSERT_TRUE(savePlaylist(DbConnection, addPlaylist(QStringLiteral("Jazz")), QStringLiteral("jazz"), 3000));
    DbConnection.close();
    // A file of an older version, made with the umask's mode, gets a private copy.
    ASSERT_EQ(::chmod(QFile::encodeName(dbPath()).constData(), 0644), 0);
    ASSERT_TRUE(OpenDatabase());
    CloseDatabase();
    EXPECT_EQ(modeOf(dbPath()), 0600) << "the compacted copy";

    // Opened up to 0644 once more, so that the 0600 expected of the kept file and of the repaired
    // one cannot simply have been carried over from the compacted copy.
    ASSERT_EQ(::chmod(QFile::encodeName(dbPath()).constData(), 0644), 0);
    damageIndex(dbPath());
    Settings::Write(Settings::Defined, QStringLiteral("Yes"));
    ASSERT_TRUE(OpenDatabase());
    DbConnection.close();
    EXPECT_EQ(modeOf(dbPath() + QStringLiteral(".bad")), 0600) << "the damaged file kept by the repair";
    EXPECT_EQ(modeOf(dbPath()), 0600) << "the repaired file";
    ::umask(previous);
}

TEST_F(DatabaseOperationsTest, ALeftoverCopyIsRemovedOnlyWhileTheFileIsSound)
{
    // Not a usable database, so the program would gain nothing by taking it for the data file.
    const QByteArray leftover = QByteArray("half a copy").repeated(100);
    makeDataFile();
    writeAll(dataPath(QStringLiteral("MediaTemp.HVD")), leftover);
    ASSERT_TRUE(OpenDatabase());
    const qint64 id = addPlaylist(QStringLiteral("Jazz"));
    CloseDatabase();
    EXPECT_EQ(filesIn(m_data.path()), QStringList {QStringLiteral("Haldenvault.HVD")});
    ASSERT_TRUE(OpenDatabase());
    // The playlist added before the close is still the one found, so removing the leftover did not
    // cost the real file its data.
    EXPECT_EQ(OrvalenModule::FirstAudioPlaylistID(), id);
    DbConnection.close();

    // Beside a file that cannot be used, the copy may be the better of the two: it stays.
    writeAll(dbPath(), "not a database");
    writeAll(dataPath(QStringLiteral("MediaTemp.HVD")), leftover);
    Settings::Write(Settings::Defined, QStringLiteral("Yes"));
    EXPECT_FALSE(OpenDatabase());
    // Closing after a failed opening must not tidy up either, or the copy spared by the opening
    // would be lost here.
    CloseDatabase();
    EXPECT_EQ(readAll(dataPath(QStringLiteral("MediaTemp.HVD"))), leftover);
}

// Run by the read-only folder test below in a child process; does nothing in a normal run.
TEST(LibraryChild, CloseInReadOnlyFolder)
{
    // The variable is set only by the parent test, which starts this same program again with a
    // filter for this one test.
    if (qEnvironmentVariableIsEmpty("ORVALEN_LIBRARY_READONLY_CHILD"))
        GTEST_SKIP() << "runs only as a child of CompactionInAReadOnlyFolderLeavesTheFileByteIdentical";
    // As root every folder is writable: the child acts as another user meanwhile, and takes
    // its rights back at the end so that its own scratch folder can be removed.
    const bool root = ::geteuid() == 0;
    if (root) {
        // The group goes first: once the user is no longer root, changing the group is not
        // permitted. The way back below runs in the opposite order for the same reason.
        ASSERT_EQ(::setegid(65534), 0);
        ASSERT_EQ(::seteuid(65534), 0);
    }
    // This test has no fixture to collect messages, so it installs its own responder and counts
    // any message as a failure. The return value only lets the caller go on.
    MsgDefs::SetTestResponder([](const QString& prompt, int, const QString&) {
        ADD_FAILURE() << "unexpected message: " << prompt.toStdString();
        return 1;
    });
    EXPECT_TRUE(OpenDatabase());
    // The compaction cannot create its copy in this folder; it has to give up quietly and leave
    // the file alone.
    CloseDatabase();
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
        ASSERT_EQ(::setegid(0), 0);
    }
}

TEST_F(DatabaseOperationsTest, CompactionInAReadOnlyFolderLeavesTheFileByteIdentical)
{
    makeDataFile();
    ASSERT_TRUE(OpenDatabase());
    const qint64 id = addPlaylist(QStringLiteral("Blues"));
    ASSERT_TRUE(savePlaylist(DbConnection, id, QStringLiteral("blues"), 2000));
    // Leaves 10 of 2000 rows, so a compaction that did go through would be sure to change the
    // file.
    ASSERT_TRUE(DbConnection.execute(QStringLiteral("DELETE FROM PlaylistFiles WHERE PlaylistRow > 10")));
    DbConnection.close();
    const QByteArray before = readAll(dbPath());

    const QByteArray folder = QFile::encodeName(m_data.path());
    const QByteArray file = QFile::encodeName(dbPath());
    // The folder and the file are given to the user that the child acts as. The file itself stays
    // writable, so it is only the folder's mode that stands in the way.
    ASSERT_EQ(::chown(folder.constData(), 65534, 65534), 0);
    ASSERT_EQ(::chown(file.constData(), 65534, 65534), 0);
    // Without write permission on the folder no entry in it can be created, renamed or removed,
    // which replacing the file by a copy would need.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVALEN_LIBRARY_READONLY_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("ORVALEN_DATA_DIR"), m_data.path());
    child.setProcessEnvironment(env);
    // Passes the child's output through, so that a failed expectation there can be read in the
    // parent's log.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(
        QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LibraryChild.CloseInReadOnlyFolder")});
    // The result is kept and asserted only after the folder's mode and owner are restored;
    // otherwise a timeout would leave a scratch folder that cannot be cleared.
    const bool finished = child.waitForFinished(30000);
    ::chmod(folder.constData(), 0755);
    ::chown(folder.constData(), ::geteuid(), ::getegid());
    ASSERT_TRUE(finished);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    // The exit code is how the child's expectations reach this test: a failed one makes the test
    // program return non-zero.
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(readAll(dbPath()), before);
    EXPECT_EQ(filesIn(m_data.path()), QStringList {QStringLiteral("Haldenvault.HVD")});
}

// The hook is installed in both rounds, so ShowSplash alone decides whether the text is shown, and
// it must be shown exactly once.
TEST_F(DatabaseOperationsTest, TheSplashShowsTheOpeningTextOnlyWhenItIsOn)
{
    for (const bool splash : {false, true}) {
        QStringList shown;
        DatabaseOperations::ShowSplashStatus = [&shown](const QString& text) { shown << text; };
        CommonRoutines::ShowSplash = splash;
        ASSERT_TRUE(OpenDatabase());
        DbConnection.close();
        EXPECT_EQ(shown, splash ? QStringList {QStringLiteral("PLEASE WAIT... Opening data file")} : QStringList {});
    }
}

TEST_F(DatabaseOperationsTest, TheDataFolderComesFromTheEnvironmentAndIsMade)
{
    QTemporaryDir root;
    // The environment is shared by the whole process, so the old value is saved here and put back
    // after the loop.
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    // The program's own variable wins over XDG_DATA_HOME and names the folder directly, while
    // under XDG_DATA_HOME an orvalen subfolder is added. None of these folders exists beforehand;
    // in the last case two levels have to be made.
    const struct {
        QString dataDir;
        QString xdgDataHome;
        QString expectedFile;
    } cases[] = {
        {root.path() + QStringLiteral("/own"), root.path() + QStringLiteral("/xdg"),
            root.path() + QStringLiteral("/own/Haldenvault.HVD")},
        // A folder given with its final separator gets no second one.
        {root.path() + QStringLiteral("/slash/"), QString(), root.path() + QStringLiteral("/slash/Haldenvault.HVD")},
        {QString(), root.path() + QStringLiteral("/xdg"), root.path() + QStringLiteral("/xdg/orvalen/Haldenvault.HVD")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedFile.toStdString());
        qputenv("ORVALEN_DATA_DIR", c.dataDir.toUtf8());
        qputenv("XDG_DATA_HOME", c.xdgDataHome.toUtf8());
        ASSERT_TRUE(OpenDatabase());
        DbConnection.close();
        EXPECT_EQ(DatabaseOperations::DbFileName, c.expectedFile);
        EXPECT_TRUE(QFileInfo::exists(c.expectedFile));
    }
    qputenv("XDG_DATA_HOME", savedXdg);
}

TEST_F(DatabaseOperationsTest, TextsAreStoredVerbatimAndNamesSortWithoutRegardToLetterCase)
{
    ASSERT_TRUE(OpenDatabase());
    // Listed out of order, with SQL, quote marks, wildcards and format signs among them, so that a
    // text altered on its way in or a sort that does nothing would be noticed.
    const QStringList names = {
        QStringLiteral("zeta"),
        QStringLiteral("Émile"),
        QStringLiteral("Alpha"),
        QStringLiteral("It's \"Rock\"; DROP TABLE PlaylistFiles; --"),
        QStringLiteral("100% _pure_ %s %d"),
        QStringLiteral("élan"),
        QStringLiteral("Zürich"),
        QStringLiteral("beta"),
        QStringLiteral("日本の歌"),
    };
    for (const QString& name : names)
        ASSERT_GT(addPlaylist(name), 0) << name.toStdString();
    // This name would come first in the list if the type were not filtered.
    const qint64 other = addPlaylist(QStringLiteral("aaa not audio"), QStringLiteral("C"));
    ASSERT_TRUE(savePlaylist(DbConnection, other, QStringLiteral("/music/it's; 100%/ünï"), 1));

    QStringList listed;
    DbAccess::Reader r = DbConnection.read(QStringLiteral(
        "SELECT PlaylistID, PlaylistName FROM PlaylistHeader WHERE PlaylistType = 'A' ORDER BY PlaylistName"));
    for (; !r.eof(); r.moveNext())
        listed << r.text(QStringLiteral("PlaylistName"));
    r = {};
    // Letters compare by code point once case is set aside. Zürich follows zeta because ü lies
    // beyond e, and the accented names follow every name that starts with a plain letter. élan
    // comes before Émile because é and É are equal and l precedes m.
    EXPECT_EQ(listed,
        (QStringList {QStringLiteral("100% _pure_ %s %d"), QStringLiteral("Alpha"), QStringLiteral("beta"),
            QStringLiteral("It's \"Rock\"; DROP TABLE PlaylistFiles; --"), QStringLiteral("zeta"),
            QStringLiteral("Zürich"), QStringLiteral("élan"), QStringLiteral("Émile"), QStringLiteral("日本の歌")}));
    DbAccess::Reader file = DbConnection.read(
        QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles WHERE PlaylistID = ? ORDER BY PlaylistRow"), {other});
    EXPECT_EQ(file.text(QStringLiteral("PlaylistFile")), QStringLiteral("/music/it's; 100%/ünï/1.mp3"));
    file = {};
    CloseDatabase();
    ASSERT_TRUE(OpenDatabase());
    // The name is searched for after a close and a new opening, so it has also survived the
    // compaction.
    EXPECT_EQ(DbConnection.recordCount(
                  QStringLiteral("SELECT 1 FROM PlaylistHeader WHERE PlaylistName = ?"), {QStringLiteral("日本の歌")}),
        1);
}

// The connection's NOCASE rule takes a short way for plain ASCII: every pair compares as the
// full rule (Qt's case-insensitive comparison of the texts) does.
TEST_F(DatabaseOperationsTest, TheLetterCaseRuleOrdersEveryPairAsTheFullComparison)
{
    ASSERT_TRUE(OpenDatabase());
    // The signs between Z and a matter: folded to lower case "_" (0x5F) sorts before "a" (0x61),
    // folded to upper case it sorts after "A" (0x41). Other texts start as ASCII and leave it
    // part-way, which makes the short way hand over in the middle. U+212A, the Kelvin sign, is
    // equal to k when case is ignored.
    const QStringList texts
        = {QStringLiteral(""), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("ab"), QStringLiteral("aB"),
            QStringLiteral("abc"), QStringLiteral("Z"), QStringLiteral("_"), QStringLiteral("["), QStringLiteral("`"),
            QStringLiteral("@"), QStringLiteral("{"), QStringLiteral("~"), QStringLiteral("0"), QStringLiteral(" a"),
            QStringLiteral("a\u00e9"), QStringLiteral("A\u00c9"), QStringLiteral("\u00e9"), QStringLiteral("e"),
            QStringLiteral("f"), QStringLiteral("\u212a"), QStringLiteral("k"), QStringLiteral("Zu\u0308rich"),
            QStringLiteral("\u65e5\u672c"), QStringLiteral("ab\u00e9z"), QStringLiteral("AB\u00c9")};
    // Only the sign of a comparison result has a meaning, so it is reduced to -1, 0 or 1.
    const auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    // The 26 texts give 676 ordered pairs. Each pair is tried both ways round and each text
    // against itself, so a rule that is not symmetric is found too.
    for (const QString& a : texts) {
        for (const QString& b : texts) {
            SCOPED_TRACE(("\"" + a + "\" against \"" + b + "\"").toStdString());
            // COLLATE on the left operand decides the rule for the whole comparison. The values
            // are given twice because each placeholder takes one of its own; "greater" shows as 0
            // in both columns.
            DbAccess::Reader r = DbConnection.read(
                QStringLiteral("SELECT (? COLLATE NOCASE) < ? AS less, (? COLLATE NOCASE) = ? AS same"), {a, b, a, b});
            const int want = sign(a.compare(b, Qt::CaseInsensitive));
            EXPECT_EQ(r.int64(QStringLiteral("less")), want < 0 ? 1 : 0);
            EXPECT_EQ(r.int64(QStringLiteral("same")), want == 0 ? 1 : 0);
        }
    }
    CloseDatabase();
}

TEST_F(DatabaseOperationsTest, YesNoValuesReadNonZeroAsTrueAndNullAsFalse)
{
    ASSERT_TRUE(OpenDatabase());
    const struct {
        QVariant stored;
        bool expected;
    } cases[] = {
        {QVariant(), false},
        {0, false},
        {1, true},
        {-1, true},
        {2, true},
        {QStringLiteral("0"), false},
        {QStringLiteral("-1"), true},
        {true, true},
        {false, false},
    };
    int row = 0;
    for (const auto& c : cases) {
        // The row number records the order of the cases, so that the reads below return the values
        // in step with the table.
        ASSERT_TRUE(DbConnection.execute(
            QStringLiteral("INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected) VALUES (1, ?, ?)"),
            {++row, c.stored}));
    }
    DbAccess::Reader r = DbConnection.read(
        QStringLiteral("SELECT PlaylistSelected FROM PlaylistFiles WHERE PlaylistID = 1 ORDER BY PlaylistRow"));
    // The reader by name and the long read by position agree on every stored form.
    DbAccess::Rows rows = DbConnection.rows(
        QStringLiteral("SELECT PlaylistSelected FROM PlaylistFiles WHERE PlaylistID = 1 ORDER BY PlaylistRow"));
    for (const auto& c : cases) {
        // The difference of the two addresses is the index of the case in the array.
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.stored.toString().toStdString());
        ASSERT_FALSE(r.eof());
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(r.boolean(QStringLiteral("PlaylistSelected")), c.expected) << c.stored.toString().toStdString();
        EXPECT_EQ(rows.boolean(0), c.expected) << c.stored.toString().toStdString();
        // The reader by name starts on its first row and is moved on at the end of the round,
        // while the long read needs next() before its first row.
        r.moveNext();
    }
    EXPECT_TRUE(r.eof());
    // Reaching the end and failing half-way both stop the reading; ok() tells them apart.
    EXPECT_TRUE(r.ok());
    EXPECT_FALSE(rows.next());
    EXPECT_TRUE(rows.ok());
}

TEST_F(DatabaseOperationsTest, LongReadsGiveEveryValueAsStoredAndReuseTheirStatementSafely)
{
    ASSERT_TRUE(OpenDatabase());
    const QString select = QStringLiteral(
        "SELECT PlaylistRow, PlaylistFile FROM PlaylistFiles WHERE PlaylistID = ? ORDER BY PlaylistRow");
    DbAccess::Statement insert = DbConnection.prepare(
        QStringLiteral("INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistFile) VALUES (?, ?, ?)"));
    // A null QString is stored as NULL and an empty one as a text of no length. The expected list
    // below keeps the two apart.
    const QStringList files {QStringLiteral("/music/ünï/日本の歌.mp3"), QString(), QString(""),
        QStringLiteral("it's; DROP TABLE PlaylistFiles; --")};
    for (int i = 0; i < files.size(); ++i)
        ASSERT_TRUE(insert.execute({7, i + 1, files[i]})) << insert.error().text.toStdString();
    EXPECT_GT(insert.lastInsertId(), 0);

    // Inside this test the name hides the helper that reads a file's bytes. NULL gets a visible
    // mark, since its text alone could not be told from the empty one.
    const auto readAll = [&](qint64 id) {
        QStringList seen;
        DbAccess::Rows rows = DbConnection.rows(select, {id});
        while (rows.next())
            seen << (rows.isNull(1) ? QStringLiteral("<null>") : rows.text(1));
        EXPECT_TRUE(rows.ok());
        return seen;
    };
    const QStringList expected {files[0], QStringLiteral("<null>"), QString(""), files[3]};
    EXPECT_EQ(readAll(7), expected);
    // The kept statement starts afresh with new values and sees rows written since.
    EXPECT_EQ(readAll(8), QStringList());
    ASSERT_TRUE(insert.execute({8, 1, QStringLiteral("later.mp3")}));
    EXPECT_EQ(readAll(8), QStringList {QStringLiteral("later.mp3")});

    // A read of the same text inside another one that is still open gets a statement of its own.
    {
        // If the inner read used the outer one's statement, it would restart it and run it to the
        // end. The outer read still standing on row 1 and then moving to row 2 shows that the two
        // are separate.
        DbAccess::Rows outer = DbConnection.rows(select, {7});
        ASSERT_TRUE(outer.next());
        EXPECT_EQ(readAll(7), expected);
        EXPECT_EQ(outer.int64(0), 1);
        ASSERT_TRUE(outer.next());
        EXPECT_EQ(outer.int64(0), 2);
    }

    // A mistake in the text is an error, not a crash, and closing ends what is still open.
    DbAccess::Rows broken = DbConnection.rows(QStringLiteral("SELECT NoSuchColumn FROM PlaylistFiles"));
    EXPECT_FALSE(broken.ok());
    EXPECT_FALSE(broken.next());
    DbAccess::Rows open = DbConnection.rows(select, {7});
    ASSERT_TRUE(open.next());
    // The read `open` and the prepared insert are both left alive on purpose: after the close each
    // of them must report failure instead of using a connection that is gone.
    CloseDatabase();
    EXPECT_FALSE(open.next());
    EXPECT_FALSE(open.ok());
    EXPECT_FALSE(insert.execute({9, 1, QStringLiteral("after.mp3")}));
    EXPECT_FALSE(DbConnection.rows(select, {7}).next());
}

TEST_F(DatabaseOperationsTest, ATransactionThatIsNotCommittedLeavesNoTrace)
{
    ASSERT_TRUE(OpenDatabase());
    const qint64 id = addPlaylist(QStringLiteral("Folk"));
    ASSERT_TRUE(savePlaylist(DbConnection, id, QStringLiteral("old"), 20));
    {
        // Leaving the block without a commit rolls back: the 20 deleted entries are there again in
        // the count below.
        DbAccess::Transaction transaction(DbConnection);
        ASSERT_TRUE(transaction.active());
        ASSERT_TRUE(DbConnection.execute(QStringLiteral("DELETE FROM PlaylistFiles WHERE PlaylistID = ?"), {id}));
        // A failing statement inside: the caller gives up without committing.
        EXPECT_FALSE(DbConnection.execute(QStringLiteral("INSERT INTO NoSuchTable VALUES (1)")));
        EXPECT_TRUE(DbConnection.lastError().isError());
    }
    EXPECT_EQ(DbConnection.recordCount(QStringLiteral("SELECT 1 FROM PlaylistFiles WHERE PlaylistID = ?"), {id}), 20);
}

TEST_F(DatabaseOperationsTest, ReadsByNameGiveEachValueItsStoredTypeAndRefuseWhatWouldBeLostUnseen)
{
    ASSERT_TRUE(OpenDatabase());
    // Values by column name, whatever the letter case or a table's name before it; NULL reads
    // as a null text, as the stored values always have.
    DbAccess::Reader reader = DbConnection.read(
        QStringLiteral("SELECT 42 AS Whole, 2.5 AS Real, 'text' AS \"Quoted\", x'0001' AS Bytes, NULL AS Absent, "
                       "p.PlaylistFile FROM (SELECT ? AS PlaylistFile) AS p"),
        {QStringLiteral("a.mp3")});
    ASSERT_TRUE(reader.ok()) << reader.error().text.toStdString();
    ASSERT_FALSE(reader.eof());
    // The names are written in another letter case than in the SELECT, or without the table's
    // prefix, to show that the look-up ignores both.
    const struct {
        const char* name;
        QVariant expected;
    } cases[] = {
        {"whole", QVariant(qint64(42))},
        {"REAL", QVariant(2.5)},
        {"Quoted", QVariant(QStringLiteral("text"))},
        {"Bytes", QVariant(QByteArray("\0\1", 2))},
        {"PlaylistFile", QVariant(QStringLiteral("a.mp3"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant value = reader.value(QString::fromLatin1(c.name));
        // The type is compared separately because QVariants of different number types can be
        // equal: an int 42 equals a 64-bit 42.
        EXPECT_EQ(value.typeId(), c.expected.typeId());
        EXPECT_EQ(value, c.expected);
    }
    const QVariant nothing = reader.value(QStringLiteral("Absent"));
    // A NULL is a valid variant of type QString that is null, whereas an unknown column or a
    // position past the last row gives an invalid one. Callers can therefore tell a missing value
    // from a mistake.
    EXPECT_TRUE(nothing.isValid());
    EXPECT_TRUE(nothing.isNull());
    EXPECT_EQ(nothing.typeId(), QMetaType::QString);
    EXPECT_FALSE(reader.value(QStringLiteral("NoSuchColumn")).isValid());
    reader.moveNext();
    EXPECT_TRUE(reader.eof());
    EXPECT_TRUE(reader.ok());
    EXPECT_FALSE(reader.value(QStringLiteral("Whole")).isValid());

    // A placeholder without a value, a value without a placeholder, and a second statement
    // after the first all fail instead of running with a NULL or not running at all.
    const struct {
        const char* name;
        QString sql;
        QVariantList values;
    } refused[] = {
        {"too few values", QStringLiteral("DELETE FROM PlaylistFiles WHERE PlaylistID = ? AND PlaylistRow = ?"), {1}},
        {"too many values", QStringLiteral("DELETE FROM PlaylistFiles WHERE PlaylistID = ?"), {1, 2}},
        {"two statements", QStringLiteral("SELECT 1; DELETE FROM PlaylistFiles"), {}},
    };
    // SQLite treats an unbound placeholder as NULL, so the first statement would otherwise match
    // no row and still succeed. Both ways in, execute() and read(), have to refuse.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DbConnection.execute(c.sql, c.values));
        EXPECT_TRUE(DbConnection.lastError().isError());
        EXPECT_FALSE(DbConnection.read(c.sql, c.values).ok());
    }
}

// Another process damages, cuts short, replaces or removes the data file while it is in use:
// the next read or write that fails tells the user once, as for a file that cannot be opened,
// the close leaves the file as it is, and the next start repairs what can be read.
TEST_F(DatabaseOperationsTest, AFileThatGoesBadWhileInUseIsToldOnceAndRepairedAtTheNextStart)
{
    // Bytes 24-27 count the file's changes: a file changed by another process is read anew.
    const auto bumpChangeCounter = [](QByteArray& bytes) { bytes[27] = char(bytes[27] + 1); };
    const struct {
        const char* name;
        // Called with the path while DbConnection has the file open, so the change happens behind
        // the connection's back.
        std::function<void(const QString&)> spoil;
        bool rowsKept; // the next start finds some rows of the playlist again
    } cases[] = {
        {"damaged",
            [&](const QString& path) {
                QByteArray bytes = readAll(path);
                // Overwrites the third quarter of the file: in one of 100,000 bytes, bytes 50,000
                // to 74,999. The start, with the header, is spared.
                bytes.replace(bytes.size() / 2, bytes.size() / 4, QByteArray(bytes.size() / 4, '\xa5'));
                bumpChangeCounter(bytes);
                writeAll(path, bytes);
            },
            true},
        {"cut short",
            [&](const QString& path) {
                QByteArray bytes = readAll(path);
                bytes.truncate(bytes.size() / 2);
                bumpChangeCounter(bytes);
                writeAll(path, bytes);
            },
            true},
        {"replaced",
            [](const QString& path) {
                // The new file has the same contents but is another file under the old name. The
                // connection still holds the earlier one, so comparing contents would reveal
                // nothing.
                writeAll(path + QStringLiteral(".other"), readAll(path));
                ::rename(QFile::encodeName(path + QStringLiteral(".other")).constData(),
                    QFile::encodeName(path).constData());
            },
            true},
        {"removed", [](const QString& path) { QFile::remove(path); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dbPath());
        Settings::Write(Settings::Defined, QStringLiteral("No"));
        makeDataFile();
        Settings::Write(Settings::Defined, QStringLiteral("Yes"));
        ASSERT_TRUE(OpenDatabase());
        const qint64 id = addPlaylist(QStringLiteral("Rock"));
        ASSERT_TRUE(savePlaylist(DbConnection, id, QStringLiteral("rock"), 3000));
        // Closing and opening again drops the pages that were cached while saving, so that the
        // reads below have to go to the disk.
        CloseDatabase();
        ASSERT_TRUE(OpenDatabase());
        messages.clear();

        c.spoil(dbPath());
        // The inode tells which file stands at the path, whatever its contents: a compacted copy
        // moved into place would have another one. For the removed file it is -1 before and after
        // the close, so the close must not create one either.
        const auto inode = [&] {
            struct stat st { };
            return ::stat(QFile::encodeName(dbPath()).constData(), &st) == 0 ? qint64(st.st_ino) : -1;
        };
        const qint64 spoiled = inode();
        // Reads and writes, as the program makes them: each may fail, none may crash or hang.
        for (int i = 0; i < 3; ++i) {
            // The results are ignored here, because which of the calls fails depends on how the
            // file was spoilt.
            DbConnection.recordCount(
                QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles WHERE PlaylistID = ?"), {id});
            DbConnection.execute(
                QStringLiteral("UPDATE PlaylistHeader SET PlaylistSequence = 1 WHERE PlaylistID = ?"), {id});
        }
        // Runs what is waiting in the event loop, so that a message posted for later is counted as
        // well.
        QCoreApplication::processEvents();
        // Six calls were made and several may have failed, yet the user is told once.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].prompt, QStringLiteral("The Orvalen data file is missing or corrupted!"));
        EXPECT_EQ(messages[0].flags, 16);
        CloseDatabase();
        EXPECT_EQ(inode(), spoiled) << "the close puts no compacted copy in the file's place";
        EXPECT_FALSE(QFileInfo::exists(dataPath(DatabaseOperations::kTempName)));

        messages.clear();
        const bool opened = OpenDatabase();
        // The removed file leaves nothing to repair, and with Defined at "Yes" no new one is made,
        // so that opening fails.
        EXPECT_EQ(opened, c.rowsKept);
        if (opened) {
            const std::optional<qint64> rows = DbConnection.recordCount(
                QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles WHERE PlaylistID = ?"), {id});
            ASSERT_TRUE(rows);
            // The damage may have cost entries, so the exact number is open: at least one must
            // have survived, and more than the 3000 saved would mean that the repair had doubled
            // some.
            EXPECT_GT(*rows, 0);
            EXPECT_LE(*rows, 3000);
            CloseDatabase();
            EXPECT_EQ(integrityOf(dbPath()), QStringLiteral("ok"));
        }
    }
}
