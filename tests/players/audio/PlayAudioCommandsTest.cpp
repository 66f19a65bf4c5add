// The audio player's commands offscreen: the key table on a long file, the window-menu commands,
// the ticks as stored in the data file, the side buttons, the middle panel and the selector.

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "AudioPlayerFixture.h"
#include "ReferenceImage.h"
#include "SmallDisk.h"
#include "controls/chrome/NewHeader.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "controls/lists/DarkGrid.h"
#include "controls/lists/NewMenu.h"
#include "engine/AudioVideoPlayer.h"
#include "library/DbAccess.h"
#include "platform/ui/Units.h"
#include "players/audio/SequenceOptions.h"
#include "services/CommonPaths.h"
#include "services/Settings.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/StartupTables.h"
#include "uiservices/SystemMonitor.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

using audiotest::AudioPlayerTest;
using audiotest::StoredRow;
using audiotest::storedTicks;
using audiotest::waitFor;
using testsupport::SmallDisk;

constexpr int kShift = 1;
constexpr int kCtrl = 2;
constexpr int kAlt = 4;

class AudioCommandsTest : public AudioPlayerTest {
protected:
    // A 200-second tone, small enough to make at once (8 kHz mono).
    QString longSong()
    {
        QString path = m_data.filePath(QStringLiteral("long.wav"));
        if (!QFile::exists(path)) {
            testsupport::runProgram(QStringLiteral("sox"),
                {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"),
                    QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
                    QStringLiteral("200"), QStringLiteral("sine"), QStringLiteral("440")});
        }
        return path;
    }
};

struct KeyCase {
    const char* name;
    bool large; // the large layout, else the short playlist layout
    int startSecond;
    int key;
    int shift;
    int presses;
    // What should follow: the slider's second (-1: unchanged), the tag editor's openings, the
    // grid's first visible row moved, the first row's tick flipped, the continuous-play box's
    // clicks.
    int second;
    int tagEditorOpenings;
    bool paged;
    bool tickFlipped;
    int checkClicks;
    // The button to disable first, by name.
    const char* disabled;
};

