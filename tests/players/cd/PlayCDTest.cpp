/*
 * Runs the CD player window against disc images and checks it from outside: by its labels, list,
 * slider and timers, by the rows it stores, and by what the MCI device itself reports. A test sets
 * up the shared state first (drive list, chosen drive, command line, settings, service hooks),
 * then opens the player and drives it with clicks, keys or events. PlayCD::existing() turning null
 * is the sign that the window has unloaded, while the object lives on until its deferred delete is
 * delivered. Labels mostly change at once, but the device and the pollers follow in real time, so
 * those checks wait with a bound.
 */
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

#include "PlayCDFixture.h"
#include "ReferenceImage.h"
#include "controls/chrome/NewHeader.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "controls/lists/DarkGrid.h"
#include "platform/media/MediaModule.h"
#include "platform/ui/Units.h"
#include "players/cd/CdTitles.h"
#include "services/RegistryModule.h"
#include "services/Settings.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

using cdtest::PlayCDTest;
using cdtest::waitUntil;
using testsupport::wallBound;

namespace {

// Asks the MCI device named cd for its mode. The answer starts empty and the result of the call is
// not looked at, so the tests read an empty string as "no device is open" and any text as an open
// disc.
QString mode()
{
    QString answer;
    platform::mci::sendString(QStringLiteral("status cd mode"), &answer);
    return answer;
}

} // namespace

TEST_F(PlayCDTest, LoadingTheDiscListsItsTracksStoresItsRowAndPlaysTrackOne)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(player->isVisible());
    EXPECT_EQ(player->windowTitle(), QStringLiteral(" CD Player"));
    DarkGrid* list = player->SongList();
    // Rows() leaves out the header, which is row 0 of CellData, so a row number is also the track
    // number. CellData takes the column first, then the row.
    ASSERT_EQ(list->Rows(), 3);
    const char* titles[] = {"Track01", "Track02", "Track03"};
    const char* times[] = {"00:04", "00:03", "00:02"};
    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(list->CellData(0, row), QLatin1String(titles[row - 1]));
        EXPECT_EQ(list->CellData(1, row), QLatin1String(times[row - 1]));
    }
    EXPECT_EQ(list->CellData(0, 0), QStringLiteral("Title"));
    EXPECT_EQ(player->NmbrTracks, 3);
    EXPECT_EQ(player->Status1()->text(), QStringLiteral("3 tracks"));
    // The three listed times add up to the total: 4 + 3 + 2 = 9 seconds. The trailing spaces
    // belong to the caption, as the leading space does in the window title, and the comparison is
    // exact.
    EXPECT_EQ(player->Status2()->text(), QStringLiteral("Total time:  00:09        "));
    EXPECT_EQ(player->StatusLabel()->text(), QStringLiteral("Playing"));
    EXPECT_EQ(player->TitleLabel()->text(), QStringLiteral("Track 01"));
    EXPECT_EQ(player->tTimeLabel()->text(), QStringLiteral("/ 00:04"));
    EXPECT_EQ(player->CDSongLabel()->text(), QStringLiteral("Unknown"));
    for (const char* name : {"CDArtistLabel", "CDTitleLabel", "CDYearLabel", "CDStyleLabel"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(player->findChild<QLabel*>(QLatin1String(name))->text(), QStringLiteral("Unknown"));
    }
    EXPECT_TRUE(player->listButton("titleButton")->isEnabled());
    EXPECT_TRUE(player->listButton("selectButton")->isEnabled());
    EXPECT_FALSE(player->listButton("deselectButton")->isEnabled());
    // The slider counts whole seconds of the current track: track 1 is listed as 00:04, so its
    // range ends at 4.
    EXPECT_EQ(player->Slider1()->Max(), 4);
    // The label says Playing before the device has to: the mode is waited for, not read once.
    EXPECT_TRUE(waitUntil([] { return mode() == QLatin1String("playing"); }, wallBound(3000)));
    EXPECT_EQ(modCDAudio::DiscIdentity.size(), 8);

    // A disc met for the first time: one row with the creation values, default song rows.
    closePlayer();
    EXPECT_EQ(mode(), QString()) << "the unload closes the device";
    const QString titleRow = QStringLiteral("SELECT MediaDownloaded,MediaTitle,MediaArtist,MediaStyle,MediaYear,"
                                            "MediaTracks,MediaSequence FROM CD_Titles");
    // Seven columns in the order of the query: not downloaded, then blank title, artist and style,
    // year 0, 3 tracks, order 0. The blank texts are what the labels above show as Unknown.
    EXPECT_EQ(sql(titleRow), QStringLiteral("0||||0|3|0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT SongTrack,SongSelected,SongTitle FROM CD_Songs ORDER BY SongTrack")),
        QStringLiteral("1|0|Track01\n2|0|Track02\n3|0|Track03"));
    // Reopening finds the row.
    ASSERT_NE(openPlayer(), nullptr);
    closePlayer();
    // A second title row would add a line to this answer, and doubled song rows would make the
    // count below 6 instead of 3.
    EXPECT_EQ(sql(titleRow), QStringLiteral("0||||0|3|0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM CD_Songs")), QStringLiteral("3"));
}

