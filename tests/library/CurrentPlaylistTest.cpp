/*
 * Tests how the selected audio playlist is looked up, stored and cleared when a playlist is
 * deleted, with an open data file behind the calls. The selection is kept in a ControlRecord row,
 * in the AudioPlaylistSelected setting and in OrvalenModule::CurrentPlaylistID, and the tests
 * check that these agree afterwards. CurrentPlaylistTest opens the database before a test body
 * runs; DeletePlaylistTest builds on it with two seeded playlists and hooks that count reloads and
 * unloads. Replies to questions go in through `answer`, and what was shown comes back in
 * `messages`.
 */
#include <gtest/gtest.h>

#include <optional>

#include "LibraryFixture.h"
#include "services/Settings.h"

using namespace librarytest;
using DatabaseOperations::DbConnection;

namespace {

// The ControlRecord rows, in order (NULL reads as nullopt).
std::vector<std::optional<qint64>> controlRows()
{
    // Callers compare the whole vector, so a stray second row or a missing one fails a test just
    // as a wrong identifier does.
    std::vector<std::optional<qint64>> rows;
    DbAccess::Reader r = DbConnection.read(QStringLiteral("SELECT AudioPlaylistSelected FROM ControlRecord"));
    for (; !r.eof(); r.moveNext())
        rows.push_back(r.int64(QStringLiteral("AudioPlaylistSelected")));
    return rows;
}

// A failed query gives -1, which no test expects, so an error cannot pass for a playlist without
// entries.
qint64 fileCount(qint64 playlistId)
{
    return DbConnection
        .recordCount(QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles WHERE PlaylistID = ?"), {playlistId})
        .value_or(-1);
}

// True when exactly one header has the identifier; a failed query counts as none.
bool headerExists(qint64 playlistId)
{
    return DbConnection.recordCount(QStringLiteral("SELECT 1 FROM PlaylistHeader WHERE PlaylistID = ?"), {playlistId})
               .value_or(0)
        == 1;
}

} // namespace

class CurrentPlaylistTest : public LibraryTest {
protected:
    // The base set-up has to come first, then the opening. A failed assertion here keeps the test
    // body from running on a closed connection.
    void SetUp() override
    {
        LibraryTest::SetUp();
        ASSERT_TRUE(DatabaseOperations::OpenDatabase());
    }
};

TEST_F(CurrentPlaylistTest, TheCurrentPlaylistComesFromTheControlRecordOrSeedsItFromTheSetting)
{
    // The real identifier is known only after the insert, so the table holds this marker and
    // resolve() below replaces it. It must stay a value that no case expects for itself.
    constexpr qint64 kJazz = -2; // stands for the Jazz playlist's identifier
    const struct {
        const char* name;
        bool withPlaylists;
        // Three states are told apart: nullopt inserts no row, QVariant() inserts a row holding
        // NULL, and QVariant(12) inserts a row holding 12.
        std::optional<QVariant> controlRow; // nullopt: the table is empty
        const char* setting; // nullptr: never written
        qint64 expected;
        std::vector<std::optional<qint64>> rowsAfter;
    } cases[] = {
        {"empty table, setting 1: first playlist by name", true, std::nullopt, "1", kJazz, {kJazz}},
        {"empty table, no setting: its default 1", true, std::nullopt, nullptr, kJazz, {kJazz}},
        {"empty table, setting 7 without such a playlist", true, std::nullopt, "7", 7, {7}},
        {"empty table, no audio playlist, setting 1", false, std::nullopt, "1", 1, {1}},
        {"empty table, setting not a number: read as its default 1", true, std::nullopt, "seven", kJazz, {kJazz}},
        {"empty table, no playlist, setting not a number", false, std::nullopt, "x1", 1, {1}},
        {"a row wins over the setting", true, QVariant(12), "7", 12, {12}},
        {"identifiers wider than 32 bits", true, QVariant(qint64(5'000'000'000)), "1", 5'000'000'000, {5'000'000'000}},
        {"a row with no value: first playlist", true, QVariant(), "7", kJazz, {std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one data file: a control row left by the case before would win over this
        // case's setting.
        ASSERT_TRUE(DbConnection.execute(QStringLiteral("DELETE FROM ControlRecord")));
        ASSERT_TRUE(DbConnection.execute(QStringLiteral("DELETE FROM PlaylistHeader")));
        qint64 jazz = 1;
        if (c.withPlaylists) {
            // The insertion order differs from the name order on purpose. With letter case ignored
            // and type C left out, jazz comes before Rock; a byte-wise sort would put Rock first,
            // and a missing type filter would give aardvark.
            addPlaylist(QStringLiteral("Rock"));
            addPlaylist(QStringLiteral("aardvark"), QStringLiteral("C")); // not an audio playlist
            jazz = addPlaylist(QStringLiteral("jazz"));
        } else {
            addPlaylist(QStringLiteral("Only a CD list"), QStringLiteral("C"));
        }
        if (c.controlRow) {
            ASSERT_TRUE(DbConnection.execute(
                QStringLiteral("INSERT INTO ControlRecord (AudioPlaylistSelected) VALUES (?)"), {*c.controlRow}));
        }
        // Declared inside the loop so that a setting written for one case does not reach the next,
        // which the case without a setting relies on.
        testsupport::ScopedConfigDir settings;
        if (c.setting)
            Settings::Write(Settings::AudioPlaylistSelected, QString::fromLatin1(c.setting));

        const auto resolve = [jazz](qint64 v) { return v == kJazz ? jazz : v; };
        // The look-up has to run before the rows are read, because it is what fills an empty
        // table. With no row and the setting 7 it returns 7 and leaves one row holding 7; with a
        // NULL row it returns the first playlist and leaves the NULL.
        EXPECT_EQ(OrvalenModule::GetSelectedAudioPlaylist(), resolve(c.expected));
        std::vector<std::optional<qint64>> expectedRows;
        for (const auto& row : c.rowsAfter)
            expectedRows.push_back(row ? std::optional<qint64>(resolve(*row)) : std::nullopt);
        EXPECT_EQ(controlRows(), expectedRows);
    }
}

TEST_F(CurrentPlaylistTest, WithoutAControlRecordTableTheFirstPlaylistIsTheAnswerAndStoringFails)
{
    const qint64 first = addPlaylist(QStringLiteral("Ambient"));
    addPlaylist(QStringLiteral("Blues"));
    ASSERT_TRUE(DbConnection.execute(QStringLiteral("DROP TABLE ControlRecord")));
    // The 9 shows that the setting is not consulted when the table cannot be read: the answer is
    // still Ambient, the first by name.
    Settings::Write(Settings::AudioPlaylistSelected, QStringLiteral("9"));
    EXPECT_EQ(OrvalenModule::GetSelectedAudioPlaylist(), first);
    EXPECT_FALSE(OrvalenModule::SetSelectedAudioPlaylist(first));
    EXPECT_TRUE(DbConnection.lastError().isError());
}

TEST_F(CurrentPlaylistTest, StoringUpdatesTheOneRowAndNeverAddsOne)
{
    // With no row to update the call still reports success and the table stays empty. The value
    // 40,000 would not fit a signed 16-bit number.
    EXPECT_TRUE(OrvalenModule::SetSelectedAudioPlaylist(40'000));
    EXPECT_TRUE(controlRows().empty());
    ASSERT_TRUE(DbConnection.execute(QStringLiteral("INSERT INTO ControlRecord (AudioPlaylistSelected) VALUES (3)")));
    EXPECT_TRUE(OrvalenModule::SetSelectedAudioPlaylist(40'000));
    EXPECT_EQ(controlRows(), (std::vector<std::optional<qint64>> {40'000}));
    EXPECT_EQ(OrvalenModule::GetSelectedAudioPlaylist(), 40'000);
}

// The start-up's look-up writes nothing and hands the choice back; it is stored later, once,
// and not over a record that another step made in between.
TEST_F(CurrentPlaylistTest, TheStartUpsChoiceIsStoredLaterAndOnlyWhenNoRecordCameMeanwhile)
{
    addPlaylist(QStringLiteral("Rock"));
    Settings::Write(Settings::AudioPlaylistSelected, QStringLiteral("7"));
    // Starts with a value of its own, so that the look-up is seen to overwrite it: first with 7,
    // later with nullopt once a record exists.
    std::optional<qint64> toStore = 3;
    EXPECT_EQ(OrvalenModule::GetSelectedAudioPlaylist(&toStore), 7);
    EXPECT_EQ(toStore, 7);
    EXPECT_TRUE(controlRows().empty());
    EXPECT_TRUE(OrvalenModule::StoreSelectedAudioPlaylist(7));
    EXPECT_EQ(controlRows(), (std::vector<std::optional<qint64>> {7}));
    // A record there: nothing to store, and a late store leaves the record as it is.
    EXPECT_EQ(OrvalenModule::GetSelectedAudioPlaylist(&toStore), 7);
    EXPECT_EQ(toStore, std::nullopt);
    ASSERT_TRUE(OrvalenModule::SetSelectedAudioPlaylist(12));
    // Finding a record already there counts as success, so the result is true although the 12
    // stays.
    EXPECT_TRUE(OrvalenModule::StoreSelectedAudioPlaylist(7));
    EXPECT_EQ(controlRows(), (std::vector<std::optional<qint64>> {12}));
}

// Gives deletion tests a known starting state. Seeding is separate from SetUp because a test that
// deletes in a loop has to seed again for each case.
class DeletePlaylistTest : public CurrentPlaylistTest {
protected:
    void SetUp() override
    {
        CurrentPlaylistTest::SetUp();
        seed();
    }

    // Two playlists with entries, the first of them current everywhere.
    void seed()
    {
        // sqlite_sequence is cleared too, since it does not keep its names unique: inserting the
        // PlaylistHeader row again would leave two. With the counter at 70000 the next playlist
        // gets 70001.
        for (const char* table : {"PlaylistHeader", "PlaylistFiles", "ControlRecord", "sqlite_sequence"})
            ASSERT_TRUE(DbConnection.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
        // Identifiers above 32,767 are ordinary: a long-used file has them.
        ASSERT_TRUE(DbConnection.execute(
            QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('PlaylistHeader', 70000)")));
        current = addPlaylist(QStringLiteral("Current"));
        // The quote marks, the semicolon and the percent sign would show up a name that is pasted
        // into SQL or taken for a format.
        other = addPlaylist(QStringLiteral("It's \"other\"; 100%"));
        ASSERT_GT(current, 70000);
        // The different lengths, 30 and 40, tell the tests whose entries were removed.
        ASSERT_TRUE(savePlaylist(DbConnection, current, QStringLiteral("current"), 30));
        ASSERT_TRUE(savePlaylist(DbConnection, other, QStringLiteral("other"), 40));
        ASSERT_TRUE(DbConnection.execute(
            QStringLiteral("INSERT INTO ControlRecord (AudioPlaylistSelected) VALUES (?)"), {current}));
        Settings::Write(Settings::AudioPlaylistSelected, QString::number(current));
        OrvalenModule::CurrentPlaylistID = current;
        OrvalenModule::LoadPlaylistsHook = [this] { ++reloads; };
        // The hook reads the member when it is called, so a test may change shownByPlayer after
        // seeding.
        OrvalenModule::AudioPlayerPlaylistHook = [this] { return shownByPlayer; };
        OrvalenModule::UnloadAudioPlayerHook = [this] { ++unloads; };
    }

    qint64 current = 0;
    qint64 other = 0;
    qint64 shownByPlayer = 0;
    int reloads = 0;
    int unloads = 0;
};

TEST_F(DeletePlaylistTest, TheQuestionNamesThePlaylistAndOnlyYesDeletes)
{
    // The tests that do delete answer 6; none of these replies may be taken for that yes.
    for (const int reply : {7, 2, 0, 1}) {
        SCOPED_TRACE(reply);
        messages.clear();
        answer = reply;
        // Set beforehand so that a declined question is seen to clear the flag.
        OrvalenModule::PlaylistDeleting = true;
        OrvalenModule::DeletePlaylist(other, QStringLiteral("It's \"other\"; 100%"));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].prompt,
            QStringLiteral("Are you sure you wish to delete the\r\n'It's \"other\"; 100%' playlist?"));
        EXPECT_EQ(messages[0].flags, 292);
        EXPECT_EQ(messages[0].title, QStringLiteral("Delete Playlist"));
        EXPECT_FALSE(OrvalenModule::PlaylistDeleting);
        EXPECT_TRUE(headerExists(other));
        EXPECT_EQ(fileCount(other), 40);
        EXPECT_EQ(reloads, 0);
    }
}

TEST_F(DeletePlaylistTest, TheIdentifierZeroAsksNothingAndChangesNothing)
{
    for (const bool before : {false, true}) {
        // Unlike a declined question, the identifier 0 leaves the flag as it was, so both starting
        // values are tried.
        OrvalenModule::PlaylistDeleting = before;
        OrvalenModule::DeletePlaylist(0, QStringLiteral("Anything"));
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(OrvalenModule::PlaylistDeleting, before);
    }
    EXPECT_EQ(controlRows(), (std::vector<std::optional<qint64>> {current}));
    EXPECT_EQ(fileCount(current), 30);
}

// Deleting the current playlist sets all three records of the selection to 0; deleting another
// leaves them alone. The player is unloaded only when it is active and shows the deleted playlist:
// in the third case it shows the victim but is inactive, so the count stays 0.
TEST_F(DeletePlaylistTest, DeletingRemovesEntriesAndHeaderAndUpdatesTheCurrentRecords)
{
    const struct {
        const char* name;
        bool deleteCurrent;
        bool playerActive;
        bool playerShowsDeleted;
        int expectedUnloads;
    } cases[] = {
        {"the current playlist, shown by the active player", true, true, true, 1},
        {"another playlist, the player shows the current one", false, true, false, 0},
        {"the playlist the player shows, but the player is not active", false, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seed();
        // seed() installs the hooks but does not reset their counters.
        reloads = unloads = 0;
        answer = 6;
        const qint64 victim = c.deleteCurrent ? current : other;
        OrvalenModule::AudioPlayerActive = c.playerActive;
        shownByPlayer = c.playerShowsDeleted ? victim : (c.deleteCurrent ? other : current);
        const qint64 survivor = c.deleteCurrent ? other : current;

        OrvalenModule::DeletePlaylist(victim, QStringLiteral("x"));
        // The flag stays set after a deletion that went through, whereas a declined or failed one
        // clears it.
        EXPECT_TRUE(OrvalenModule::PlaylistDeleting);
        EXPECT_FALSE(headerExists(victim));
        EXPECT_EQ(fileCount(victim), 0);
        EXPECT_TRUE(headerExists(survivor));
        EXPECT_EQ(fileCount(survivor), c.deleteCurrent ? 40 : 30);
        const qint64 expectedCurrent = c.deleteCurrent ? 0 : current;
        EXPECT_EQ(OrvalenModule::CurrentPlaylistID, expectedCurrent);
        EXPECT_EQ(Settings::Read(Settings::AudioPlaylistSelected), QString::number(expectedCurrent));
        EXPECT_EQ(controlRows(), (std::vector<std::optional<qint64>> {expectedCurrent}));
        EXPECT_EQ(reloads, 1);
        EXPECT_EQ(unloads, c.expectedUnloads);
    }
}

// The trigger aborts the removal of the header. All 30 entries must be there afterwards, which
// holds only if both deletions stand or fall together, and the setting, the control row and the
// hooks must be left until the deletion has succeeded.
TEST_F(DeletePlaylistTest, ARefusedDeletionChangesNothingAndIsReported)
{
    // The header refuses to go after the entries went: the entries must come back.
    ASSERT_TRUE(DbConnection.execute(QStringLiteral(
        "CREATE TRIGGER KeepHeaders BEFORE DELETE ON PlaylistHeader BEGIN SELECT RAISE(ABORT, 'kept'); END")));
    answer = 6;
    OrvalenModule::PlaylistDeleting = true;
    OrvalenModule::DeletePlaylist(current, QStringLiteral("Current"));

    // The first message is the question, the second the report of the failure.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].prompt, QStringLiteral("The playlist could not be deleted."));
    EXPECT_EQ(messages[1].flags, 16);
    EXPECT_EQ(messages[1].title, QStringLiteral("Delete Playlist"));
    EXPECT_FALSE(OrvalenModule::PlaylistDeleting);
    EXPECT_TRUE(headerExists(current));
    EXPECT_EQ(fileCount(current), 30);
    EXPECT_EQ(OrvalenModule::CurrentPlaylistID, current);
    EXPECT_EQ(Settings::Read(Settings::AudioPlaylistSelected), QString::number(current));
    EXPECT_EQ(controlRows(), (std::vector<std::optional<qint64>> {current}));
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(unloads, 0);
    // The connection is usable afterwards: no transaction was left open.
    EXPECT_TRUE(DbConnection.execute(QStringLiteral("DROP TRIGGER KeepHeaders")));
    answer = 6;
    OrvalenModule::DeletePlaylist(current, QStringLiteral("Current"));
    EXPECT_FALSE(headerExists(current));
}