TEST_F(AudioCommandsTest, KeyTableOnALongFile)
{
    if (!mediaPresent())
        GTEST_SKIP() << "sox is not installed";
    const KeyCase cases[] = {
        {"Shift+Left at 0:04 stops at 0:00", true, 4, 37, kShift, 1, 0, 0, false, false, 0, nullptr},
        {"Shift+Right moves 5 s", true, 100, 39, kShift, 1, 105, 0, false, false, 0, nullptr},
        {"Ctrl+Left moves back 30 s", true, 100, 37, kCtrl, 1, 70, 0, false, false, 0, nullptr},
        {"Ctrl+Right moves 30 s", true, 100, 39, kCtrl, 1, 130, 0, false, false, 0, nullptr},
        {"Alt+Left moves back 60 s", true, 100, 37, kAlt, 1, 40, 0, false, false, 0, nullptr},
        {"Alt+Right near the end goes to the end", true, 150, 39, kAlt, 1, 200, 0, false, false, 0, nullptr},
        {"Ctrl+Shift+Right is no jump", true, 100, 39, kCtrl | kShift, 1, 100, 0, false, false, 0, nullptr},
        {"Alt+T opens the tag editor", true, 10, 'T', kAlt, 1, -1, 1, false, false, 0, nullptr},
        {"Ctrl+T opens the tag editor", true, 10, 'T', kCtrl, 1, -1, 1, false, false, 0, nullptr},
        {"Alt+T with the button disabled does nothing", true, 10, 'T', kAlt, 1, -1, 0, false, false, 0, "modifyButton"},
        {"Alt+N with the button disabled does nothing", true, 10, 'N', kAlt, 1, 10, 0, false, false, 0, "nextButton"},
        {"Shift+T does nothing", true, 10, 'T', kShift, 1, -1, 0, false, false, 0, nullptr},
        {"F12 twice leaves the box as it was", true, 10, 123, 0, 2, -1, 0, false, false, 2, nullptr},
        {"Space flips the current row's tick", true, 10, 32, 0, 1, -1, 0, false, true, 0, nullptr},
        {"Page Down pages the large layout's grid", true, 10, 34, 0, 1, -1, 0, true, false, 0, nullptr},
        {"Page Down does nothing in the small layout", false, 10, 34, 0, 1, -1, 0, false, false, 0, nullptr},
    };
    std::vector<StoredRow> rows;
    rows.reserve(40);
    const QString file = longSong();
    for (int i = 0; i < 40; ++i)
        rows.push_back({file, 0});
    addPlaylist(1, QStringLiteral("Long"), 1, rows);

    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        int tagEditorOpenings = 0;
        PlayAudio::services().showTagEditor
            = [&](const QString&, const PlayAudioServices::Placement&, bool) { ++tagEditorOpenings; };
        PlayAudio* player = openLarge(1);
        player->show();
        player->GetNextItem(false);
        ASSERT_TRUE(waitForLoad(player));
        ASSERT_EQ(player->Slider1()->Max(), 200);
        if (!c.large)
            player->SetSmall(true, false);
        int checkClicks = 0;
        QObject::connect(player->Check1(), &TransCheck::Click, player, [&] { ++checkClicks; });
        const int checkBefore = player->Check1()->Value();
        player->Slider1()->setValue(c.startSecond);
        if (c.disabled)
            player->button(QLatin1String(c.disabled))->setEnabled(false);
        const int firstRow = player->PlayList()->Row();
        const bool tickBefore = player->PlayList()->RowSel(firstRow);
        const int topBefore = player->PlayList()->TopRow();
        for (int p = 0; p < c.presses; ++p) {
            player->Form_KeyDown(c.key, c.shift);
            player->Form_KeyUp(c.key, c.shift);
        }
        EXPECT_EQ(player->Slider1()->Value(), c.second < 0 ? c.startSecond : c.second);
        EXPECT_EQ(tagEditorOpenings, c.tagEditorOpenings);
        EXPECT_EQ(player->PlayList()->TopRow() != topBefore, c.paged);
        EXPECT_EQ(player->PlayList()->RowSel(firstRow) != tickBefore, c.tickFlipped);
        EXPECT_EQ(checkClicks, c.checkClicks);
        EXPECT_EQ(player->Check1()->Value(), c.checkClicks == 1 ? 1 - checkBefore : checkBefore);
        player->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlayAudio::services() = PlayAudioServices();
    }
}

TEST_F(AudioCommandsTest, HomeStoresTheCornerAndEscCloses)
{
    addPlaylist(1, QStringLiteral("Any"), 0, {{QStringLiteral("/nowhere/a.wav"), 0}});
    PlayAudio* player = openLarge(1);
    player->move(700, 500);
    player->Form_KeyUp(36, 0);
    EXPECT_EQ(player->pos(),
        QPoint(platform::ui::TwipsToPixels(double(player->MinLeft())),
            platform::ui::TwipsToPixels(double(player->MinTop()))));
    EXPECT_EQ(Settings::Read(Settings::AudioTop), QString::number(player->MinTop()));
    EXPECT_EQ(Settings::Read(Settings::AudioLeft), QString::number(player->MinLeft()));
    player->Form_KeyUp(27, 0);
    EXPECT_EQ(PlayAudio::existing(), nullptr);
}