TEST_F(PlayCDTest, TheWindowIsOnTheScreenBeforeTheFirstTrackStarts)
{
    // Starting the sound is the slow part of a first open: the window is exposed (and painted)
    // while the disc is open but not yet playing, and the track starts after.
    struct ExposeWatch : QObject {
        // Optional, because an empty mode is a meaningful reading (no device open) and must stay
        // apart from "never exposed".
        std::optional<QString> modeAtExpose;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* window = qobject_cast<QWindow*>(watched);
            // The filter sits on the whole application because the player's native window does not
            // exist before the open. The first exposure is the one recorded; later ones, which may
            // come after the track has started, are passed over. Testing window for null first
            // keeps a player without a handle from matching an object that is no window.
            if (event->type() == QEvent::Expose && window && window->isExposed() && !modeAtExpose && PlayCD::existing()
                && window == PlayCD::existing()->windowHandle())
                modeAtExpose = mode();
            // False lets the event go on to its receiver; swallowing the expose would keep the
            // window from painting.
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    PlayCD* player = openPlayer();
    qApp->removeEventFilter(&watch);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(watch.modeAtExpose.has_value()) << "the window was not exposed during the open";
    EXPECT_NE(*watch.modeAtExpose, QString()) << "the disc is open when the window shows";
    EXPECT_NE(*watch.modeAtExpose, QStringLiteral("playing"));
    EXPECT_TRUE(waitUntil([] { return mode() == QLatin1String("playing"); }, wallBound(3000)));
    EXPECT_EQ(player->TitleLabel()->text(), QStringLiteral("Track 01"));
}

TEST_F(PlayCDTest, TheButtonsDriveTheDiscThroughThePlayersPartOfTheTransportActions)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    player->button("nextButton")->click();
    EXPECT_EQ(player->TitleLabel()->text(), QStringLiteral("Track 02"));
    // A track start writes 00.00 with a dot, while Stop below writes 00:00 with a colon. The
    // continuous play test waits for the dotted text to recognise a restart, so the two must stay
    // different.
    EXPECT_EQ(player->cTimeLabel()->text(), QStringLiteral("00.00"));
    EXPECT_EQ(player->SongList()->Row(), 2);
    // The position begins with the two-digit track number, followed by the time within the track:
    // 02:00:00 is the very start of track 2.
    EXPECT_TRUE(waitUntil([] { return modCDAudio::CDGetPosition().startsWith(QLatin1String("02:")); }, 2000));

    player->button("pauseButton")->click();
    EXPECT_EQ(player->StatusLabel()->text(), QStringLiteral("Paused"));
    EXPECT_FALSE(player->Timer1()->isActive());
    EXPECT_TRUE(waitUntil([] { return mode() == QLatin1String("paused"); }, 2000));
    // The same button resumes: a second click brings back both the Playing label and the running
    // Timer1.
    player->button("pauseButton")->click();
    EXPECT_EQ(player->StatusLabel()->text(), QStringLiteral("Playing"));
    EXPECT_TRUE(player->Timer1()->isActive());

    player->button("stopButton")->click();
    EXPECT_EQ(player->StatusLabel()->text(), QStringLiteral("Stopped"));
    EXPECT_EQ(player->cTimeLabel()->text(), QStringLiteral("00:00"));
    EXPECT_FALSE(player->Timer1()->isActive());
    EXPECT_TRUE(waitUntil([] { return mode() == QLatin1String("stopped"); }, 2000));
    EXPECT_EQ(modCDAudio::CDGetPosition(), QStringLiteral("02:00:00")) << "waits at the start of the track";

    // Next on the last track in order 0 does nothing; in order 1 it wraps to track 1.
    player->SongList()->setRow(3);
    player->PlaySequence = 0;
    player->button("nextButton")->click();
    EXPECT_EQ(player->CurrentTrack, 3);
    player->PlaySequence = 1;
    player->button("nextButton")->click();
    EXPECT_EQ(player->CurrentTrack, 1);
    // Rewind in the first seconds of track 1 with order 1 goes to the last track.
    player->button("restartButton")->click();
    EXPECT_EQ(player->CurrentTrack, 3);
}

TEST_F(PlayCDTest, OrderZeroPlaysAcrossTrackEndsInRealTimeAndStopsAtTheDiscEnd)
{
    QElapsedTimer clock;
    // Started before the open, so the measured time includes the loading as well as the music.
    clock.start();
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    QStringList seen;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The window may close itself during the wait. Ending the wait here keeps the lines
            // below from using a player that has gone, and the assertion after the wait then
            // reports it.
            if (!PlayCD::existing())
                return true;
            const QString t = player->TitleLabel()->text();
            // The title is sampled on every poll but noted only when it changes, so a full run
            // leaves three entries however often the poll looks.
            if (seen.isEmpty() || seen.last() != t)
                seen << t;
            return player->StatusLabel()->text() == QLatin1String("Stopped");
        },
        wallBound(20000)));
    const double seconds = clock.elapsed() / 1000.0;
    ASSERT_NE(PlayCD::existing(), nullptr);
    EXPECT_EQ(seen, (QStringList {QStringLiteral("Track 01"), QStringLiteral("Track 02"), QStringLiteral("Track 03")}));
    // At the disc's end the label keeps the last track's title although the device has already
    // gone back to track 1, as the position check below shows.
    EXPECT_EQ(player->TitleLabel()->text(), QStringLiteral("Track 03"));
    // 9.5 s of music, noticed by a poller that looks once a second.
    EXPECT_GE(seconds, 8.5);
    // The ceiling is the music, one second for the poller and an allowance that grows with
    // wallBound. Where wallBound(1000) is 1000 this gives 9.5 + 1.0 + 1.5 = 12 seconds.
    EXPECT_LE(seconds, 9.5 + 1.0 + 1.5 * (wallBound(1000) / 1000.0));
    EXPECT_FALSE(player->Timer1()->isActive());
    EXPECT_EQ(modCDAudio::CDGetPosition().left(2), QStringLiteral("01")) << "waits at track 1";
}

