/*
 * Drives the song search from its word splitting up to Play All, first over a player double and
 * then over the audio player itself. A test fills the criteria, runs the window's button handlers
 * directly and reads back the found rows, the list and the captions; the search button searches
 * first and then serves as Play on the results. The search lets events run while it loops, so
 * stops, closes and timers are injected from the double's grid hook. The window is a single shared
 * instance and its flags and saved place are static, so a test that replaces the player first
 * unloads the window, delivers the deferred deletes and only then drops the old player.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "../library/TagFixtures.h"
#include "../players/audio/AudioPlayerFixture.h"
#include "../songinfo/FakeSongPlayer.h"
#include "ReferenceImage.h"
#include "controls/input/MusicStyleList.h"
#include "controls/input/NewNumberBox.h"
#include "controls/input/NewTextbox.h"
#include "controls/lists/DarkGrid.h"
#include "controls/lists/NewListBox.h"
#include "services/CommonRoutines.h"
#include "services/CommonTables.h"
#include "songsearch/FindSong.h"
#include "songsearch/SongWords.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/StartupTables.h"
#include "widgets/PushButton.h"

#include <QLabel>

namespace songtest {
namespace {

// A blank ends the word before it, even an empty one, and only an empty remainder at the end is
// dropped. So "love  " gives "love" at the first blank and an empty word at the second, with
// nothing left to add.
TEST(SongWords, SplitWordsCutsAtEachBlank)
{
    struct Case {
        const char* name;
        const char* text;
        QStringList words;
    };
    const Case cases[] = {
        {"one word", "love", {QStringLiteral("love")}},
        {"two words", "love song", {QStringLiteral("love"), QStringLiteral("song")}},
        {"two blanks give an empty word", "love  song", {QStringLiteral("love"), QString(), QStringLiteral("song")}},
        {"leading blank", " love", {QString(), QStringLiteral("love")}},
        {"trailing blank adds nothing", "love ", {QStringLiteral("love")}},
        {"two trailing blanks", "love  ", {QStringLiteral("love"), QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SongWords::SplitWords(QString::fromLatin1(c.text)), c.words);
    }
}

// A word matches anywhere in the text, in any order but in exact letter case. An empty word is
// found in a text that has characters: "other  " splits into "other" and an empty word, and both
// match "other".
TEST(SongWords, MatchAllWordsNeedsEveryWord)
{
    struct Case {
        const char* name;
        const char* text;
        const char* criterion;
        bool match;
    };
    const Case cases[] = {
        {"both words in another order", "song of love", "love song", true},
        {"a longer word is missing", "song of love", "love songs", false},
        {"substrings count", "love songs live", "love songs", true},
        {"exact case", "Song of love", "song", false},
        {"empty word on a text", "other", "other  ", true},
        {"empty word alone on a text", "x", " ", true},
        {"empty text fails an empty word", "", "love  song", false},
        {"empty text fails a word", "", "love", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SongWords::MatchAllWords(
                      QString::fromLatin1(c.text), SongWords::SplitWords(QString::fromLatin1(c.criterion))),
            c.match);
    }
}

// The plural stays for a count of one, and the thousands are parted by a comma.
TEST(SongWords, CountTextGroupsThousands)
{
    EXPECT_EQ(FindSong::CountText(0), QStringLiteral("0 items found"));
    EXPECT_EQ(FindSong::CountText(1), QStringLiteral("1 items found"));
    EXPECT_EQ(FindSong::CountText(1234), QStringLiteral("1,234 items found"));
    EXPECT_EQ(FindSong::CountText(30000), QStringLiteral("30,000 items found"));
}

// Three tagged songs in the player double's grid, and the window loaded over it.
class FindSongTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The shared name tables are filled before the window is built.
        CommonRoutines::LoadGenreNames();
        CommonRoutines::LoadAudioExtensions();
        // Writes a song whose tag is a trailer after the audio and hands back its path, which
        // becomes the file of a player row. Band, album and year are the same in all three songs,
        // so only title and genre tell them apart by tag.
        const auto tagged = [this](const char* file, const char* title, int genre) {
            return fx::writeFile(m_dir, QString::fromLatin1(file),
                fx::audio(1000) + fx::trailer(title, "Band", "Album", "1999", 1, genre));
        };
        // The names carry trailing blanks and differ in letter case, so the tests also cover
        // padding and case folding. Genre 17 is on rows 1 and 2 and genre 8 on row 3.
        player = std::make_unique<FakeSongPlayer>(QList<FakeSongPlayer::Row> {
            {QStringLiteral("track one        "), tagged("one.mp3", "Song of Love", 17)},
            {QStringLiteral("Track Two        "), tagged("two.mp3", "Love Songs Live", 17)},
            {QStringLiteral("three            "), tagged("three.mp3", "Other", 8)},
        });
        // The player has to stand before this, since the window acts on it while opening: the
        // double logs "hideMiddle".
        window = FindSong::instance();
        window->show();
        window->Form_Activate();
    }
    void TearDown() override
    {
        // Unloading leaves the window object to a deferred delete, which no running event loop
        // would deliver here. Sending it by hand destroys the window while the player it was
        // opened over still exists.
        FindSong::UnloadExisting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        player.reset();
    }
    void type(NewTextbox* box, const QString& text)
    {
        // The text is followed by an explicit Change, so that the window's reactions to typing,
        // such as enabling Search or removing stars, have run before the next step.
        box->setText(text);
        Q_EMIT box->Change();
    }
    QStringList listed() const
    {
        // List rows count from 1, and the trim takes off the blanks that pad the names in the
        // grid.
        QStringList rows;
        for (int r = 1; r <= window->SongList()->ListCount(); ++r)
            rows << window->SongList()->CellData(r).trimmed();
        return rows;
    }

    // The fixture's members are public because the close cases reach them through a FindSongTest
    // pointer, which C++ does not allow a derived test to do with protected ones. The folder is
    // declared before the player and so outlives it.
    QTemporaryDir m_dir;
    std::unique_ptr<FakeSongPlayer> player;
    // Not owned: the window is deleted after its unload, so a test that unloads it must fetch a
    // new one before using this again.
    FindSong* window = nullptr;
};

TEST_F(FindSongTest, LoadsOverThePlayerWithEmptyCriteria)
{
    EXPECT_EQ(window->Label7()->text(), QStringLiteral("Search Criteria"));
    // Sizes follow from 15 twips to a pixel: 2700 / 15 = 180 for the window and 1545 / 15 = 103
    // for the list.
    EXPECT_EQ(window->height(), 180); // 2700 twips over the player
    EXPECT_EQ(window->SongList()->height(), 103); // snapped to seven rows: 1545 twips
    EXPECT_FALSE(window->searchButton()->isEnabled());
    EXPECT_FALSE(window->resetButton()->isEnabled());
    EXPECT_TRUE(window->cancelButton()->Default());
    // Entry 0 asks for no style, just as year 0 asks for no year.
    EXPECT_EQ(window->CategoryLabel()->ListIndex(), 0);
    EXPECT_TRUE(player->log.contains(QStringLiteral("hideMiddle")));
    EXPECT_TRUE(OrvalenModule::FindSongOpen);
}

TEST_F(FindSongTest, TitleWordsFindTheSongsHoldingAllOfThem)
{
    // The word match itself is exact in case, yet "love song" has to find "Song of Love" and "Love
    // Songs Live", so the window must even out the case of criterion and title first.
    type(window->TitleLabel(), QStringLiteral("love song"));
    EXPECT_TRUE(window->searchButton()->Default());
    window->searchButton_Click();
    EXPECT_EQ(listed(), (QStringList {QStringLiteral("track one"), QStringLiteral("Track Two")}));
    EXPECT_EQ(window->FoundRows(), (QList<int> {1, 2}));
    EXPECT_EQ(window->SongCount()->text(), QStringLiteral("2 items found"));
    EXPECT_EQ(window->Label7()->text(), QStringLiteral("Search Results"));
    EXPECT_TRUE(window->playallButton()->isVisibleTo(window));
    // Four buttons stand 1050 twips, or 70 pixels, apart: 120 / 15 = 8, 1170 / 15 = 78, and so on.
    // With Play All hidden again the other three spread out, starting at 360 / 15 = 24.
    EXPECT_EQ(window->searchButton()->x(), 8); // Lefts 120, 1170, 2220, 3270
    EXPECT_EQ(window->playallButton()->x(), 78);
    EXPECT_EQ(window->resetButton()->x(), 148);
    EXPECT_EQ(window->cancelButton()->x(), 218);

    // The first reset leaves the results and goes back to the criteria with their text, ready to
    // be refined.
    window->resetButton_Click();
    EXPECT_EQ(window->TitleLabel()->Text(), QStringLiteral("love song")); // kept
    EXPECT_EQ(window->searchButton()->x(), 24); // back to 360, 1695, 3030
    EXPECT_FALSE(window->playallButton()->isVisibleTo(window));
    // "songs" is not in "Song of Love", so one row remains. With a single result there is no Play
    // All, and the search button itself becomes the default Play.
    type(window->TitleLabel(), QStringLiteral("love songs"));
    window->searchButton_Click();
    EXPECT_EQ(listed(), QStringList {QStringLiteral("Track Two")});
    EXPECT_EQ(window->SongCount()->text(), QStringLiteral("1 items found"));
    EXPECT_EQ(window->searchButton()->Caption(), QStringLiteral("&Play"));
    EXPECT_TRUE(window->searchButton()->Default());
    EXPECT_FALSE(window->playallButton()->isVisibleTo(window));
    EXPECT_EQ(window->cancelButton()->Caption(), QStringLiteral("Close"));

    // Playing the one result plays its row and closes the window.
    window->searchButton_Click();
    // The result is first in the list but second in the playlist, so Row 2 shows that the playlist
    // row is played and not the list position.
    EXPECT_EQ(player->Grid()->Row(), 2);
    EXPECT_EQ(FindSong::existing(), nullptr);
}

TEST_F(FindSongTest, CriteriaCombineAndUnreadableFilesFailTagCriteria)
{
    struct Case {
        const char* name;
        const char* file;
        const char* title;
        int year;
        int style;
        QList<int> rows;
    };
    // An empty text, year 0 and style 0 leave a criterion out; those given must all hold. Style 18
    // stands for genre 17, which is on rows 1 and 2.
    const Case cases[] = {
        {"file words in any letter case", "TRACK", "", 0, 0, {1, 2}},
        {"file and title", "two", "love", 0, 0, {2}},
        {"style entry k is genre k - 1", "", "", 0, 18, {1, 2}},
        {"year", "", "", 1999, 0, {1, 2, 3}},
        {"another year", "", "", 2000, 0, {}},
        {"an empty word matches a non-empty title", "", "other  ", 0, 0, {3}},
    };
    // Each round sets all four criteria again, because the single reset at its end leaves the
    // results but keeps what was entered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(window->FileLabel(), QString::fromLatin1(c.file));
        type(window->TitleLabel(), QString::fromLatin1(c.title));
        window->YearLabel()->setValue(c.year);
        window->CategoryLabel()->setListIndex(c.style);
        window->searchButton_Click();
        // As standard vectors: Qt's list comparison passes memcmp a null pointer when both lists
        // are empty, which the undefined-behaviour sanitizer stops on.
        const QList<int> found = window->FoundRows();
        EXPECT_EQ(std::vector<int>(found.begin(), found.end()), std::vector<int>(c.rows.begin(), c.rows.end()));
        window->resetButton_Click();
    }
    // The song file is gone: a tag criterion fails it, a file criterion alone does not read it.
    QFile::remove(m_dir.filePath(QStringLiteral("two.mp3")));
    type(window->FileLabel(), QString());
    // "live" occurs only in the title of the removed file, so an empty result means that the
    // unreadable song counts as no match. The later search for "two" by file still finds row 2.
    type(window->TitleLabel(), QStringLiteral("live"));
    window->YearLabel()->setValue(0);
    window->CategoryLabel()->setListIndex(0);
    window->searchButton_Click();
    EXPECT_TRUE(window->FoundRows().isEmpty());
    EXPECT_EQ(window->SongCount()->text(), QStringLiteral("0 items found"));
    // With nothing found there is nothing to play, so the button is off and Reset takes over as
    // the default.
    EXPECT_FALSE(window->searchButton()->isEnabled());
    EXPECT_TRUE(window->resetButton()->Default());
    window->resetButton_Click();
    type(window->TitleLabel(), QString());
    type(window->FileLabel(), QStringLiteral("two"));
    window->searchButton_Click();
    EXPECT_EQ(window->FoundRows(), QList<int> {2});
}

TEST_F(FindSongTest, ResetTwiceClearsTheCriteria)
{
    // A search without matches still switches to the results, so the first reset only leads back
    // and keeps "zzz"; the second, made on the criteria, clears them.
    type(window->TitleLabel(), QStringLiteral("zzz"));
    window->searchButton_Click();
    window->resetButton_Click();
    EXPECT_EQ(window->TitleLabel()->Text(), QStringLiteral("zzz"));
    window->resetButton_Click();
    EXPECT_EQ(window->TitleLabel()->Text(), QString());
    EXPECT_FALSE(window->searchButton()->isEnabled());
    EXPECT_TRUE(window->cancelButton()->Default());
}

TEST_F(FindSongTest, StarIsRefusedTypedOrPasted)
{
    // The handler receives the key by reference and refuses it by setting it to 0, while other
    // keys pass unchanged. Pasted text sends no key presses, so stars in it are removed on Change:
    // "lo*ve*" becomes "love".
    int key = '*';
    Q_EMIT window->TitleLabel()->KeyPress(key);
    EXPECT_EQ(key, 0);
    key = 'a';
    Q_EMIT window->TitleLabel()->KeyPress(key);
    EXPECT_EQ(key, 'a');
    type(window->TitleLabel(), QStringLiteral("lo*ve*"));
    EXPECT_EQ(window->TitleLabel()->Text(), QStringLiteral("love"));
}

TEST_F(FindSongTest, PlayAllSelectsTheFoundRowsAndPlaysTheFirst)
{
    type(window->TitleLabel(), QStringLiteral("love"));
    window->searchButton_Click();
    // The opening of the window has already been logged, so the log is emptied to compare the
    // whole sequence. Old ticks go before the found rows are ticked, or they would be played too,
    // and the play order is set before the current row moves to the first match.
    player->log.clear();
    window->playallButton_Click();
    EXPECT_EQ(player->log,
        (QStringList {QStringLiteral("deselectAll"), QStringLiteral("select 1"), QStringLiteral("select 2"),
            QStringLiteral("sequence 3"), QStringLiteral("row 1"), QStringLiteral("showMiddle"),
            QStringLiteral("show")}));
    EXPECT_TRUE(player->Grid()->RowSel(1));
    EXPECT_TRUE(player->Grid()->RowSel(2));
    EXPECT_FALSE(player->Grid()->RowSel(3));
    EXPECT_EQ(FindSong::existing(), nullptr);
}

TEST_F(FindSongTest, StopKeepsTheResultsFoundSoFar)
{
    type(window->AlbumLabel(), QStringLiteral("album"));
    // The grid is asked once per row: Stop arrives while the third row is examined.
    player->onGrid = [this](int calls) {
        // The zero timer fires when the search next lets events run, not inside the grid call. Row
        // 3 also has the album "Album", so its absence from the results shows that the row under
        // examination at the stop is dropped.
        if (calls == 3)
            QTimer::singleShot(0, window, [this] { window->cancelButton_Click(); });
    };
    window->searchButton_Click();
    EXPECT_EQ(window->FoundRows(), (QList<int> {1, 2}));
    EXPECT_EQ(listed(), (QStringList {QStringLiteral("track one"), QStringLiteral("Track Two")}));
    EXPECT_EQ(window->SongCount()->text(), QStringLiteral("2 items found"));
    EXPECT_EQ(window->searchButton()->Caption(), QStringLiteral("&Play"));
    EXPECT_EQ(window->SongList()->ListIndex(), 0);
    EXPECT_EQ(window->cancelButton()->Caption(), QStringLiteral("Close"));
}

// A search stopped midway and started again with other criteria lists its own matches only.
TEST_F(FindSongTest, ASearchStartedAgainAfterAStopListsOnlyItsOwnMatches)
{
    type(window->AlbumLabel(), QStringLiteral("album"));
    // Stopping at the second row leaves row 1 as the only result of the first run.
    player->onGrid = [this](int calls) {
        if (calls == 2)
            QTimer::singleShot(0, window, [this] { window->cancelButton_Click(); });
    };
    window->searchButton_Click();
    player->onGrid = nullptr;
    ASSERT_EQ(listed(), QStringList {QStringLiteral("track one")});
    // The reset keeps the album, so the second search asks for both "album" and "other", which
    // only row 3 meets. Row 1 would show up here if results of the stopped run were carried over.
    window->resetButton_Click();
    type(window->TitleLabel(), QStringLiteral("other"));
    window->searchButton_Click();
    EXPECT_EQ(window->FoundRows(), QList<int> {3});
    EXPECT_EQ(listed(), QStringList {QStringLiteral("three")});
    EXPECT_EQ(window->SongCount()->text(), QStringLiteral("1 items found"));
}

// A close, or the player going, while the search lets events run ends the search; the window
// goes only once the search has unwound, and nothing is played.
TEST_F(FindSongTest, ACloseOrThePlayerGoingEndsTheSearch)
{
    struct Case {
        const char* name;
        std::function<void(FindSongTest*)> act;
    };
    const Case cases[] = {
        {"Esc", [](FindSongTest* t) { t->window->close(); }},
        {"deactivation", [](FindSongTest* t) { t->window->Form_Deactivate(); }},
        {"the player unloads",
            [](FindSongTest* t) {
                // The player's window goes first, so the search window is unloaded with no player
                // window behind it, in the middle of its own loop.
                t->player->dropWindow();
                FindSong::UnloadExisting();
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case that drops the player's window would leave a following case without one, so it
        // is loaded again wherever that case stands in the table.
        if (!player->window())
            player->load();
        window = FindSong::instance();
        window->show();
        window->Form_Activate();
        type(window->AlbumLabel(), QStringLiteral("album"));
        // The same double serves all rounds, so its count starts afresh to make the second call
        // mean the second row again.
        player->gridCalls = 0;
        player->onGrid = [this, &c](int calls) {
            // This timer has no receiver, so it is not tied to the life of the window that the
            // action closes. The references it captures stay valid because it fires within this
            // round's search.
            if (calls == 2)
                QTimer::singleShot(0, [this, &c] { c.act(this); });
        };
        // Turns null when the window is destroyed, which tells an unloaded window from a deleted
        // one: existing() is already null after the search, while the object lives until the
        // deferred delete is sent.
        QPointer<FindSong> watched(window);
        window->searchButton_Click();
        player->onGrid = nullptr;
        ASSERT_TRUE(watched); // still here after its loop: deleted later, not under it
        EXPECT_FALSE(watched->Searching());
        EXPECT_EQ(FindSong::existing(), nullptr);
        EXPECT_FALSE(OrvalenModule::FindSongOpen);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(watched);
    }
}

// An exit that begins while the search lets events run ends the search at once, with what it
// found so far: the program cannot end while the search holds its stack.
TEST_F(FindSongTest, AnExitEndsTheSearch)
{
    type(window->AlbumLabel(), QStringLiteral("album"));
    // Only the flag is set, with no event or button press, so the search has to look at it itself.
    // Row 2 is being examined at that moment and is not taken.
    player->onGrid = [](int calls) {
        if (calls == 2)
            CommonRoutines::ExitInProgress = true;
    };
    window->searchButton_Click();
    player->onGrid = nullptr;
    // The flag is static and would end the searches of later tests too, so it is put back before
    // anything is checked.
    CommonRoutines::ExitInProgress = false;
    EXPECT_FALSE(window->Searching());
    EXPECT_EQ(window->FoundRows(), QList<int> {1});
    EXPECT_EQ(listed(), QStringList {QStringLiteral("track one")});
}

TEST_F(FindSongTest, ARowThatChangedSinceTheSearchIsNotPlayed)
{
    type(window->TitleLabel(), QStringLiteral("songs"));
    window->searchButton_Click();
    ASSERT_EQ(window->FoundRows(), QList<int> {2});
    // The current row is moved off the found row 2, whose path is then replaced. Had Play gone
    // ahead, the current row would be 2 instead of 3.
    player->Grid()->setRow(3);
    player->Grid()->setCellData(1, 2, m_dir.filePath(QStringLiteral("replaced.mp3")));
    window->searchButton_Click();
    EXPECT_EQ(player->Grid()->Row(), 3);
}

TEST_F(FindSongTest, FreeFloatingKeepsItsPlaceOnlyWithTheBorderShown)
{
    // The fixture's window was opened over the player, so it has to be gone before the free one
    // can be opened.
    FindSong::UnloadExisting();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    OrvalenModule::FindSongLeft = 1500;
    OrvalenModule::FindSongTop = 3000;
    window = FindSong::OpenFreeFloating(
        FindSong::kPlaylistCriteriaHeading, OrvalenModule::FindSongLeft, OrvalenModule::FindSongTop);
    EXPECT_EQ(window->Label7()->text(), QStringLiteral("Playlist Search Criteria"));
    EXPECT_TRUE(window->BorderVisible());
    // Deactivation closes a window opened over the player, but not a free one.
    window->Form_Deactivate(); // stays
    ASSERT_EQ(FindSong::existing(), window);
    // The place is kept in twips: 200 * 15 = 3000 and 300 * 15 = 4500. The borderless window
    // opened afterwards must leave these values alone.
    window->move(200, 300);
    window->Unload();
    EXPECT_EQ(OrvalenModule::FindSongLeft, 3000);
    EXPECT_EQ(OrvalenModule::FindSongTop, 4500);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    window = FindSong::OpenOverPlayer(600, 900, 4275);
    EXPECT_FALSE(window->BorderVisible());
    window->Unload();
    EXPECT_EQ(OrvalenModule::FindSongLeft, 3000);
}

TEST_F(FindSongTest, ALongPlaylistKeepsTheWindowResponsive)
{
    // 30,000 rows of files that do not exist: the search reads each and lets events run.
    QList<FakeSongPlayer::Row> rows;
    for (int r = 1; r <= 30000; ++r)
        rows.append({QStringLiteral("song %1").arg(r), m_dir.filePath(QStringLiteral("none%1.mp3").arg(r))});
    FindSong::UnloadExisting();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Assigning the new double directly would build it before the old one is destroyed, and the
    // old one's cleanup would then come last.
    player.reset(); // before the new one installs itself
    player = std::make_unique<FakeSongPlayer>(rows);
    window = FindSong::instance();
    window->show();
    window->Form_Activate();
    type(window->FileLabel(), QStringLiteral("song"));
    int ticks = 0;
    // No events are processed between the end of the search and the check, so a tick can only come
    // from events the search itself let through.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);
    window->searchButton_Click();
    EXPECT_EQ(window->FoundRows().size(), 30000);
    EXPECT_EQ(window->SongCount()->text(), QStringLiteral("30,000 items found"));
    EXPECT_GT(ticks, 0); // timers ran during the search
}

// Thousands of matches reach the list in their playlist order, all of them, while the list is
// painted a few times a second, not once for every match.
TEST_F(FindSongTest, ManyMatchesReachTheListInOrderAFewTimesASecond)
{
    constexpr int kRows = 3000;
    QList<FakeSongPlayer::Row> rows;
    QList<int> matching;
    QStringList names;
    for (int r = 1; r <= kRows; ++r) {
        // Every third row matches, so 3000 rows give 1000 matches: rows 3, 6, 9 and on up to 3000.
        const bool match = r % 3 == 0;
        rows.append({QStringLiteral("%1 %2").arg(match ? QStringLiteral("song") : QStringLiteral("track")).arg(r),
            m_dir.filePath(QStringLiteral("none%1.mp3").arg(r))});
        if (match) {
            matching.append(r);
            names.append(rows.last().name);
        }
    }
    FindSong::UnloadExisting();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    player.reset();
    player = std::make_unique<FakeSongPlayer>(rows);
    window = FindSong::instance();
    window->show();
    window->Form_Activate();
    type(window->FileLabel(), QStringLiteral("song"));
    struct PaintCount : QObject {
        int paints = 0;
        // Returning false lets each event go on to the list, so the paints are counted without
        // being held back.
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } count;
    window->SongList()->installEventFilter(&count);
    QElapsedTimer elapsed;
    elapsed.start();
    window->searchButton_Click();
    const qint64 ms = elapsed.elapsed();
    window->SongList()->removeEventFilter(&count);
    EXPECT_EQ(window->FoundRows(), matching);
    EXPECT_EQ(listed(), names);
    EXPECT_EQ(window->SongCount()->text(), QStringLiteral("1,000 items found"));
    // The bound grows with the run time: 2000 ms allow 2000 / 100 + 5 = 25 paints. One paint for
    // each of the 1000 matches would pass only if the search took about 100 seconds.
    EXPECT_LE(count.paints, ms / 100 + 5) << "in " << ms << " ms";
}

TEST_F(FindSongTest, LooksAsReference)
{
    OrvalenModule::ApplyDialogColors(window);
    type(window->TitleLabel(), QStringLiteral("love"));
    window->searchButton_Click();
    QCoreApplication::processEvents();
    settleFocus(window);
    testsupport::expectMatchesReference(window, QStringLiteral("tests/songsearch"), QStringLiteral("findsong-results"));
    window->resetButton_Click();
    // Markup and an ampersand are typed in, so the picture also pins how characters with a special
    // meaning in rich text and captions are drawn.
    type(window->AuthorLabel(), QStringLiteral("<i>Band</i> & Co"));
    QCoreApplication::processEvents();
    settleFocus(window);
    testsupport::expectMatchesReference(
        window, QStringLiteral("tests/songsearch"), QStringLiteral("findsong-criteria"));
}

// Play All over the audio player itself: the player's ticks become the matches alone, the rows
// ticked before unticked, all stored with one write of the data file.
class PlayAllOverThePlayer : public audiotest::AudioPlayerTest {
protected:
    void TearDown() override
    {
        // The search window goes before the base class takes down the player it was opened over.
        FindSong::UnloadExisting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        audiotest::AudioPlayerTest::TearDown();
    }

    // Playlist `id` of five songs, the second and third ticked, played in order 1; the player
    // open on it, and the song search listing the matches of "love": rows 1, 3 and 5.
    PlayAudio* openWithLoveFound(qint64 id)
    {
        const char* const names[] = {"Love one", "Other two", "Love three", "Other four", "Love five"};
        std::vector<audiotest::StoredRow> rows;
        for (const char* name : names) {
            const bool tickedBefore = QByteArray(name).endsWith("two") || QByteArray(name).endsWith("three");
            rows.push_back({song(QString::fromLatin1(name), 30), tickedBefore ? 1 : 0});
        }
        addPlaylist(id, QStringLiteral("Mixed"), 1, rows);
        PlayAudio* player = openLarge(id);
        player->show();
        FindSong* window = FindSong::instance();
        window->show();
        window->Form_Activate();
        window->FileLabel()->setText(QStringLiteral("love"));
        Q_EMIT window->FileLabel()->Change();
        window->searchButton_Click();
        // A failure here does not stop the helper, since an ASSERT cannot be used in a function
        // that returns a value. Callers therefore check HasFailure() before they go on.
        EXPECT_EQ(window->FoundRows(), (QList<int> {1, 3, 5}));
        return player;
    }
};

TEST_F(PlayAllOverThePlayer, TheMatchesAloneAreTickedAndStoredInOneWrite)
{
    if (!mediaPresent())
        GTEST_SKIP() << "sox, lame or ffmpeg is missing";
    PlayAudio* player = openWithLoveFound(9);
    if (HasFailure())
        return;
    FindSong* window = FindSong::instance();

    // Counted after the player and the search have opened, so that only the writes of Play All are
    // measured.
    const quint32 writes = audiotest::dataFileWrites();
    window->playallButton_Click();
    // The ticks, and the play order the list now plays in.
    EXPECT_EQ(audiotest::dataFileWrites(), writes + 2);
    // Rows 2 and 3 were ticked before: row 2 loses its tick, row 3 keeps it, and rows 1 and 5 gain
    // one.
    EXPECT_EQ(audiotest::storedTicks(9), (std::map<qint64, int> {{1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}}));
    const DarkGrid* grid = player->PlayList();
    EXPECT_EQ(grid->RowsSelected(), 3);
    EXPECT_FALSE(grid->RowSel(2));
    EXPECT_EQ(player->PlaySequence, 3);
    EXPECT_EQ(grid->Row(), 1);
}

// The data file refuses the ticks (one row's write, or the whole write as a full disk makes
// it): the user is told, the rows show what the file holds, and the play order and the current
// song stay as they were, since the list holds no selection of the matches to play. The
// matches stay listed for another try.
TEST_F(PlayAllOverThePlayer, TicksTheDataFileRefusesLeaveThePlayOrderAndTheSongAsTheyWere)
{
    if (!mediaPresent())
        GTEST_SKIP() << "sox, lame or ffmpeg is missing";
    // In SQLite, ABORT undoes only the failing statement, so rows 1 and 5 still get their ticks
    // while row 2 keeps its old one. ROLLBACK ends the whole transaction, which brings back the
    // earlier state with just rows 2 and 3 ticked.
    const struct {
        const char* what;
        const char* raise;
        std::map<qint64, int> stored; // after Play All
    } cases[] = {
        {"one row refused", "ABORT", {{1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 1}}},
        {"the whole write refused", "ROLLBACK", {{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The position in the table gives playlists 20 and 21, so each case has its own trigger
        // and the first one does not fire on the second playlist.
        const qint64 id = 20 + (&c - &cases[0]);
        PlayAudio* player = openWithLoveFound(id);
        if (HasFailure())
            return;
        FindSong* window = FindSong::instance();
        // Row 2 is ticked but does not match "love", so Play All has to write it and meets the
        // refusal. The first arg() fills both places of %1 with the playlist, the second puts the
        // kind of refusal in %2.
        ASSERT_TRUE(DatabaseOperations::DbConnection.execute(
            QStringLiteral("CREATE TRIGGER Refused%1 BEFORE UPDATE OF PlaylistSelected ON PlaylistFiles WHEN "
                           "NEW.PlaylistID = %1 AND NEW.PlaylistRow = 2 BEGIN SELECT RAISE(%2, 'disk full'); END")
                .arg(id)
                .arg(QLatin1String(c.raise))));
        const DarkGrid* grid = player->PlayList();
        const int rowBefore = grid->Row();
        const int sequenceBefore = player->PlaySequence;
        const QString orderShownBefore = player->pOptionText()->text();

        messages.clear();
        QPointer<FindSong> stillThere(window);
        window->playallButton_Click();
        // The message may come only once events run, so it is waited for, up to five seconds.
        EXPECT_TRUE(audiotest::waitFor([&] { return !messages.empty(); }, 5000));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].prompt.startsWith(QStringLiteral("The song selection could not be saved")))
            << messages[0].prompt.toStdString();
        EXPECT_EQ(audiotest::storedTicks(id), c.stored);
        for (const auto& [row, ticked] : c.stored)
            EXPECT_EQ(grid->RowSel(int(row)), ticked == 1) << "row " << row;
        EXPECT_EQ(player->PlaySequence, sequenceBefore);
        EXPECT_EQ(player->pOptionText()->text(), orderShownBefore);
        // The play order is read from the data file too, since the player could show the old order
        // while the new one had been stored.
        DbAccess::Rows order = DatabaseOperations::DbConnection.rows(
            QStringLiteral("SELECT PlaylistSequence FROM PlaylistHeader WHERE PlaylistID = ?"), {id});
        ASSERT_TRUE(order.next());
        EXPECT_EQ(order.int64(0), 1);
        EXPECT_EQ(grid->Row(), rowBefore);
        EXPECT_TRUE(stillThere && stillThere->isVisible());

        // Search window and player are both destroyed before the next case opens its own playlist.
        FindSong::UnloadExisting();
        player->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace songtest
