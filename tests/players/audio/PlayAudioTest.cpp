// The audio player window offscreen: reading the playlist, the layouts and the saved place,
// opening and playing files through the media control, the play orders on the road, the stop.

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include "AudioPlayerFixture.h"
#include "ReferenceImage.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "controls/lists/DarkGrid.h"
#include "engine/AudioVideoPlayer.h"
#include "engine/MixerModule.h"
#include "library/DbAccess.h"
#include "platform/ui/Units.h"
#include "players/audio/PlaylistRows.h"
#include "services/CommonPaths.h"
#include "services/Settings.h"
#include "uiservices/ColorThemes.h"
#include "widgets/PushButton.h"

namespace {

using audiotest::AudioPlayerTest;
using audiotest::StoredRow;
using audiotest::waitFor;

qint64 slowdown()
{
    return testsupport::wallBound(1);
}

TEST_F(AudioPlayerTest, PlaylistRowsFillTheGridInTheirOrder)
{
    // A 64-bit identifier, a row without a path between two with paths, ticks stored as NULL,
    // 0 and 1.
    const qint64 id = 5'000'000'001;
    addPlaylist(id, QStringLiteral("Evening"), 1,
        {{QStringLiteral("/m/One.mp3"), QVariant()}, {QString(), 1}, {QVariant(), 1},
            {QStringLiteral("/m/Two <i>bold.wav"), 1}, {QStringLiteral("/m/Three.wma"), 0}});
    PlayAudio* player = openLarge(id);
    DarkGrid* grid = player->PlayList();
    ASSERT_EQ(grid->Rows(), 3);
    EXPECT_EQ(PlayAudio::LoadedRowCount(), 3);
    EXPECT_EQ(OrvalenModule::LoadedPlaylistID, id);
    EXPECT_EQ(player->PlaylistName()->text(), QStringLiteral("Evening"));
    EXPECT_EQ(player->PlaySequence, 1);
    EXPECT_EQ(player->pOptionText()->text(), QStringLiteral("Sequential order, continuous play"));
    EXPECT_TRUE(player->pOption()->isEnabled());

    struct Row {
        const char* title;
        const char* path;
        bool ticked;
    };
    const Row rows[] = {
        {"One", "/m/One.mp3", false},
        {"Two <i>bold", "/m/Two <i>bold.wav", true},
        {"Three", "/m/Three.wma", false},
    };
    const QFontMetricsF metrics(player->font());
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(rows[r - 1].path);
        const QString title = grid->CellData(0, r);
        EXPECT_EQ(title.trimmed(), QString::fromUtf8(rows[r - 1].title));
        EXPECT_EQ(grid->CellData(1, r), QString::fromUtf8(rows[r - 1].path));
        EXPECT_EQ(grid->RowSel(r), rows[r - 1].ticked);
        // Padded in whole ten-blank blocks to at least the grid's width.
        const QString padding = title.mid(title.trimmed().size());
        EXPECT_EQ(padding.size() % 10, 0);
        EXPECT_GE(platform::ui::PixelsToTwips(metrics.horizontalAdvance(title)),
            platform::ui::PixelsToTwips(grid->width()) - 15);
    }
    EXPECT_TRUE(player->button(QStringLiteral("selectButton"))->isEnabled());
    EXPECT_TRUE(player->button(QStringLiteral("deselectButton"))->isEnabled());
}

TEST_F(AudioPlayerTest, PlaylistsWithoutRowsLeaveTheOrderSelectorOff)
{
    struct Case {
        const char* name;
        bool header;
        int storedOrder;
        int order;
    };
    const Case cases[] = {
        {"an unknown playlist", false, 0, 0},
        {"a playlist without files", true, 2, 2},
        {"an order stored beyond the last", true, 9, 3},
    };
    qint64 id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        if (c.header)
            addPlaylist(id, QStringLiteral("Empty"), c.storedOrder, {});
        PlayAudio* player = openLarge(id);
        EXPECT_EQ(player->PlayList()->Rows(), 0);
        EXPECT_FALSE(player->pOption()->isEnabled());
        EXPECT_FALSE(player->button(QStringLiteral("selectButton"))->isEnabled());
        EXPECT_FALSE(player->button(QStringLiteral("deselectButton"))->isEnabled());
        EXPECT_EQ(player->PlaySequence, c.order);
        // Asking for the next row of an empty list offers a new playlist.
        messages.clear();
        player->GetNextItem(false);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, QStringLiteral("Create New Playlist"));
        EXPECT_EQ(messages[0].flags, 36);
        player->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AudioPlayerTest, FirstStartSitsAtTheWorkAreaCornerWithTwelveRows)
{
    PlayAudio* player = openLarge(1);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(player->pos(), area.topLeft());
    EXPECT_EQ(player->MinLargeHeight(), kCaption + 7110 + kBorder);
    EXPECT_EQ(player->Height(), player->MinLargeHeight() + 30);
    EXPECT_EQ(player->Width(), 4470 + 2 * kBorder);
    EXPECT_EQ(player->PlayList()->height(), platform::ui::TwipsToPixels(2520));
    // The least grid: 2520 twips, room for the headings, nine rows and the count line.
    EXPECT_EQ(player->PlayList()->PageRows(), 9);
    EXPECT_EQ(player->windowTitle(), QStringLiteral(" Audio Player"));
}