TEST_F(PlayCDTest, ContinuousPlayRestartsTheTrackThatEnded)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    // Moving the list's row is enough to switch to track 3; no click on Play follows.
    player->SongList()->setRow(3);
    player->Check1()->setValue(1);
    // The track has to be under way first. Its own start also shows 00.00, so without this wait
    // the next one could succeed before the track had ended.
    ASSERT_TRUE(waitUntil([&] { return player->Slider1()->Value() >= 1; }, wallBound(4000)));
    // Track 3 lasts 2 s; after its end the poller starts it again rather than stopping.
    ASSERT_TRUE(waitUntil([&] { return player->cTimeLabel()->text() == QLatin1String("00.00"); }, wallBound(5000)));
    EXPECT_EQ(player->CurrentTrack, 3);
    EXPECT_EQ(player->StatusLabel()->text(), QStringLiteral("Playing"));
}

TEST_F(PlayCDTest, BadDrivesAndDiscsCloseTheWindowWithTheirMessage)
{
    // A drive whose open fails (here: a name the command string cannot carry) counts as held.
    const QString heldCue = images->makeAudio(QStringLiteral("held\"disc"));
    const QString goneCue = images->makeAudio(QStringLiteral("gone"));
    const struct {
        const char* name;
        std::function<void()> prepare;
        const char* message; // nullptr: closed without a message
    } cases[] = {
        {"no drive at all", [this] { useDrives({}); }, "No CD drives are available"},
        {"the image has gone",
            [&] {
                // The image is listed and chosen while it is whole and loses its data file
                // afterwards, so the drive is known but cannot be read. chopped(4) drops the four
                // characters of the extension to reach the .bin beside it.
                useDrives({goneCue});
                CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(goneCue);
                QFile::remove(goneCue.chopped(4) + QStringLiteral(".bin"));
            },
            "The CD drive is not ready"},
        {"the device is held",
            [&] {
                useDrives({heldCue});
                CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(heldCue);
            },
            "The CD drive is already in use"},
        {"a pending path names no listed drive",
            [&] {
                useDrives({audioCue});
                // No drive is chosen here: the pending path alone decides, and it lies in an image
                // that the drive list does not hold.
                CommonRoutines::CommandLine = QStringLiteral("/nowhere/other.cue/Track02.cda");
            },
            "The drive selected is not a CD drive"},
        {"a data disc",
            [&] {
                useDrives({dataCue});
                CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(dataCue);
            },
            nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These are process-wide and would carry over from case to case. The command line set by
        // the fourth case, for example, would otherwise still be pending when the data disc is
        // loaded.
        messages.clear();
        CommonRoutines::CommandLine.clear();
        CommonRoutines::DriveItem = {};
        CommonRoutines::CdDriveCount = 0;
        c.prepare();
        PlayCD* player = PlayCD::instance();
        // The spy has to be connected before LoadAudio, because the refused load unloads the
        // window before it returns.
        QSignalSpy unloaded(player, &PlayCD::Unloaded);
        player->LoadAudio(false);
        EXPECT_EQ(PlayCD::existing(), nullptr);
        EXPECT_EQ(unloaded.count(), 1);
        // The unloaded player may still be asked: it is destroyed through a deferred delete, which
        // is delivered at the end of this loop's body. No use of player may move below that point.
        EXPECT_FALSE(player->isVisible());
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].prompt, QLatin1String(c.message));
            EXPECT_EQ(messages[0].title, QStringLiteral("CD Player"));
            EXPECT_EQ(messages[0].flags, 0);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A device left open by one case could make the next one look held, so every case ends
        // with none open.
        modCDAudio::MciCloseAll();
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM CD_Titles")), QStringLiteral("0"))
        << "no disc was loaded, so no row was made";
}

TEST_F(PlayCDTest, WithoutADataFileTheDiscPlaysWithItsFileTitles)
{
    // Closed before the player opens, so the load itself has to manage without the stored rows and
    // take its titles from the track files.
    DatabaseOperations::DbConnection.close();
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->SongList()->CellData(0, 2), QStringLiteral("Track02"));
    EXPECT_EQ(player->StatusLabel()->text(), QStringLiteral("Playing"));
    // A mark that cannot be written stays in the list.
    player->SongList()->setRowSel(2, true);
    EXPECT_TRUE(player->SongList()->RowSel(2));
    EXPECT_TRUE(messages.empty());
}