TEST_F(AudioCommandsTest, WindowMenuRunsTheTransportCommandsAndPassesTheRestOn)
{
    if (!mediaPresent())
        GTEST_SKIP() << "sox is not installed";
    OrvalenModule::FillHotkeyLetters();
    addPlaylist(1, QStringLiteral("Menu"), 0, {{longSong(), 0}});
    OrvalenModule::AudioPlayerActive = true;
    PlayAudio* player = openLarge(1);
    OrvalenModule::SetTransportActionHook([player](OrvalenModule::TransportAction action) {
        if (PlayAudio::existing() == player)
            player->RunTransportAction(action);
    });
    player->GetNextItem(false);
    ASSERT_TRUE(waitForLoad(player));
    ASSERT_EQ(player->AudioPlayer1()->PlayState(), 2);

    QStringList captions;
    for (QAction* a : player->Header()->SystemMenu()->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    ASSERT_GE(captions.size(), 8);
    // With no hotkey window loaded, each entry names the stored letter of the hotkey that runs
    // the same command: Rewind is hotkey 7 (R), Jump Backward 9 (B), Next 6 (N).
    EXPECT_EQ(captions.mid(0, 8),
        QStringList({QStringLiteral("Play (Ctrl+Alt+Y)"), QStringLiteral("Pause (Ctrl+Alt+P)"),
            QStringLiteral("Stop (Ctrl+Alt+S)"), QStringLiteral("Rewind/Previous Song (Ctrl+Alt+R)"),
            QStringLiteral("Jump Backward (Ctrl+Alt+B)"), QStringLiteral("Jump Forward (Ctrl+Alt+F)"),
            QStringLiteral("Skip to End/Next Song (Ctrl+Alt+N)"), QStringLiteral("-")}))
        << captions.join(QLatin1Char('|')).toStdString();

    SystemMonitor::SystemCommandEvent other(1018);
    QCoreApplication::sendEvent(player, &other);
    EXPECT_EQ(player->AudioPlayer1()->PlayState(), 2);
    SystemMonitor::SystemCommandEvent stop(1013);
    EXPECT_TRUE(QCoreApplication::sendEvent(player, &stop));
    EXPECT_EQ(player->AudioPlayer1()->PlayState(), 0);
    EXPECT_EQ(player->Slider1()->Value(), 0);
    OrvalenModule::SetTransportActionHook(nullptr);
}

// Four stored rows, the second without a path: the grid has three rows, and grid row 2 is
// PlaylistRow 3.
class TickTest : public AudioPlayerTest {
protected:
    void SetUp() override
    {
        AudioPlayerTest::SetUp();
        addPlaylist(7, QStringLiteral("Gap"), 3,
            {{QStringLiteral("/m/a.wav"), 0}, {QString(), 0}, {QStringLiteral("/m/c.wav"), 0},
                {QStringLiteral("/m/d.wav"), 0}});
        // Every update of a row is counted.
        auto& db = DatabaseOperations::DbConnection;
        ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE TickLog (PlaylistRow INTEGER)")));
        ASSERT_TRUE(
            db.execute(QStringLiteral("CREATE TRIGGER TickLogged AFTER UPDATE OF PlaylistSelected ON "
                                      "PlaylistFiles BEGIN INSERT INTO TickLog VALUES (NEW.PlaylistRow); END")));
    }
    // A click on a row's tick, as the user gives it.
    static void clickTick(DarkGrid* grid, int row)
    {
        const int y = 255 + (row - 1 - grid->TopRow()) * 210 + 100;
        QTest::mouseClick(
            grid, Qt::LeftButton, {}, QPoint(platform::ui::TwipsToPixels(80), platform::ui::TwipsToPixels(y)));
    }
    // Makes every update of stored row 4 fail: `raise` ABORT fails that statement alone,
    // ROLLBACK makes SQLite give up the whole transaction.
    static void failUpdatesOfRow4(const QString& raise)
    {
        ASSERT_TRUE(DatabaseOperations::DbConnection.execute(
            QStringLiteral("CREATE TRIGGER Refused BEFORE UPDATE ON PlaylistFiles WHEN NEW.PlaylistRow = 4 BEGIN "
                           "SELECT RAISE(%1, 'refused'); END")
                .arg(raise)));
    }
    static qint64 updates()
    {
        return DatabaseOperations::DbConnection.recordCount(QStringLiteral("SELECT * FROM TickLog")).value_or(-1);
    }
};

TEST_F(TickTest, TicksAreStoredUnderTheirOwnRowAndLoadingWritesNone)
{
    PlayAudio* player = openLarge(7);
    player->show();
    DarkGrid* grid = player->PlayList();
    ASSERT_EQ(grid->Rows(), 3);
    EXPECT_EQ(player->StoredRow(2), 3);
    PushButton* select = player->button(QStringLiteral("selectButton"));
    PushButton* deselect = player->button(QStringLiteral("deselectButton"));

    clickTick(grid, 2);
    EXPECT_TRUE(grid->RowSel(2));
    EXPECT_EQ(storedTicks(7), (std::map<qint64, int> {{1, 0}, {2, 0}, {3, 1}, {4, 0}}));
    EXPECT_TRUE(deselect->isEnabled());

    clickTick(grid, 2);
    EXPECT_EQ(storedTicks(7), (std::map<qint64, int> {{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    EXPECT_TRUE(select->isEnabled());
    EXPECT_FALSE(deselect->isEnabled());

    player->selectButton_Click();
    EXPECT_EQ(storedTicks(7), (std::map<qint64, int> {{1, 1}, {2, 0}, {3, 1}, {4, 1}}));
    EXPECT_FALSE(select->isEnabled());
    EXPECT_TRUE(deselect->isEnabled());

    // The window opened again on the same list reads the ticks without writing them back.
    player->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 before = updates();
    player = openLarge(7);
    EXPECT_EQ(player->PlayList()->RowsSelected(), 3);
    EXPECT_EQ(updates(), before);
}

TEST_F(TickTest, ATickThatCannotBeStoredGoesBack)
{
    failUpdatesOfRow4(QStringLiteral("ABORT"));
    PlayAudio* player = openLarge(7);
    player->show();
    DarkGrid* grid = player->PlayList();
    clickTick(grid, 3);
    EXPECT_FALSE(grid->RowSel(3));
    EXPECT_FALSE(player->button(QStringLiteral("deselectButton"))->isEnabled());
    player->selectButton_Click();
    EXPECT_TRUE(grid->RowSel(1));
    EXPECT_TRUE(grid->RowSel(2));
    EXPECT_FALSE(grid->RowSel(3));
    EXPECT_EQ(storedTicks(7), (std::map<qint64, int> {{1, 1}, {2, 0}, {3, 1}, {4, 0}}));
    // Each of the two clicks is told once, with the data file's reason.
    EXPECT_TRUE(waitFor([&] { return messages.size() >= 2; }, 10000));
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 2u);
    for (const audiotest::Message& message : messages)
        EXPECT_TRUE(message.prompt.endsWith(QStringLiteral("refused"))) << message.prompt.toStdString();
    // One row is still unticked: Select All stays on.
    EXPECT_TRUE(player->button(QStringLiteral("selectButton"))->isEnabled());
}

// Select All and Deselect All store every row's tick with one write of the data file, whatever
// the length of the list; a single tick is stored at once, also with one write.
TEST_F(TickTest, SelectAllAndDeselectAllStoreEveryTickInOneWrite)
{
    PlayAudio* player = openLarge(7);
    player->show();
    DarkGrid* grid = player->PlayList();

    quint32 writes = audiotest::dataFileWrites();
    player->selectButton_Click();
    EXPECT_EQ(audiotest::dataFileWrites(), writes + 1);
    EXPECT_EQ(storedTicks(7), (std::map<qint64, int> {{1, 1}, {2, 0}, {3, 1}, {4, 1}}));
    EXPECT_EQ(updates(), 3);
    EXPECT_EQ(grid->RowsSelected(), 3);

    // One row unticked by a click, then Deselect All: only the two rows still ticked change.
    writes = audiotest::dataFileWrites();
    clickTick(grid, 2);
    EXPECT_EQ(audiotest::dataFileWrites(), writes + 1);
    EXPECT_EQ(updates(), 4);
    writes = audiotest::dataFileWrites();
    player->deselectButton_Click();
    EXPECT_EQ(audiotest::dataFileWrites(), writes + 1);
    EXPECT_EQ(storedTicks(7), (std::map<qint64, int> {{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    EXPECT_EQ(updates(), 6);
    EXPECT_EQ(grid->RowsSelected(), 0);
    EXPECT_TRUE(player->button(QStringLiteral("selectButton"))->isEnabled());
    EXPECT_FALSE(player->button(QStringLiteral("deselectButton"))->isEnabled());

    // Nothing to change writes nothing.
    writes = audiotest::dataFileWrites();
    player->deselectButton_Click();
    EXPECT_EQ(audiotest::dataFileWrites(), writes);
}

// A failure that makes SQLite give up the whole transaction (a full disk, an I/O error; here a
// trigger's ROLLBACK at the third row) takes back the ticks stored before it too: the grid shows
// what the file holds.
TEST_F(TickTest, ATransactionGivenUpTakesEveryTickOfTheClickBack)
{
    failUpdatesOfRow4(QStringLiteral("ROLLBACK"));
    PlayAudio* player = openLarge(7);
    player->show();
    DarkGrid* grid = player->PlayList();
    player->selectButton_Click();
    EXPECT_EQ(grid->RowsSelected(), 0);
    EXPECT_EQ(storedTicks(7), (std::map<qint64, int> {{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    EXPECT_EQ(updates(), 0);
    EXPECT_TRUE(player->button(QStringLiteral("selectButton"))->isEnabled());
    EXPECT_FALSE(player->button(QStringLiteral("deselectButton"))->isEnabled());

    // The rows before it are stored by a click of their own.
    clickTick(grid, 1);
    EXPECT_TRUE(grid->RowSel(1));
    EXPECT_EQ(storedTicks(7), (std::map<qint64, int> {{1, 1}, {2, 0}, {3, 0}, {4, 0}}));
}

// Ticks the disk refuses: the data file on a disk that has filled up, or that is read-only. Each
// click (Select All, a row's own tick, Deselect All) tells the user once, in the message box,
// why; the grid shows what the file holds, as another reader of the file finds it.
TEST_F(TickTest, TicksTheDiskRefusesAreToldOncePerClickAndTheGridShowsTheFilesTicks)
{
    auto& db = DatabaseOperations::DbConnection;
    ASSERT_TRUE(db.execute(QStringLiteral("UPDATE PlaylistFiles SET PlaylistSelected = 1 WHERE PlaylistRow = 3")));
    const QString file = db.path();
    db.close();

    struct Refusal {
        const char* name;
        // Makes the disk refuse, the data file open or closed as it needs.
        std::function<bool(SmallDisk&)> refuse;
        QString reason;
    };
    const Refusal refusals[] = {
        {"a full disk", [](SmallDisk& disk) { return disk.fill(); }, QStringLiteral("full")},
        {"a read-only disk",
            [&](SmallDisk& disk) {
                if (PlayAudio* player = PlayAudio::existing())
                    player->Unload();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                db.close();
                return disk.makeReadOnly() && DatabaseOperations::OpenDatabase();
            },
            QStringLiteral("readonly")},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        QTemporaryDir place;
        ASSERT_TRUE(place.isValid());
        SmallDisk disk(place.path());
        if (!disk.mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here: " << disk.why().toStdString();
        // The data file moves onto the small disk, with one row of the list ticked.
        const QString moved = place.filePath(QFileInfo(file).fileName());
        ASSERT_TRUE(QFile::copy(file, moved));
        qputenv("ORVALEN_DATA_DIR", place.path().toUtf8());
        ASSERT_TRUE(DatabaseOperations::OpenDatabase());
        ASSERT_EQ(db.path(), moved);
        ASSERT_TRUE(refusal.refuse(disk));

        PlayAudio* player = openLarge(7);
        player->show();
        DarkGrid* grid = player->PlayList();
        ASSERT_EQ(grid->Rows(), 3);
        ASSERT_TRUE(grid->RowSel(2));
        // What another program reads in the file: the stored rows ticked, by PlaylistRow.
        const auto fileTicks = [&] {
            QByteArray out;
            testsupport::runProgram(QStringLiteral("sqlite3"),
                {moved,
                    QStringLiteral("SELECT PlaylistRow FROM PlaylistFiles WHERE PlaylistID = 7 AND PlaylistSelected "
                                   "ORDER BY PlaylistRow")},
                &out);
            return out.trimmed();
        };
        const auto gridTicks = [&] {
            QByteArray rows;
            for (int r = 1; r <= grid->Rows(); ++r) {
                if (grid->RowSel(r))
                    rows += (rows.isEmpty() ? "" : "\n") + QByteArray::number(player->StoredRow(r));
            }
            return rows;
        };
        struct Click {
            const char* name;
            std::function<void()> click;
        };
        const Click clicks[] = {
            {"Select All", [&] { player->selectButton_Click(); }},
            {"a row's tick", [&] { clickTick(grid, 1); }},
            {"Deselect All", [&] { player->deselectButton_Click(); }},
        };
        for (const Click& c : clicks) {
            SCOPED_TRACE(c.name);
            messages.clear();
            c.click();
            ASSERT_TRUE(waitFor([&] { return !messages.empty(); }, 10000)) << "nobody was told";
            // The click is over: nothing more comes of it.
            QCoreApplication::processEvents();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].prompt.contains(refusal.reason)) << messages[0].prompt.toStdString();
            EXPECT_EQ(messages[0].title, QStringLiteral("Audio Player"));
            EXPECT_EQ(fileTicks(), QByteArray("3"));
            EXPECT_EQ(gridTicks(), QByteArray("3"));
        }
        player->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        db.close();
    }
}

TEST_F(AudioPlayerTest, EmptyGridButtonsDoNothing)
{
    addPlaylist(3, QStringLiteral("Empty"), 0, {});
    PlayAudio* player = openLarge(3);
    player->selectButton_Click();
    player->deselectButton_Click();
    player->Form_KeyUp(32, 0);
    EXPECT_EQ(player->PlayList()->Rows(), 0);
    EXPECT_FALSE(player->pOption()->isEnabled());
}

TEST_F(AudioPlayerTest, TheMiddleHidesUnderTheSongWindowsAndTheGridRefitsAfter)
{
    std::vector<StoredRow> rows;
    rows.reserve(30);
    for (int i = 0; i < 30; ++i)
        rows.push_back({QStringLiteral("/m/song%1.wav").arg(i), 0});
    addPlaylist(4, QStringLiteral("Tall"), 0, rows);
    PlayAudio* player = openLarge(4);
    // Taller than the smallest large layout by ten rows.
    player->setHeight(player->Height() + 10 * PlayAudio::kRowHeight);
    player->show();
    DarkGrid* grid = player->PlayList();
    const QRect shown = grid->geometry();
    grid->setRow2(25);

    player->HideMiddle();
    EXPECT_FALSE(player->Slider1()->isVisible());
    EXPECT_FALSE(player->pOption()->isVisible());
    EXPECT_FALSE(player->button(QStringLiteral("switchButton"))->isVisible());
    EXPECT_EQ(qRound(controls::TopTwips(grid)), 4920);
    EXPECT_EQ(grid->geometry().bottom(), shown.bottom());

    player->ShowMiddle();
    EXPECT_TRUE(player->Slider1()->isVisible());
    EXPECT_TRUE(player->button(QStringLiteral("playButton"))->isVisible());
    EXPECT_EQ(grid->geometry(), shown);
    EXPECT_EQ(grid->Row(), 25);
    EXPECT_GE(25, grid->TopRow());
    EXPECT_LE(25, grid->BottomRow());
}

TEST_F(AudioPlayerTest, TheSelectorShowsItsFocusAndStepsWithinTheFourOrders)
{
    addPlaylist(5, QStringLiteral("Order"), 0, {{QStringLiteral("/m/a.wav"), 1}});
    PlayAudio* player = openLarge(5);
    player->show();
    player->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(player));
    QWidget* option = player->pOption();
    option->setFocus();
    ASSERT_TRUE(waitFor([&] { return player->OptionHasFocus(); }, 2000));
    const platform::ui::OleColor base
        = OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme).value_or(0);
    EXPECT_EQ(
        option->palette().color(QPalette::Window), platform::ui::ToQColor(CommonRoutines::AdjustColor(base, -40)));
    // White where it reads on the focus's shade; the default theme's grey takes black.
    EXPECT_EQ(player->pOptionText()->palette().color(QPalette::WindowText),
        platform::ui::ToQColor(platform::ui::ReadableOn(CommonRoutines::AdjustColor(base, -40), 0xFFFFFF)));
    EXPECT_EQ(player->pOptionText()->palette().color(QPalette::WindowText), QColor(Qt::black));

    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    };
    const Step steps[] = {
        {"Up at the first order stays", Qt::Key_Up, Qt::NoModifier, 0},
        {"Down", Qt::Key_Down, Qt::NoModifier, 1},
        {"Alt+Down does nothing", Qt::Key_Down, Qt::AltModifier, 1},
        {"Down", Qt::Key_Down, Qt::NoModifier, 2},
        {"Down", Qt::Key_Down, Qt::NoModifier, 3},
        {"Down at the last order stays", Qt::Key_Down, Qt::NoModifier, 3},
        {"Up", Qt::Key_Up, Qt::NoModifier, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The selector takes keys only while its window is the active one; a test beside this
        // one on the shared display can take the activation between two keys.
        if (!player->OptionHasFocus()) {
            player->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(player));
            option->setFocus();
            ASSERT_TRUE(waitFor([&] { return player->OptionHasFocus(); }, 2000));
        }
        QTest::keyClick(option, s.key, s.modifiers);
        EXPECT_EQ(player->PlaySequence, s.expected);
        EXPECT_EQ(player->pOptionText()->text(), OrvalenModule::PlayOrderNames.at(s.expected));
    }

    // The picture of the large layout with the selector focused, once the caption bar has
    // taken the active window's look (it checks every 100 ms).
    player->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(player));
    // The activation gives the position slider the focus first.
    QTest::qWait(300);
    option->setFocus();
    ASSERT_TRUE(waitFor([&] { return player->OptionHasFocus(); }, 2000));
    testsupport::expectMatchesReference(
        player, QStringLiteral("tests/players/audio"), QStringLiteral("large-layout-selector-focused"));

    player->button(QStringLiteral("playButton"))->SetFocus();
    ASSERT_TRUE(waitFor([&] { return !player->OptionHasFocus(); }, 2000));
    EXPECT_EQ(option->palette().color(QPalette::Window), platform::ui::ToQColor(base));
    EXPECT_EQ(player->pOptionText()->palette().color(QPalette::WindowText), QColor(Qt::black));
}

TEST_F(AudioPlayerTest, TheOrderPopUpHighlightsTheOrderAndStoresAChoice)
{
    addPlaylist(6, QStringLiteral("Pick"), 2, {{QStringLiteral("/m/a.wav"), 1}});
    OrvalenModule::AudioPlayerActive = true;
    PlayAudio* player = openLarge(6);
    player->show();
    player->pOptionButton_Click();
    SequenceOptions* popup = SequenceOptions::existing();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(OrvalenModule::SequenceOptionsOpen);
    EXPECT_EQ(popup->NewMenu1()->CurrentRow(), 2);
    EXPECT_EQ(popup->NewMenu1()->Rows(), 4);
    // Right under the selector, as wide as it less its button.
    const QPoint under = player->pOption()->mapToGlobal(QPoint(0, player->pOption()->height()));
    EXPECT_NEAR(popup->x(), under.x(), 1);
    EXPECT_NEAR(popup->y(), under.y() - 1, 1);

    // A second press closes it.
    player->pOptionButton_Click();
    EXPECT_EQ(SequenceOptions::existing(), nullptr);
    EXPECT_FALSE(OrvalenModule::SequenceOptionsOpen);

    player->pOptionButton_Click();
    popup = SequenceOptions::existing();
    ASSERT_NE(popup, nullptr);
    NewMenu* menu = popup->NewMenu1();
    QTest::mouseClick(menu, Qt::LeftButton, {},
        QPoint(platform::ui::TwipsToPixels(345), platform::ui::TwipsToPixels(45 + 1 * 225 + 112)));
    EXPECT_EQ(player->PlaySequence, 1);
    EXPECT_EQ(player->pOptionText()->text(), QStringLiteral("Sequential order, continuous play"));
    DbAccess::Rows stored = DatabaseOperations::DbConnection.rows(
        QStringLiteral("SELECT PlaylistSequence FROM PlaylistHeader WHERE PlaylistID = 6"));
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.int64(0).value_or(-1), 1);
    EXPECT_FALSE(OrvalenModule::SequenceOptionsOpen);

    // With neither player active, a choice only closes the pop-up.
    OrvalenModule::AudioPlayerActive = false;
    player->pOptionButton_Click();
    popup = SequenceOptions::existing();
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(popup->NewMenu1(), Qt::LeftButton, {},
        QPoint(platform::ui::TwipsToPixels(345), platform::ui::TwipsToPixels(45 + 3 * 225 + 112)));
    EXPECT_EQ(player->PlaySequence, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SequenceOptions::existing(), nullptr);
}

} // namespace

namespace {

// Songs that exist but are no audio: the start of the list is refused with one message, and the
// list does not go on to the next bad song behind the box.
TEST_F(AudioPlayerTest, APlaylistOfBadSongsGivesOneMessage)
{
    if (!mediaPresent())
        GTEST_SKIP() << "sox is not installed";
    const QString text = testsupport::MediaFixtures::instance().textAsMp3();
    std::vector<StoredRow> rows;
    rows.reserve(3);
    for (int i = 0; i < 3; ++i) {
        const QString path = m_data.filePath(QStringLiteral("bad%1.mp3").arg(i));
        QFile::copy(text, path);
        rows.push_back({path, 0});
    }
    addPlaylist(2, QStringLiteral("Bad"), 1, rows);
    // The box is modal: events go on while it is up, as they do under the user's box.
    MsgDefs::SetTestResponder([this](const QString& prompt, int flags, const QString& title) {
        messages.push_back({prompt, flags, title});
        waitFor([] { return false; }, 800);
        return 1;
    });
    PlayAudio* player = openLarge(2);
    player->show();
    player->GetNextItem(false);
    // The opens run away from the window's thread: the first box comes when they have failed,
    // and in the time it took to come, no second one does.
    QElapsedTimer firstCame;
    firstCame.start();
    ASSERT_TRUE(waitFor([&] { return !messages.empty(); }, 10000));
    const qint64 quiet = std::max<qint64>(1500, firstCame.elapsed());
    QElapsedTimer since;
    since.start();
    while (messages.size() < 2 && since.elapsed() < quiet)
        waitFor([] { return false; }, 20);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].prompt, QStringLiteral("An invalid audio file was selected"));
    EXPECT_EQ(player->PlayList()->Row(), 1);
}

} // namespace

namespace {

// Eject with no CD drive closes the media only: the playing file stops as the stop button stops
// it, and the playlist stays on its row instead of going on.
TEST_F(AudioPlayerTest, EjectWithoutADriveStopsWithoutMovingOn)
{
    if (!mediaPresent())
        GTEST_SKIP() << "sox is not installed";
    qputenv("ORVALEN_CD_DEVICES", QByteArray());
    addPlaylist(9, QStringLiteral("Eject"), 1, {{song(QStringLiteral("a"), 3), 0}, {song(QStringLiteral("b"), 3), 0}});
    PlayAudio* player = openLarge(9);
    player->GetNextItem(false);
    ASSERT_TRUE(waitForLoad(player));
    ASSERT_EQ(player->AudioPlayer1()->PlayState(), 2);
    player->ejectButton_Click();
    EXPECT_FALSE(player->PressedStop);
    waitFor([] { return false; }, 1000);
    EXPECT_NE(player->AudioPlayer1()->PlayState(), 2);
    EXPECT_EQ(player->PlayList()->Row(), 1);
    EXPECT_EQ(CommonRoutines::GetFileTitle(player->SaveCmdLine), QStringLiteral("a"));
    qunsetenv("ORVALEN_CD_DEVICES");
}

} // namespace