TEST_F(AudioPlayerTest, DraggingTheBottomEdgeSnapsToWholeRows)
{
    PlayAudio* player = openLarge(1);
    const qint64 least = player->MinLargeHeight();
    struct Case {
        const char* name;
        qint64 asked;
        qint64 height;
        int rows;
    };
    const Case cases[] = {
        {"below the least height", least - 900, least + 30, 9},
        {"just under one more row", least + 209, least + 30, 9},
        {"one more row", least + 210, least + 30 + 210, 10},
        {"five more rows and a bit", least + 5 * 210 + 100, least + 30 + 5 * 210, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->setHeight(c.asked);
        EXPECT_EQ(player->Height(), c.height);
        EXPECT_EQ(player->PlayList()->PageRows(), c.rows);
        EXPECT_EQ(Settings::Read(Settings::Setting {"AudioHeight", Settings::Form::Decimal, "7110", false}),
            QString::number(c.height - kCaption));
        // The buttons under the grid move with it.
        const QWidget* select = player->button(QStringLiteral("selectButton"));
        EXPECT_EQ(select->y(), player->PlayList()->geometry().bottom() + 1 + platform::ui::TwipsToPixels(30));
    }
}

TEST_F(AudioPlayerTest, LayoutsTakeTheirHeightsAndTheSizeButtonSwitches)
{
    addPlaylist(1, QStringLiteral("List"), 0, {{QStringLiteral("/nowhere/a.wav"), 0}});
    PlayAudio* player = openLarge(1);
    player->SetSmall(true, false);
    EXPECT_EQ(player->Height(), 1980 + kCaption);
    EXPECT_EQ(player->LargeSize, PlayAudio::kSmallPlaylist);
    EXPECT_TRUE(player->AudioPlaylistMode);
    EXPECT_FALSE(player->PlayList()->isVisibleTo(player));
    EXPECT_FALSE(player->Slider2()->isEnabled());

    player->SetSmall(true, true);
    // No file is loaded (the one named is missing): the tag button is disabled, and hidden.
    EXPECT_EQ(player->Height(), 3465 + kCaption);
    EXPECT_FALSE(player->button(QStringLiteral("modifyButton"))->isEnabled());
    EXPECT_EQ(player->LargeSize, PlayAudio::kSingleSong);
    EXPECT_FALSE(player->AudioPlaylistMode);
    EXPECT_TRUE(player->Slider2()->isEnabled());

    // From a small layout the size button opens the large one; with no file open (the control is
    // idle, not stopped) nothing starts.
    player->SetSmall(true, false);
    player->sizeButton_Click();
    EXPECT_EQ(player->LargeSize, PlayAudio::kLargePlaylist);
    EXPECT_EQ(player->Height(), player->MinLargeHeight() + 30);
    EXPECT_TRUE(messages.empty());
    player->sizeButton_Click();
    EXPECT_EQ(player->LargeSize, PlayAudio::kSmallPlaylist);
}

TEST_F(AudioPlayerTest, StoredPositionsAreRaisedToTheMinimumsOnly)
{
    struct Case {
        const char* name;
        const char* top;
        const char* left;
        int topPixels;
        int leftPixels;
    };
    const Case cases[] = {
        {"not numbers", "high", "", 0, 0},
        {"above and left of the screen", "-4500", "-30", 0, 0},
        {"beyond the right and bottom edges", "60000", "90000", 4000, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::Write(Settings::AudioTop, QString::fromUtf8(c.top));
        Settings::Write(Settings::AudioLeft, QString::fromUtf8(c.left));
        PlayAudio* player = PlayAudio::instance();
        EXPECT_EQ(player->pos(), QPoint(c.leftPixels, c.topPixels));
        player->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AudioPlayerTest, SliderRangeFollowsTheOpenedFile)
{
    if (!mediaPresent())
        GTEST_SKIP() << "sox is not installed";
    struct Case {
        int seconds;
        int max;
        int largeChange;
    };
    const Case cases[] = {{4, 4, 2}, {8, 8, 3}, {25, 25, 5}, {200, 200, 20}};
    PlayAudio* player = PlayAudio::instance();
    player->LargeSize = PlayAudio::kSingleSong;
    player->SetSmall(true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        CommonRoutines::CommandLine = song(QStringLiteral("tone%1").arg(c.seconds), c.seconds);
        ASSERT_TRUE(loadAndWait(player));
        EXPECT_EQ(player->Slider1()->Max(), c.max);
        EXPECT_EQ(player->Slider1()->LargeChange(), c.largeChange);
        EXPECT_EQ(player->DescriptionLabel()->text(), QStringLiteral("tone%1").arg(c.seconds));
        EXPECT_EQ(player->AudioPlayer1()->PlayState(), 2);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(AudioPlayerTest, FilesThatCannotBePlayedAreRefusedWithTheMessage)
{
    if (!mediaPresent())
        GTEST_SKIP() << "sox is not installed";
    const QString text = testsupport::MediaFixtures::instance().textAsMp3();
    // Names a command parser could trip on are files like any other.
    const QString quoted = m_data.filePath(QStringLiteral("it's odd; close all.wav"));
    QFile::copy(testsupport::MediaFixtures::instance().wav(1), quoted);
    const QString odd = m_data.filePath(QStringLiteral("say \"stop\"\nclose all.wav"));
    QFile::copy(testsupport::MediaFixtures::instance().wav(1), odd);
    enum Outcome { Refused, Plays, PlaysOrRefused };
    struct Case {
        const char* name;
        QString path;
        Outcome outcome;
    };
    const Case cases[] = {
        {"a missing file", m_data.filePath(QStringLiteral("gone.wav")), Refused},
        {"text named .mp3", text, Refused},
        {"a folder", m_data.path(), Refused},
        {"an apostrophe and command words", quoted, Plays},
        {"double quotes and a line break", odd, PlaysOrRefused},
    };
    PlayAudio* player = PlayAudio::instance();
    player->SetSmall(true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        CommonRoutines::CommandLine = c.path;
        const bool played = loadAndWait(player);
        if (c.outcome != PlaysOrRefused) {
            EXPECT_EQ(played, c.outcome == Plays);
        }
        if (played) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(player->SaveCmdLine, c.path);
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].prompt, QStringLiteral("An invalid audio file was selected"));
            EXPECT_EQ(messages[0].title, QStringLiteral("Audio Player"));
        }
    }
    // The path is shown as it is in the tooltip, never as markup.
    CommonRoutines::CommandLine = quoted;
    ASSERT_TRUE(loadAndWait(player));
    EXPECT_TRUE(player->DescriptionLabel()->toolTip().contains(quoted.toHtmlEscaped()));
}

// The road of a playlist: each file's end starts the next row by the order.
TEST_F(AudioPlayerTest, ContinuousOrderPlaysTheRowsAndWrapsAround)
{
    if (!mediaPresent())
        GTEST_SKIP() << "sox is not installed";
    addPlaylist(7, QStringLiteral("Road"), 1,
        {{song(QStringLiteral("a"), 1), 0}, {song(QStringLiteral("b"), 1), 0}, {song(QStringLiteral("c"), 1), 0}});
    PlayAudio* player = openLarge(7);
    QStringList played;
    QObject::connect(player->AudioPlayer1(), &AudioVideoPlayer::OnPlayStart, player,
        [&] { played << CommonRoutines::GetFileTitle(player->SaveCmdLine); });
    player->GetNextItem(false);
    ASSERT_TRUE(waitFor([&] { return played.size() >= 4; }, 4000 * slowdown()));
    EXPECT_EQ(played.mid(0, 4), QStringList({"a", "b", "c", "a"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(AudioPlayerTest, SingleOrderStopsAfterTheLastRowAndSkipsMissingFiles)
{
    if (!mediaPresent())
        GTEST_SKIP() << "sox is not installed";
    addPlaylist(8, QStringLiteral("Gaps"), 0,
        {{m_data.filePath(QStringLiteral("gone1.wav")), 0}, {song(QStringLiteral("b"), 1), 0},
            {m_data.filePath(QStringLiteral("gone2.wav")), 0}, {song(QStringLiteral("d"), 1), 0}});
    PlayAudio* player = openLarge(8);
    QStringList played;
    QObject::connect(player->AudioPlayer1(), &AudioVideoPlayer::OnPlayStart, player,
        [&] { played << CommonRoutines::GetFileTitle(player->SaveCmdLine); });
    player->GetNextItem(false);
    ASSERT_TRUE(waitFor([&] { return played.size() >= 2; }, 4000 * slowdown()));
    // The last file ends and nothing follows in the single-play order.
    ASSERT_TRUE(waitFor([&] { return player->AudioPlayer1()->PlayState() == 0; }, 3000 * slowdown()));
    waitFor([] { return false; }, 300);
    EXPECT_EQ(played, QStringList({"b", "d"}));
    EXPECT_EQ(player->PlayList()->Row(), 4);
    EXPECT_TRUE(messages.empty());
}

TEST_F(AudioPlayerTest, EveryFileMissingGivesOneMessageAfterOneTryEach)
{
    std::vector<StoredRow> rows;
    for (int i = 1; i <= 40; ++i)
        rows.push_back({m_data.filePath(QStringLiteral("gone%1.wav").arg(i)), 0});
    for (int order = 0; order <= 2; ++order) {
        SCOPED_TRACE(order);
        const qint64 id = 20 + order;
        addPlaylist(id, QStringLiteral("Gone"), order == 0 ? 1 : order, rows);
        PlayAudio* player = openLarge(id);
        messages.clear();
        player->GetNextItem(false);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].prompt, QStringLiteral("All the files in your playlist are invalid"));
        EXPECT_EQ(messages[0].title, QStringLiteral("Audio Player"));
        EXPECT_EQ(player->PlayList()->Row(), 1);
        EXPECT_NE(player->AudioPlayer1()->PlayState(), 2);
        player->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AudioPlayerTest, StopDoesNotAdvanceAndAClickedRowPlays)
{
    if (!mediaPresent())
        GTEST_SKIP() << "sox is not installed";
    // Songs long enough that none ends by itself between its start and the stop on a loaded
    // machine; an end before the stop would rightly move on.
    addPlaylist(9, QStringLiteral("Stop"), 1,
        {{song(QStringLiteral("a"), 4), 0}, {song(QStringLiteral("b"), 4), 0}, {song(QStringLiteral("c"), 4), 0}});
    PlayAudio* player = openLarge(9);
    player->GetNextItem(false);
    ASSERT_TRUE(waitForLoad(player));
    ASSERT_EQ(player->AudioPlayer1()->PlayState(), 2);
    player->stopButton_Click();
    EXPECT_EQ(player->AudioPlayer1()->PlayState(), 0);
    EXPECT_EQ(player->Slider1()->Value(), 0);
    EXPECT_FALSE(player->PressedStop);
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(CommonRoutines::GetFileTitle(player->SaveCmdLine), QStringLiteral("a"));
    EXPECT_EQ(player->AudioPlayer1()->PlayState(), 0);

    // A row set as a click sets it: the file stops without advancing and that row plays.
    player->PlayList()->setRow(3);
    ASSERT_TRUE(waitForLoad(player));
    EXPECT_EQ(CommonRoutines::GetFileTitle(player->SaveCmdLine), QStringLiteral("c"));
    EXPECT_EQ(player->AudioPlayer1()->PlayState(), 2);
    EXPECT_FALSE(player->PressedStop);
}

// The slider follows the playing position every 10 ms: only while a song plays. Whatever ends
// the song, the follow-up stops with the slider where it was last put, and the next play
// starts it again; a play that does not start leaves it off.
TEST_F(AudioPlayerTest, TheSliderFollowsThePositionOnlyWhileASongPlays)
{
    if (!mediaPresent())
        GTEST_SKIP() << "sox is not installed";
    using OrvalenModule::TransportAction;
    // A single-play list of one song: after its end nothing follows.
    const QString once = song(QStringLiteral("once"), 1);
    addPlaylist(10, QStringLiteral("Once"), 0, {{once, 0}});
    PlayAudio* player = openLarge(10);
    player->show();
    player->PlayList()->setRow(1);
    player->RunTransportAction(TransportAction::Stop);
    QTimer* follow = player->Timer(1);
    struct Case {
        const char* name;
        std::function<void()> end;
        // The slider shows the song's position as the last look found it.
        bool showsPosition;
        bool playsAgain;
    };
    const Case cases[] = {
        {"played to its end", [] {}, true, true},
        {"its device closed under it", [] { platform::mci::sendString(QStringLiteral("close all")); }, true, false},
        {"stopped", [&] { player->RunTransportAction(TransportAction::Stop); }, false, true},
        {"paused", [&] { player->RunTransportAction(TransportAction::Pause); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommonRoutines::CommandLine = once;
        ASSERT_TRUE(loadAndWait(player));
        ASSERT_EQ(player->AudioPlayer1()->PlayState(), 2);
        EXPECT_TRUE(follow->isActive());
        c.end();
        EXPECT_TRUE(waitFor([&] { return !follow->isActive(); }, 3000 * slowdown()));
        EXPECT_NE(player->AudioPlayer1()->PlayState(), 2);
        if (c.showsPosition) {
            EXPECT_EQ(player->Slider1()->Value(), player->AudioPlayer1()->CurrentPosition());
        }
        EXPECT_EQ(CommonRoutines::GetFileTitle(player->SaveCmdLine), QStringLiteral("once"));

        player->RunTransportAction(TransportAction::Play);
        if (c.playsAgain) {
            // A play that must open the song again opens it away from the window's thread.
            EXPECT_TRUE(waitFor([&] { return player->AudioPlayer1()->PlayState() == 2; }, 3000 * slowdown()));
            EXPECT_TRUE(follow->isActive());
        } else {
            EXPECT_NE(player->AudioPlayer1()->PlayState(), 2);
            EXPECT_TRUE(waitFor([&] { return !follow->isActive(); }, 1000 * slowdown()));
        }
        player->RunTransportAction(TransportAction::Stop);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(AudioPlayerTest, OrderChangesAreStoredAndTheTickedOrderWarnsWithoutTicks)
{
    addPlaylist(11, QStringLiteral("Orders"), 0,
        {{m_data.filePath(QStringLiteral("x.wav")), 0}, {m_data.filePath(QStringLiteral("y.wav")), 0}});
    PlayAudio* player = openLarge(11);
    player->PlaySequence = 3;
    player->SequenceChanged();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].prompt,
        QStringLiteral("Warning:  No songs have been selected\r\nClick the left column of the song list to select"));
    EXPECT_EQ(messages[0].title, QStringLiteral("Song Selection"));
    EXPECT_EQ(messages[0].flags, 64);
    EXPECT_EQ(player->pOptionText()->text(), QStringLiteral("Selected songs, continuous play"));
    const auto stored = [] {
        DbAccess::Rows rows = DatabaseOperations::DbConnection.rows(
            QStringLiteral("SELECT PlaylistSequence FROM PlaylistHeader WHERE PlaylistID = 11"));
        return rows.next() ? rows.int64(0).value_or(-1) : -1;
    };
    EXPECT_EQ(stored(), 3);

    // A store that fails keeps the order for this window.
    DatabaseOperations::DbConnection.close();
    player->PlaySequence = 2;
    player->SequenceChanged();
    EXPECT_EQ(player->PlaySequence, 2);
    EXPECT_EQ(player->Order().RandomOrder().size(), 2);
    ASSERT_TRUE(DatabaseOperations::OpenDatabase());
    EXPECT_EQ(stored(), 3);
}

TEST_F(AudioPlayerTest, ContinuousPlayBoxRepeatsAndIsSaved)
{
    PlayAudio* player = PlayAudio::instance();
    player->Check1()->setValue(1);
    EXPECT_TRUE(player->AudioPlayer1()->Repeat());
    EXPECT_EQ(Settings::Read(Settings::ContinuousPlayAudio), QStringLiteral("True"));
    player->Check1()->setValue(0);
    EXPECT_FALSE(player->AudioPlayer1()->Repeat());
    EXPECT_EQ(Settings::Read(Settings::ContinuousPlayAudio), QStringLiteral("False"));
}

TEST_F(AudioPlayerTest, MinimisingToTheTrayHidesPlaylistLayoutsOnly)
{
    bool audioEntryEnabled = false;
    PlayAudio::services().menuChecked = [](const QString& entry) { return entry == QLatin1String("mnuMinToTray"); };
    PlayAudio::services().setMenuEnabled = [&](const QString& entry, bool enabled) {
        if (entry == QLatin1String("mnuAudio"))
            audioEntryEnabled = enabled;
    };
    struct Case {
        const char* name;
        bool singleSong;
        bool hidden;
    };
    const Case cases[] = {{"the large layout", false, true}, {"the single-file layout", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayAudio* player = openLarge(1);
        if (c.singleSong)
            player->SetSmall(true, true);
        player->show();
        audioEntryEnabled = c.singleSong;
        player->Header_FormMinimize();
        QCoreApplication::processEvents();
        EXPECT_EQ(player->isHidden(), c.hidden);
        EXPECT_TRUE(audioEntryEnabled);
        // Out of sight nothing ticks and nothing follows: neither the slider nor the volume row,
        // which asks the sound server.
        for (int timer : {1, 2, 6, 7})
            EXPECT_FALSE(player->Timer(timer)->isActive()) << "Timer" << timer;
        EXPECT_FALSE(MixerModule::MixerWatched(player));
        player->showNormal();
        QCoreApplication::processEvents();
        // Back on screen the volume row follows the sound server's notices, and still nothing
        // ticks while nothing changes.
        EXPECT_TRUE(MixerModule::MixerWatched(player));
        for (int timer : {2, 6, 7})
            EXPECT_FALSE(player->Timer(timer)->isActive()) << "Timer" << timer << " after the restore";
        player->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AudioPlayerTest, LargeLayoutLooksAsDrawn)
{
    addPlaylist(12, QStringLiteral("Saturday Morning"), 1,
        {{QStringLiteral("/music/First Light.mp3"), 1}, {QStringLiteral("/music/Harbour Walk.wav"), 0},
            {QStringLiteral("/music/Evening Train.wma"), 0}});
    PlayAudio* player = openLarge(12);
    player->show();
    QCoreApplication::processEvents();
    testsupport::expectMatchesReference(player, QStringLiteral("tests/players/audio"), QStringLiteral("large-layout"));
}

} // namespace

namespace {

TEST_F(AudioPlayerTest, ClosingForgetsTheLoadedListAndTheSizeButtonFallsBackToListOne)
{
    addPlaylist(1, QStringLiteral("First"), 0, {{QStringLiteral("/nowhere/one.wav"), 0}});
    PlayAudio* player = openLarge(1);
    ASSERT_EQ(player->PlayList()->Rows(), 1);
    player->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OrvalenModule::LoadedPlaylistID, 0);

    // A row added while the window was closed is there when it opens again on the same list.
    ASSERT_TRUE(DatabaseOperations::DbConnection.execute(
        QStringLiteral("INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) "
                       "VALUES (1, 2, 0, '/nowhere/two.wav')")));
    player = openLarge(1);
    EXPECT_EQ(player->PlayList()->Rows(), 2);

    // No playlist chosen: the size button opens playlist 1.
    player->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    player = PlayAudio::instance();
    player->CurrentPlaylist = 0;
    player->SetSmall(true, true);
    player->sizeButton_Click();
    EXPECT_EQ(player->CurrentPlaylist, 1);
    EXPECT_EQ(player->PlayList()->Rows(), 2);
    EXPECT_EQ(player->PlaylistName()->text(), QStringLiteral("First"));
}

// The editor stored the window's playlist anew: the large layout shows the stored rows at once,
// and the current row follows the song it was on; another playlist, or a small layout, reads
// nothing now.
TEST_F(AudioPlayerTest, APlaylistSavedElsewhereShowsItsStoredRows)
{
    const auto storeRows = [](qint64 id, const QStringList& paths) {
        auto& db = DatabaseOperations::DbConnection;
        ASSERT_TRUE(db.execute(QStringLiteral("DELETE FROM PlaylistFiles WHERE PlaylistID = ?"), {id}));
        int row = 0;
        for (const QString& path : paths) {
            ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, "
                                                  "PlaylistSelected, PlaylistFile) VALUES (?, ?, 0, ?)"),
                {id, ++row, path}));
        }
    };
    const auto paths = [](const PlayAudio* player) {
        QStringList rows;
        for (int r = 1; r <= player->PlayList()->Rows(); ++r)
            rows << player->PlayList()->CellData(1, r);
        return rows;
    };
    const QString a = QStringLiteral("/nowhere/a.wav");
    const QString b = QStringLiteral("/nowhere/b.wav");
    const QString c = QStringLiteral("/nowhere/c.wav");
    const QString x = QStringLiteral("/nowhere/x.wav");
    struct Case {
        const char* name;
        qint64 saved;
        bool small;
        QStringList stored;
        QStringList shown;
        int row;
    };
    const Case cases[] = {
        {"its rows, the current song moved down", 1, false, {x, a, b}, {x, a, b}, 3},
        {"its rows, the current song where it was", 1, false, {x, b}, {x, b}, 2},
        {"its rows without the current song", 1, false, {a, c}, {a, c}, 2},
        {"another playlist", 2, false, {x}, {a, b, c}, 2},
        {"the small layout", 1, true, {x}, {a, b, c}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const char* table : {"PlaylistFiles", "PlaylistHeader"})
            ASSERT_TRUE(
                DatabaseOperations::DbConnection.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table)));
        addPlaylist(1, QStringLiteral("First"), 0, {{a, 0}, {b, 0}, {c, 0}});
        addPlaylist(2, QStringLiteral("Second"), 0, {});
        OrvalenModule::LoadedPlaylistID = 0;
        PlayAudio* player = openLarge(1);
        player->PlayList()->setRow2(2);
        if (k.small)
            player->SetSmall(true, false);
        storeRows(k.saved, k.stored);
        OrvalenModule::LoadedPlaylistID = 0;
        player->PlaylistSaved(k.saved);
        EXPECT_EQ(paths(player), k.shown);
        EXPECT_EQ(player->PlayList()->Row(), k.row);
        player->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AudioPlayerTest, TheSongNoticeClosesWhenTheWindowChangesSizeOrComesBackOnly)
{
    addPlaylist(1, QStringLiteral("List"), 0, {{QStringLiteral("/nowhere/a.wav"), 0}});
    int closed = 0;
    PlayAudio::services().unloadSongPopup = [&closed] { ++closed; };
    // Laid out while hidden and then shown, as the shell opens a playlist: the notice its first
    // row asked for stays while the window keeps its size.
    PlayAudio* player = openLarge(1);
    closed = 0;
    player->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(closed, 0) << "shown";
    // Qt reports a size again without a change (a window laid out while hidden, at its show).
    QResizeEvent again(player->size(), QSize());
    QCoreApplication::sendEvent(player, &again);
    EXPECT_EQ(closed, 0) << "the same size reported again";
    player->move(player->pos() + QPoint(0, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(closed, 0) << "moved";

    // The user's drag of the bottom edge changes its size.
    player->resize(player->width(), player->height() + platform::ui::TwipsToPixels(420));
    QCoreApplication::processEvents();
    EXPECT_GE(closed, 1) << "resized";

    // A layout switch changes the height: the resize's first steps run inside the layout too.
    closed = 0;
    player->SetSmall(true, true);
    QCoreApplication::processEvents();
    EXPECT_GE(closed, 1) << "layout switched";

    // Restored after a minimise.
    player->Header_FormMinimize();
    QCoreApplication::processEvents();
    closed = 0;
    player->showNormal();
    QCoreApplication::processEvents();
    EXPECT_GE(closed, 1) << "restored";
}
TEST_F(AudioPlayerTest, AnActivationRecoloursTheWindowOnlyAfterTheColoursChanged)
{
    const int savedTheme = OrvalenModule::ColorTheme;
    const auto face = [](int theme) { return *OrvalenModule::ThemeEntry(OrvalenModule::ThemeButtonColors, theme); };
    ASSERT_NE(face(1), face(2));
    OrvalenModule::ColorTheme = 1;
    PlayAudio* player = openLarge(1);
    player->show();
    const PushButton* select = player->button(QStringLiteral("selectButton"));
    player->Form_Activate();
    EXPECT_EQ(select->BackColor(), face(1));
    EXPECT_FALSE(player->ColorsChanged) << "the colours of the load are applied";

    // Nobody told the window: activations leave its colours alone.
    OrvalenModule::ColorTheme = 2;
    for (int i = 0; i < 2; ++i)
        player->Form_Activate();
    EXPECT_EQ(select->BackColor(), face(1));

    // The options window's mark (set while the window was minimised): the next activation takes
    // the colours once and clears it.
    player->setProperty("ColorsChanged", true);
    EXPECT_TRUE(player->ColorsChanged);
    player->Form_Activate();
    EXPECT_EQ(select->BackColor(), face(2));
    EXPECT_FALSE(player->ColorsChanged);
    OrvalenModule::ColorTheme = savedTheme;
}

TEST_F(AudioPlayerTest, ClosingTheWindowWhileAControlCopiesItsBackgroundEndsCleanly)
{
    // The see-through controls copy the window behind them a moment after each activation and
    // let events run meanwhile: Esc may close the window right then.
    PlayAudio* player = openLarge(1);
    player->show();
    QCoreApplication::processEvents();
    QPointer<PlayAudio> window(player);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(player, &activate);
    QTimer close;
    close.setSingleShot(true);
    QObject::connect(&close, &QTimer::timeout, player, [player] { player->Unload(); });
    close.start(TransCheck::kRecaptureDelayMs);
    EXPECT_TRUE(waitFor([&window] { return window.isNull(); }, testsupport::wallBound(2000)));
    QCoreApplication::processEvents();
    EXPECT_EQ(PlayAudio::existing(), nullptr);
}
// A long playlist: every row and tick is in the grid before the window shows, so the row count,
// the orders and Next see the whole list at once; the paths and titles beyond the first screens
// are read while the window is shown, and any row read before that (played, or read by another
// window) at once.
TEST_F(AudioPlayerTest, ALongPlaylistIsWholeForTheOrdersWhileItsRowsAreFilled)
{
    // Every seventh stored row has no path and leaves no grid row, so grid and stored numbers
    // part after it; rows far beyond the first screens are ticked.
    constexpr int kStored = 3000;
    constexpr qint64 kId = 12;
    std::vector<QString> paths; // by grid row, from index 0
    std::vector<qint64> storedOf;
    std::vector<int> ticked;
    {
        auto& db = DatabaseOperations::DbConnection;
        DbAccess::Transaction transaction(db);
        ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistID, PlaylistName, PlaylistType, "
                                              "PlaylistSequence) VALUES (?, 'Long', 'A', 1)"),
            {kId}));
        for (int row = 1; row <= kStored; ++row) {
            const bool empty = row % 7 == 0;
            const bool tick = !empty && (row == 2001 || row == 2999);
            // The rows a Previous below plays are real songs (long enough to play on through
            // the test); the others need not exist, as only the choice of row is looked at.
            QString path = empty ? QString() : QStringLiteral("/m/Song %1.mp3").arg(row);
            if (mediaPresent() && (tick || row == kStored))
                path = song(QStringLiteral("Song %1").arg(row), 30);
            ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, "
                                                  "PlaylistSelected, PlaylistFile) VALUES (?, ?, ?, ?)"),
                {kId, row, tick ? 1 : 0, path}));
            if (empty)
                continue;
            paths.push_back(path);
            storedOf.push_back(row);
            if (tick)
                ticked.push_back(int(paths.size()));
        }
        ASSERT_TRUE(transaction.commit());
    }
    const int n = int(paths.size());
    ASSERT_GT(n, PlayAudio::kRowsFilledAtOnce * 4);

    // Not shown yet, a long list waits for the window, or for the first to ask for its rows.
    PlayAudio* player = openLarge(kId);
    EXPECT_EQ(player->RowsFilled(), 0);
    DarkGrid* grid = player->PlayList();
    ASSERT_EQ(player->RowsFilled(), PlayAudio::kRowsFilledAtOnce);
    ASSERT_EQ(grid->Rows(), n);
    EXPECT_EQ(PlayAudio::LoadedRowCount(), n);
    EXPECT_EQ(grid->RowsSelected(), int(ticked.size()));
    EXPECT_TRUE(player->button(QStringLiteral("deselectButton"))->isEnabled());
    EXPECT_TRUE(player->button(QStringLiteral("selectButton"))->isEnabled());
    EXPECT_EQ(grid->RowSel(ticked[0]), true);
    EXPECT_EQ(grid->RowSel(ticked[0] - 1), false);
    const QFontMetricsF metrics(player->font());
    const auto expectRow = [&](int r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(player->StoredRow(r), storedOf[size_t(r - 1)]);
        // A row not filled yet is read when asked for (the song search reads the grid).
        EXPECT_EQ(grid->CellData(1, r), paths[size_t(r - 1)]);
        const QString title = grid->CellData(0, r);
        EXPECT_EQ(title.trimmed(), CommonRoutines::GetFileTitle(paths[size_t(r - 1)]));
        EXPECT_EQ((title.size() - title.trimmed().size()) % 10, 0);
        EXPECT_GE(platform::ui::PixelsToTwips(metrics.horizontalAdvance(title)),
            platform::ui::PixelsToTwips(grid->width()) - 15);
    };
    for (const int r : {1, PlayAudio::kRowsFilledAtOnce, PlayAudio::kRowsFilledAtOnce + 1, n / 2, n})
        expectRow(r);
    EXPECT_LT(player->RowsFilled(), n / 2);
    // A row scrolled into view is filled before it is drawn.
    grid->setRow2(n - 40);
    EXPECT_EQ(grid->SlotCaption(0, 0).trimmed(), CommonRoutines::GetFileTitle(paths[size_t(grid->TopRow())]));

    // Next and Previous go where the whole list sends them, in every order (SkipPlay: the
    // choice alone). Each case starts from the given current row.
    struct Step {
        const char* what;
        int order;
        int from;
        bool next;
        int to; // 0: the row stays
    };
    const Step steps[] = {
        {"continuous, the first Next", 1, 0, true, 1},
        {"continuous, past the rows filled at once", 1, PlayAudio::kRowsFilledAtOnce, true,
            PlayAudio::kRowsFilledAtOnce + 1},
        {"continuous, after the last row", 1, n, true, 1},
        {"single play, at the last row", 0, n, true, n},
        {"ticked rows, far beyond the padded ones", 3, 1, true, ticked[0]},
        {"ticked rows, on to the last tick", 3, ticked[0], true, ticked[1]},
        // Previous plays the row it chooses.
        {"continuous, before row 1", 1, 1, false, n},
        {"ticked rows, back from the first tick", 3, ticked[0], false, ticked[1]},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.next && !mediaPresent())
            continue;
        player->PlaySequence = step.order;
        if (step.from >= 1)
            grid->setRow2(step.from);
        if (step.next)
            player->GetNextItem(true);
        else
            player->GetPrevItem();
        EXPECT_EQ(grid->Row(), step.to);
    }
    EXPECT_TRUE(messages.empty());
    player->StopFromShell();

    // The random order is over every row from the first Next on, not over the rows read so far.
    player->PlaySequence = 2;
    std::vector<char> seen(size_t(n) + 1, 0);
    player->GetNextItem(true);
    const int firstRandom = grid->Row();
    ASSERT_TRUE(firstRandom >= 1 && firstRandom <= n);
    seen[size_t(firstRandom)] = 1;
    EXPECT_EQ(player->Order().RandomOrder().size(), n);
    EXPECT_LT(player->RowsFilled(), n);

    // Shown, the window reads the rest a slice at a time; a Next in between still goes on from
    // the current row, and the rows stay as they were.
    player->PlaySequence = 1;
    grid->setRow2(n / 3);
    const int filledBefore = player->RowsFilled();
    player->show();
    ASSERT_TRUE(waitFor([&] { return player->RowsFilled() > filledBefore; }, testsupport::wallBound(5000)));
    if (player->RowsFilled() < n) {
        player->GetNextItem(true);
        EXPECT_EQ(grid->Row(), n / 3 + 1);
    }
    ASSERT_TRUE(waitFor([&] { return player->RowsFilled() == n; }, testsupport::wallBound(20000)));
    EXPECT_FALSE(player->findChild<QTimer*>(QStringLiteral("RowFill"))->isActive());
    for (const int r : {PlayAudio::kRowsFilledAtOnce + 1, n / 3 + 2, n - 1})
        expectRow(r);
    EXPECT_EQ(grid->Rows(), n);
    EXPECT_EQ(grid->RowsSelected(), int(ticked.size()));

    // The random order begun before the fill goes on over every row: its cycle visits each row
    // once.
    player->PlaySequence = 2;
    for (int k = 1; k < n; ++k) {
        player->GetNextItem(true);
        const int r = grid->Row();
        ASSERT_TRUE(r >= 1 && r <= n);
        ASSERT_FALSE(seen[size_t(r)]) << "row " << r << " came twice in one cycle";
        seen[size_t(r)] = 1;
    }

    // Opened again: a Next before anything asked for the rows goes where the whole list sends it
    // (its last row is row 1's predecessor); shown, the window reads the rows by itself.
    const auto reopen = [&] {
        player->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        player = openLarge(kId);
        EXPECT_EQ(player->RowsFilled(), 0);
        return player->findChild<DarkGrid*>(QStringLiteral("PlayList"));
    };
    grid = reopen();
    EXPECT_FALSE(grid->isVisibleTo(player));
    player->GetNextItem(true);
    EXPECT_EQ(grid->Rows(), n);
    EXPECT_EQ(grid->Row(), 1);
    if (mediaPresent()) {
        player->GetPrevItem();
        EXPECT_EQ(grid->Row(), n);
        player->StopFromShell();
    }
    grid = reopen();
    player->show();
    ASSERT_TRUE(
        waitFor([&] { return player->RowsFilled() >= PlayAudio::kRowsFilledAtOnce; }, testsupport::wallBound(5000)));
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(grid->Rows(), n);
    EXPECT_EQ(grid->RowsSelected(), int(ticked.size()));
    EXPECT_TRUE(messages.empty());
}