TEST_F(PlayCDTest, MarksAreSavedPerRowAndAMissingRowIsMade)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    const qint64 id = modCDAudio::CurrentMediaID;
    ASSERT_GT(id, 0);
    // With row 3 deleted behind the player's back, marking it has no row to update and must insert
    // one. The result below shows the new row with its mark and the default title.
    DatabaseOperations::DbConnection.execute(
        QStringLiteral("DELETE FROM CD_Songs WHERE MediaID = ? AND SongTrack = 3"), {id});
    player->SongList()->setRowSel(3, true);
    player->SongList()->setRowSel(1, true);
    // Row 1 is marked and unmarked again, so its stored value must return to 0 rather than keep
    // the first write.
    player->SongList()->setRowSel(1, false);
    EXPECT_EQ(sql(QStringLiteral("SELECT SongTrack,SongSelected,SongTitle FROM CD_Songs ORDER BY SongTrack")),
        QStringLiteral("1|0|Track01\n2|0|Track02\n3|1|Track03"));
    // Unmarking the last marked row leaves nothing to clear.
    player->SongList()->setRowSel(3, false);
    EXPECT_FALSE(player->listButton("deselectButton")->isEnabled());
    EXPECT_TRUE(player->listButton("selectButton")->isEnabled());

    // A second load shows the stored marks and plays, in order 3, the first marked track after 1.
    player->SongList()->setRowSel(2, true);
    // Written straight into the table while the player is still open with its old order. The check
    // for order 3 after reopening therefore also proves that the unload does not write its own
    // order over the stored one.
    DatabaseOperations::DbConnection.execute(QStringLiteral("UPDATE CD_Titles SET MediaSequence = 3"));
    closePlayer();
    player = openPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->PlaySequence, 3);
    EXPECT_TRUE(player->SongList()->RowSel(2));
    // Row 2 is the one mark left after the steps above, so order 3 starts there and passes over
    // track 1.
    EXPECT_EQ(player->CurrentTrack, 2);
    EXPECT_EQ(player->TitleLabel()->text(), QStringLiteral("Track 02"));
}

TEST_F(PlayCDTest, ATrackFileOnTheCommandLineStartsThatTrackWhateverTheOrder)
{
    // The image's path stands for the drive and the file name picks the track: everything before
    // /Track03.cda ends up as the drive letter and the drive item's path, and the 03 as the
    // current track.
    CommonRoutines::CommandLine = audioCue + QStringLiteral("/Track03.cda");
    PlayCD* player = PlayCD::instance();
    player->LoadAudio(false);
    ASSERT_NE(PlayCD::existing(), nullptr);
    EXPECT_EQ(player->CurrentTrack, 3);
    EXPECT_EQ(player->TitleLabel()->text(), QStringLiteral("Track 03"));
    EXPECT_EQ(player->SaveDriveLetter, audioCue);
    EXPECT_EQ(CommonRoutines::DriveItem.Path, audioCue);
}

TEST_F(PlayCDTest, ThePlaceIsReadRaisedToTheWorkAreaAndHomeMovesThere)
{
    const struct {
        const char* name;
        const char* top; // nullptr: not stored
        const char* left;
        bool atCorner;
    } cases[] = {
        {"nothing stored", nullptr, nullptr, true},
        {"not a number", "abc", "abc", true},
        {"above and left of the work area", "-900", "-900", true},
        {"far right and below: kept", "90000", "60000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own empty settings. This and the writes below must come before
        // PlayCD::instance(), since the place is already applied when that returns; no disc is
        // loaded in this test.
        testsupport::ScopedConfigDir config;
        if (c.top) {
            Settings::Write(Settings::CDTop, QLatin1String(c.top));
            Settings::Write(Settings::CDLeft, QLatin1String(c.left));
        }
        PlayCD* player = PlayCD::instance();
        // The window stands on whole pixels while the settings hold twips. At 15 twips to the
        // pixel, 90000 is pixel 6000 and 60000 is pixel 4000, so both survive the way there and
        // back unchanged.
        const int top = qRound(platform::ui::PixelsToTwips(player->y()));
        const int left = qRound(platform::ui::PixelsToTwips(player->x()));
        if (c.atCorner) {
            EXPECT_EQ(top, player->MinTop());
            EXPECT_EQ(left, player->MinLeft());
        } else {
            EXPECT_EQ(top, 90000);
            EXPECT_EQ(left, 60000);
            player->Form_KeyUp(36, 0); // Home
            EXPECT_EQ(qRound(platform::ui::PixelsToTwips(player->y())), player->MinTop());
            // Read before the window closes: Home stores the new place at once and does not leave
            // it to the unload.
            EXPECT_EQ(Settings::Read(Settings::CDTop), QString::number(player->MinTop()));
            EXPECT_EQ(Settings::Read(Settings::CDLeft), QString::number(player->MinLeft()));
        }
        closePlayer();
    }
}

TEST_F(PlayCDTest, TheLayoutsSwitchAndComeBackToTheSamePlaces)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    // The pictures show the track's start: its clock is held there, as a slow run would pass
    // the clock's first tick before them.
    player->findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
    const int caption = CommonRoutines::SizeForm1CaptionHeight;
    // Positions are held in twips and may come back with fractions; rounding lets them be compared
    // as whole numbers.
    auto top = [](QWidget* w) { return qRound(controls::TopTwips(w)); };
    struct Places {
        int height, slider, button, status, panel;
        bool eject, list, pOption, frame;
    };
    // The frame is made of four separate lines and counts as shown only when all four exist and
    // are visible.
    auto frameShown = [&] {
        for (const char* line : {"Line12", "Line13", "Line14", "Line15"}) {
            QWidget* w = player->findChild<QWidget*>(QLatin1String(line));
            if (!w || !w->isVisible())
                return false;
        }
        return true;
    };
    auto places = [&] {
        // The list is judged by its focus policy and not by its visibility: what matters for the
        // compact layout is that the keyboard can no longer reach it.
        return Places {player->HeightTwips(), top(player->Slider1()), top(player->button("playButton")),
            top(player->StatusLabel()), qRound(controls::HeightTwips(player->MediaDisplay())),
            player->button("ejectButton")->isVisible(), player->SongList()->focusPolicy() != Qt::NoFocus,
            player->findChild<QWidget*>(QStringLiteral("pOption"))->isVisible(), frameShown()};
    };
    // The colours come with the activation; the caption bar shows the active shade once its
    // 100 ms check has seen it.
    player->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(player));
    // Three rounds of the caption bar's 100 ms check, so the picture is not taken with the
    // inactive shade.
    QTest::qWait(300);
    const Places large = places();
    EXPECT_EQ(large.height, 7125 + caption);
    EXPECT_EQ(large.slider, 1920);
    EXPECT_EQ(large.button, 2205);
    EXPECT_EQ(large.status, 1110);
    EXPECT_EQ(large.panel, 1425);
    EXPECT_TRUE(large.eject && large.list && large.pOption && large.frame);
    // The order box's button stands at the box's top right, clear of its lower edge.
    QWidget* orderButton = player->pOptionButton();
    // A rectangle serves as a bundle of left, top, width and height in twips, so one comparison
    // covers all four. The right edge lies at 2565 + 255 = 2820.
    EXPECT_EQ(QRect(qRound(controls::LeftTwips(orderButton)), top(orderButton),
                  qRound(controls::WidthTwips(orderButton)), qRound(controls::HeightTwips(orderButton))),
        QRect(2565, 0, 255, 225));
    testsupport::expectMatchesReference(player, QStringLiteral("tests/players/cd"), QStringLiteral("PlayCD-large"));

    player->sizeButton_Click();
    QTest::qWait(300);
    const Places compact = places();
    EXPECT_EQ(compact.height, 1965 + caption);
    // The slider moves up from 1920 to 1080 and the buttons from 2205 to 1365, so the 285 between
    // them is the same in both layouts. The size button sits 45 lower than the play button, at
    // 1410.
    EXPECT_EQ(compact.slider, 495 + 585);
    EXPECT_EQ(compact.button, 495 + 585 + 285);
    EXPECT_EQ(compact.status, 240);
    EXPECT_EQ(top(player->button("sizeButton")), 495 + 585 + 330);
    EXPECT_FALSE(compact.eject || compact.list || compact.pOption || compact.frame);
    EXPECT_FALSE(player->Slider2()->isEnabled());
    testsupport::expectMatchesReference(player, QStringLiteral("tests/players/cd"), QStringLiteral("PlayCD-compact"));

    // PageUp pages the list only in the large layout.
    player->sizeButton_Click();
    const Places back = places();
    EXPECT_EQ(back.slider, 1920);
    EXPECT_EQ(back.button, 2205);
    EXPECT_EQ(back.status, 1110);
    EXPECT_TRUE(back.eject && back.list && back.pOption && back.frame);
}

TEST_F(PlayCDTest, KeysReachTheActionsByTheirTables)
{
    QList<OrvalenModule::TransportAction> actions;
    QList<int> jumps;
    // The hooks take the place of the real actions: a key is checked by what it asks for, and the
    // disc itself is not moved by it. Backward jumps are noted as negative seconds so that one
    // list holds both directions.
    PlayCD::services().transportAction = [&](OrvalenModule::TransportAction a) { actions << a; };
    PlayCD::services().jumpForward = [&](int s) { jumps << s; };
    PlayCD::services().jumpBackward = [&](int s) { jumps << -s; };
    int titleEditor = 0;
    PlayCD::services().openTitleEditor = [&](int, int) { ++titleEditor; };
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    using A = OrvalenModule::TransportAction;
    // The shift column is a set of bits: 1 for Shift, 2 for Ctrl, 4 for Alt. Letters are given as
    // their capital's code, and 37 and 39 are the left and right arrows.
    const struct {
        const char* name;
        int key;
        int shift;
        QList<A> actions;
        QList<int> jumps;
        int titleEditor;
    } cases[] = {
        {"Alt+Y plays", 'Y', 4, {A::Play}, {}, 0},
        {"Alt+P pauses", 'P', 4, {A::Pause}, {}, 0},
        {"Alt+S stops", 'S', 4, {A::Stop}, {}, 0},
        {"Alt+R rewinds", 'R', 4, {A::Rewind}, {}, 0},
        {"Alt+B jumps back", 'B', 4, {A::FastBack}, {}, 0},
        {"Alt+F jumps forward", 'F', 4, {A::FastForward}, {}, 0},
        {"Alt+N next", 'N', 4, {A::Next}, {}, 0},
        {"Shift+Right 5 s", 39, 1, {}, {5}, 0},
        {"Ctrl+Right 30 s", 39, 2, {}, {30}, 0},
        {"Alt+Right 60 s", 39, 4, {}, {60}, 0},
        {"Shift+Left 5 s back", 37, 1, {}, {-5}, 0},
        {"Ctrl+C opens the title editor", 'C', 2, {}, {}, 1},
        {"Alt+C in the large layout is the button's own", 'C', 4, {}, {}, 0},
        {"Shift+Y does nothing", 'Y', 1, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied down to no storage, as the expected lists of no entries are: Qt's list
        // comparison hands memcmp a null pointer for an empty list with storage beside one
        // without, where the undefined-behaviour sanitizer stops.
        actions = {};
        jumps = {};
        titleEditor = 0;
        player->Form_KeyUp(c.key, c.shift);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(jumps, c.jumps);
        EXPECT_EQ(titleEditor, c.titleEditor);
    }
    // A disabled button's key does nothing.
    actions.clear();
    player->button("pauseButton")->setEnabled(false);
    player->Form_KeyUp('P', 4);
    EXPECT_TRUE(actions.isEmpty());

    // F12 toggles continuous play; Space marks the current row; Esc closes.
    player->Form_KeyUp(123, 0);
    EXPECT_EQ(player->Check1()->Value(), 1);
    player->Form_KeyUp(32, 0);
    EXPECT_TRUE(player->SongList()->RowSel(player->SongList()->Row()));
    player->Form_KeyUp(27, 0);
    EXPECT_EQ(PlayCD::existing(), nullptr);
}

// The window previews every key for all its controls; no control may hand it a key a second time.
TEST_F(PlayCDTest, AKeyOnAnyFocusedControlIsHandledOnce)
{
    QList<int> jumps;
    PlayCD::services().jumpForward = [&](int s) { jumps << s; };
    PlayCD::services().jumpBackward = [&](int s) { jumps << -s; };
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    player->show();
    player->activateWindow();
    // Keyboard focus belongs to the active window; until the player is active, the focusWidget()
    // check below could not succeed.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == player; }, 5000));
    for (const char* name : {"IconImage", "MediaDisplay", "Slider1"}) {
        SCOPED_TRACE(name);
        auto* control = player->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(control, nullptr);
        jumps.clear();
        // The slider hands its focus on from the event loop: the key goes in before that.
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        QTest::keyClick(control, Qt::Key_Right, Qt::ShiftModifier);
        // Comparing the whole list catches a repeat: a key handled by both the window and the
        // control would leave 5, 5.
        EXPECT_EQ(jumps, QList<int> {5});
    }
    // Esc on the focused list closes the window.
    player->SongList()->setFocus();
    // Sent to whichever widget really holds the focus, because the list passes its focus on to a
    // proxy.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(PlayCD::existing(), nullptr);
}

TEST_F(PlayCDTest, AnActivationRecoloursTheWindowOnlyAfterTheColoursChanged)
{
    // The theme is shared by the whole process, so the value found here is put back at the end.
    const int savedTheme = OrvalenModule::ColorTheme;
    const auto face = [](int theme) { return *OrvalenModule::ThemeEntry(OrvalenModule::ThemeButtonColors, theme); };
    // If both themes had the same button face, the comparisons below could not tell a recoloured
    // window from an untouched one.
    ASSERT_NE(face(1), face(2));
    OrvalenModule::ColorTheme = 1;
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    player->show();
    const PushButton* select = player->listButton("selectButton");
    // The event is sent directly, so it is handled before sendEvent returns and does not depend on
    // the window system really moving the activation.
    const auto activate = [](PlayCD* window) {
        QEvent event(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window, &event);
    };
    activate(player);
    EXPECT_EQ(select->BackColor(), face(1));
    EXPECT_FALSE(player->ColorsChanged) << "the colours of the load are applied";

    // Nobody told the window: activations leave its colours alone.
    OrvalenModule::ColorTheme = 2;
    for (int i = 0; i < 2; ++i)
        activate(player);
    EXPECT_EQ(select->BackColor(), face(1));

    // The options window's mark (set while the window was minimised): the next activation takes
    // the colours once and clears it.
    player->ColorsChanged = true;
    activate(player);
    EXPECT_EQ(select->BackColor(), face(2));
    EXPECT_FALSE(player->ColorsChanged);
    OrvalenModule::ColorTheme = savedTheme;
}

// The icon's small menu minimises and closes the player through its caption bar's routines.
TEST_F(PlayCDTest, TheIconMenuReachesTheCaptionBarsRoutines)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    player->show();
    // The routines are reached through the CaptionOwner interface, not through PlayCD; the cast
    // gives null if the player stops implementing it.
    auto* owner = dynamic_cast<CaptionOwner*>(player);
    ASSERT_NE(owner, nullptr);
    owner->Header_FormMinimize();
    // Either outcome counts as minimised, and the close that follows has to work from that state.
    EXPECT_TRUE(waitUntil([&] { return player->isMinimized() || !player->isVisible(); }, 5000));
    owner->Header_FormClose();
    EXPECT_EQ(PlayCD::existing(), nullptr);
}