// Three 30-s songs a, b and c in playlist 9, played in their order.
class ThreeRowsTest : public AudioPlayerTest {
protected:
    void SetUp() override
    {
        AudioPlayerTest::SetUp();
        if (!mediaPresent())
            GTEST_SKIP() << "sox is not installed";
        addPlaylist(9, QStringLiteral("Rows"), 0,
            {{song(QStringLiteral("a"), 30), 0}, {song(QStringLiteral("b"), 30), 0},
                {song(QStringLiteral("c"), 30), 0}});
    }
};

TEST_F(ThreeRowsTest, ARowSetWhileTheProgramActivatesPlaysThatRow)
{
    PlayAudio* player = openLarge(9);
    player->GetNextItem(false);
    ASSERT_TRUE(waitForLoad(player));
    ASSERT_EQ(CommonRoutines::GetFileTitle(player->SaveCmdLine), QStringLiteral("a"));

    // The load lets events run before it opens the row's file; the program's activation among
    // them takes the pending command line from the hand-over setting, which is empty (as after
    // the tag editor's restart brings the player back).
    QTimer::singleShot(0, [] { CommonRoutines::CommandLine.clear(); });
    player->PlayList()->setRow(2);
    ASSERT_TRUE(waitForLoad(player));
    EXPECT_EQ(CommonRoutines::GetFileTitle(player->SaveCmdLine), QStringLiteral("b"));
    EXPECT_EQ(player->PlayList()->Row(), 2);
    EXPECT_EQ(player->AudioPlayer1()->PlayState(), 2);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ThreeRowsTest, AWindowOpenedAgainPlaysOnWhenTheClosedOneGoes)
{
    PlayAudio* closed = openLarge(9);
    closed->GetNextItem(false);
    ASSERT_TRUE(waitForLoad(closed));
    ASSERT_EQ(closed->AudioPlayer1()->PlayState(), 2);
    // Closed as the tag editor closes it for a write, and opened again on the row it played
    // before the closed window object goes (from the event loop).
    closed->Unload();
    QPointer<PlayAudio> old(closed);
    PlayAudio* player = openLarge(9);
    ASSERT_NE(player, closed);
    player->GetNextItem(false);
    player->PlayList()->setRow(2);
    ASSERT_EQ(CommonRoutines::GetFileTitle(player->SaveCmdLine), QStringLiteral("b"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(old.isNull());

    // The end watch looks at the playing file ten times a second: it still finds it playing.
    waitFor([] { return false; }, testsupport::wallBound(1000));
    EXPECT_EQ(CommonRoutines::GetFileTitle(player->SaveCmdLine), QStringLiteral("b"));
    EXPECT_EQ(player->PlayList()->Row(), 2);
    EXPECT_EQ(player->AudioPlayer1()->PlayState(), 2);
}

} // namespace

// The controls made ahead while the command line's file waits: the load takes them and plays in
// them, and letting go of controls made ahead never touches a loaded window.
TEST_F(AudioPlayerTest, ControlsMadeAheadAreTakenByTheLoadOrLetGo)
{
    if (!mediaPresent())
        GTEST_SKIP() << "sox is not installed";
    const auto playerWindows = [] {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            count += w->objectName() == QLatin1String("PlayAudio") ? 1 : 0;
        return count;
    };
    const auto deleteUnloaded = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };

    PlayAudio::Prepare();
    PlayAudio::Prepare();
    EXPECT_EQ(PlayAudio::existing(), nullptr);
    EXPECT_EQ(playerWindows(), 1);

    PlayAudio* player = PlayAudio::instance();
    EXPECT_EQ(playerWindows(), 1);
    player->LargeSize = PlayAudio::kSingleSong;
    player->SetSmall(true, true);
    CommonRoutines::CommandLine = song(QStringLiteral("tone4"), 4);
    ASSERT_TRUE(loadAndWait(player));
    EXPECT_EQ(player->AudioPlayer1()->PlayState(), 2);
    PlayAudio::Prepare();
    PlayAudio::DropPrepared();
    deleteUnloaded();
    EXPECT_EQ(PlayAudio::existing(), player);
    EXPECT_EQ(player->AudioPlayer1()->PlayState(), 2);

    player->Unload();
    deleteUnloaded();
    PlayAudio::Prepare();
    PlayAudio::DropPrepared();
    deleteUnloaded();
    EXPECT_EQ(playerWindows(), 0);
    EXPECT_TRUE(messages.empty());
}