TEST_F(PlayCDTest, TheSystemMenuCarriesTheSevenCommandsWithTheirLetters)
{
    testsupport::ScopedConfigDir config;
    // The letters are stored before the player is created. Hotkey03 belongs to Play, so Q must
    // turn up in the first command's text, while the commands without a stored letter show their
    // defaults.
    RegistryModule::SaveRegistrySetting(
        QStringLiteral("Orvalen"), QStringLiteral("Settings"), Settings::HotkeyName(3), QStringLiteral("Q"), false);
    // Hotkey06 is next song: its letter belongs to the last command, not the fourth.
    RegistryModule::SaveRegistrySetting(
        QStringLiteral("Orvalen"), QStringLiteral("Settings"), Settings::HotkeyName(6), QStringLiteral("7"), false);
    PlayCD* player = PlayCD::instance();
    const QStringList texts = player->SystemMenuTexts();
    EXPECT_EQ(texts,
        (QStringList {QStringLiteral("Play (Ctrl+Alt+Q)"), QStringLiteral("Pause (Ctrl+Alt+P)"),
            QStringLiteral("Stop (Ctrl+Alt+S)"), QStringLiteral("Rewind/Previous Track (Ctrl+Alt+R)"),
            QStringLiteral("Jump Backward (Ctrl+Alt+B)"), QStringLiteral("Jump Forward (Ctrl+Alt+F)"),
            QStringLiteral("Next Track (Ctrl+Alt+7)")}));
    // The hotkey window's letters win while it is loaded.
    PlayCD::services().loadedHotkeyLetter = [](int command) { return QString(QChar(u'1' + command)); };
    EXPECT_EQ(player->SystemMenuTexts().first(), QStringLiteral("Play (Ctrl+Alt+1)"));

    // The entries are compared with the texts taken before the hook was set: asking for the texts
    // again does not relabel the menu.
    const QList<QAction*> entries = player->Header()->SystemMenu()->actions();
    // Seven commands and the separator behind them make eight; further entries may follow.
    ASSERT_GE(entries.size(), 8);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i]->data().toInt(), 1021 + i);
        EXPECT_EQ(entries[i]->text(), texts[i]);
    }
    EXPECT_TRUE(entries[7]->isSeparator());

    // Command 1023 reaches the transport hook as Stop.
    QList<OrvalenModule::TransportAction> ran;
    OrvalenModule::SetTransportActionHook([&](OrvalenModule::TransportAction a) { ran << a; });
    // The commands are numbered from 1021 in menu order, so 1023 is the third one, Stop.
    SystemMonitor::SystemCommandEvent command(1023);
    QCoreApplication::sendEvent(player, &command);
    // The hook holds a reference to ran, so it is taken out before that list goes out of scope.
    OrvalenModule::SetTransportActionHook({});
    EXPECT_EQ(ran, (QList<OrvalenModule::TransportAction> {OrvalenModule::TransportAction::Stop}));
}

TEST_F(PlayCDTest, EjectStopsOpensTheDoorAndCloses)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    QSignalSpy unloaded(player, &PlayCD::Unloaded);
    player->button("ejectButton")->click();
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_EQ(PlayCD::existing(), nullptr);
    EXPECT_FALSE(CommonRoutines::CdPlayerActive);
    // Still readable after the unload, because the object is not deleted until its deferred delete
    // is delivered.
    EXPECT_FALSE(player->CDInitialized);
    // The next start finds no disc in the drive.
    CommonRoutines::GetAudioCdDrives();
    EXPECT_EQ(CommonRoutines::CdDriveCount, 0);
    // The image's door is the process's: closed again for the tests after this one.
    EXPECT_TRUE(platform::media::setDoor(audioCue, false));
}

TEST_F(PlayCDTest, ADiscTakenOutWhilePlayingClosesTheWindow)
{
    const QString cue = images->makeAudio(QStringLiteral("removed"), {QStringLiteral("30")});
    useDrives({cue});
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    QSignalSpy unloaded(player, &PlayCD::Unloaded);
    // The disc is taken out once the clock is moving, so it is the playing window's own polling
    // that has to notice the loss.
    ASSERT_TRUE(waitUntil([&] { return player->Slider1()->Value() >= 1; }, wallBound(4000)));
    QElapsedTimer clock;
    clock.start();
    QFile::remove(cue.chopped(4) + QStringLiteral(".bin"));
    QFile::remove(cue);
    // The wait allows more time than the limit checked below, so a late close shows up as a
    // measured time and not just as a timeout.
    ASSERT_TRUE(waitUntil([&] { return unloaded.count() == 1; }, wallBound(4000)));
    EXPECT_LE(clock.elapsed(), wallBound(2000));
}

TEST_F(PlayCDTest, TheUnloadRunsOnceAndAClosingHandlerStopsWhereItStands)
{
    int closedPopups = 0;
    int sleepChecks = 0;
    PlayCD::services().closePopups = [&] { ++closedPopups; };
    PlayCD::services().stopSleepTimerForCd = [&] { ++sleepChecks; };
    // The audio player is closed by every load.
    int audioUnloads = 0;
    PlayCD::services().unloadAudioPlayer = [&] { ++audioUnloads; };
    // A close arriving while the load lets events run: the load stops there.
    PlayCD* player = PlayCD::instance();
    // A zero timer fires as soon as the load lets events run, which puts the close in the middle
    // of LoadAudio. With player as its context, the timer is dropped if the player is destroyed
    // first.
    QTimer::singleShot(0, player, [player] { player->Header_FormClose(); });
    CommonRoutines::GetAudioCdDrives();
    CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(CommonRoutines::CdDriveList[0]);
    player->LoadAudio(false);
    EXPECT_EQ(PlayCD::existing(), nullptr);
    EXPECT_FALSE(player->isVisible());
    EXPECT_EQ(audioUnloads, 1);
    // A second unload on the closed player must change nothing: both counters below stay at 1.
    player->Unload();
    EXPECT_EQ(closedPopups, 1);
    EXPECT_EQ(sleepChecks, 1);
    EXPECT_EQ(mode(), QString());
    // Watches the object itself: unloading ends the window's work, and the delete delivered on the
    // next line ends its life.
    QPointer<PlayCD> gone(player);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST_F(PlayCDTest, TheFileSearchsLookUpHandsBackTheDiscsTitles)
{
    CommonRoutines::GetAudioCdDrives();
    ASSERT_EQ(CommonRoutines::CdDriveCount, 1);
    CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(CommonRoutines::CdDriveList[0]);
    // A disc met for the first time has no song rows yet: nothing to hand back.
    EXPECT_FALSE(modCDAudio::LoadCDInfo());
    EXPECT_EQ(modCDAudio::SongTitleCount, 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT MediaTracks FROM CD_Titles")), QStringLiteral("3"));
    const qint64 id = modCDAudio::CurrentMediaID;
    ASSERT_GT(id, 0);
    CdTitles::EnsureSongRows(id, 3);
    DatabaseOperations::DbConnection.execute(
        QStringLiteral("UPDATE CD_Songs SET SongTitle = 'Blue' WHERE MediaID = ? AND SongTrack = 2"), {id});
    // A marker that no disc would produce, so that any write by the look-up would show.
    modCDAudio::DiscIdentity = QStringLiteral("the player's own");
    EXPECT_TRUE(modCDAudio::LoadCDInfo());
    EXPECT_EQ(modCDAudio::SongTitleCount, 3);
    // Entry 0 is blank so that a track number can be used as the index directly: three tracks give
    // a list of four.
    EXPECT_EQ(modCDAudio::CdSongTitles,
        (QStringList {QString(), QStringLiteral("Track01"), QStringLiteral("Blue"), QStringLiteral("Track03")}));
    EXPECT_EQ(modCDAudio::DiscIdentity, QStringLiteral("the player's own")) << "left to the CD player";
    // Two look-ups of the same disc leave one title row.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM CD_Titles")), QStringLiteral("1"));
}

// Tab goes round the large layout's controls in their order, each once: the track list by its
// focus holder, never by its scroll bar, which shows no focus.
TEST_F(PlayCDTest, TabGoesRoundTheControlsOnceEach)
{
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    player->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(player));
    player->button("playButton")->setFocus(Qt::OtherFocusReason);
    QStringList walked;
    // The walk ends when it is back at the play button, after 17 stops here; the limit of 30 ends
    // it if the focus never returns there.
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // The focus inside the list rests on its proxy, so that widget is named after the list.
        walked << (focused == player->SongList()->focusProxy() ? QStringLiteral("SongList") : focused->objectName());
        if (focused == player->button("playButton"))
            break;
    }
    // deselectButton is missing from the round because it is disabled while no row is marked.
    EXPECT_EQ(walked,
        QStringList({"pauseButton", "stopButton", "restartButton", "fbButton", "ffButton", "nextButton", "ejectButton",
            "Slider2", "muteButton", "sizeButton", "pOption", "SongList", "selectButton", "titleButton", "Slider1",
            "Check1", "playButton"}));
}

// Stopped on the screen, the player shows nothing that changes by itself, so no timer runs: the
// hover look follows the pointer's enter and leave, and the drag display a press on the slider.
TEST_F(PlayCDTest, AStoppedPlayerRunsNoTimerAndFollowsThePointerByItsEvents)
{
    // The members take the current values when restore is created, so it must come before the
    // assignments below. Its destructor puts them back even when an assertion leaves the test
    // early.
    struct Restore {
        bool translucent = CommonRoutines::TranslucentPlayers;
        bool layered = CommonRoutines::LayeredWindowsSupported;
        ~Restore()
        {
            CommonRoutines::TranslucentPlayers = translucent;
            CommonRoutines::LayeredWindowsSupported = layered;
        }
    } restore;
    CommonRoutines::TranslucentPlayers = true;
    CommonRoutines::LayeredWindowsSupported = true;
    PlayCD* player = openPlayer();
    ASSERT_NE(player, nullptr);
    player->show();
    player->button("stopButton")->click();
    const auto running = [player] {
        QStringList names;
        // Looks at the player's own timers and not at those inside its child controls. The names
        // are collected so that a failure can say which one is still running.
        for (const QTimer* t : player->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (t->isActive())
                names << t->objectName();
        }
        return names;
    };
    EXPECT_TRUE(waitUntil([&] { return running().isEmpty(); }, wallBound(2000))) << running().join(' ').toStdString();

    const QRect window = player->frameGeometry();
    const QPoint inside = window.center();
    // 200 pixels past the corner in both directions, well clear of the window's rectangle.
    const QPoint outside = window.bottomRight() + QPoint(200, 200);
    struct Step {
        const char* name;
        QPoint pointer;
        QEvent::Type event;
        bool translucent;
        // The pointer is looked at every 100 ms: it is inside the window's rectangle, but the
        // window heard it leave (another window lies over it there).
        bool looking;
    };
    // The two Leave events differ only in where the pointer is. Outside the rectangle the window
    // turns translucent at once; inside it, it stays opaque and Timer7 goes on looking. The last
    // step sends no event, so that polling has to notice the pointer going out, turn the window
    // translucent and then stop itself.
    const Step steps[] = {
        {"enters", inside, QEvent::Enter, false, false},
        {"leaves", outside, QEvent::Leave, true, false},
        {"enters again", inside, QEvent::Enter, false, false},
        {"leaves into a window over it", inside, QEvent::Leave, false, true},
        {"moves on out of the rectangle", outside, QEvent::None, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The pointer is moved before the event is sent, because the outcome of a Leave depends on
        // where the pointer is by then.
        QCursor::setPos(s.pointer);
        if (s.event != QEvent::None) {
            QEvent crossing(s.event);
            QCoreApplication::sendEvent(player, &crossing);
        }
        EXPECT_TRUE(waitUntil([&] { return player->TransparentNow == s.translucent; }, wallBound(1000)));
        EXPECT_EQ(player->Timer7()->isActive(), s.looking);
    }

    // A press on the position slider shows the dragged time until the release.
    TransSlider* slider = player->Slider1();
    const QPoint grip(slider->width() / 2, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, grip);
    EXPECT_TRUE(waitUntil(
        [&] { return player->cTimeLabel()->text() == CdPlayRules::FormatTime(slider->Value()); }, wallBound(1000)));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, grip);
    // The press has set the drag display going on a stopped player; after the release it must end
    // again and leave no timer running.
    EXPECT_TRUE(waitUntil([&] { return running().isEmpty(); }, wallBound(2000))) << running().join(' ').toStdString();
}
