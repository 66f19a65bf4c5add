/*
 * Follows the sleep timer window from loading to closing: what it takes from the settings, how the
 * toggle starts the countdown and the music, how the ticks hand over to the end countdown, and
 * which keys and buttons change the stored values. Settings are written before load(), since the
 * window reads them there. Time passes only through tickAfter(), which moves the fixture's clock
 * and runs the tick handler. Once the window hands over or closes, its pointer is not used again;
 * the tests ask SleepTimer::existing() instead.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "CdImageFixture.h"
#include "SleepTestSupport.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransRadio.h"
#include "controls/input/NumberBox.h"
#include "uiservices/WindowServices.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

using sleeptest::SleepFixture;

namespace {

// A null value leaves the setting unwritten, so the window has to fall back to its default.
void writeSetting(const Settings::Setting& setting, const char* value)
{
    if (value)
        Settings::Write(setting, QString::fromUtf8(value));
}

} // namespace

class SleepTimerTest : public SleepFixture { };

TEST_F(SleepTimerTest, LoadsSwitchedOffFromTheSettings)
{
    // Option 1 ticks the playlist, 2 the CD, and another number neither. With nothing stored the
    // window starts with 30 minutes and the playlist.
    const struct {
        const char* name;
        const char* minutes;
        const char* option;
        const char* shutdown;
        double expectedMinutes;
        bool playlistTicked;
        bool cdTicked;
        int expectedCheck;
    } cases[] = {
        {"nothing stored", nullptr, nullptr, nullptr, 30, true, false, 0},
        {"stored choices", "45", "2", "1", 45, false, true, 1},
        {"an option that names neither", "30", "7", "0", 30, false, false, 0},
        {"minutes above the range stay until the box is left", "5000", "1", "0", 5000, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new, empty settings store for each row; otherwise the first row's "nothing stored"
        // would hold only because it runs first.
        testsupport::ScopedConfigDir config;
        writeSetting(Settings::SleepMinutes, c.minutes);
        writeSetting(Settings::SleepPlayOption, c.option);
        writeSetting(Settings::SleepWindowsShutdown, c.shutdown);
        // The flag is off by default, so finding it set in SavedMasterMute shows that loading
        // copied the current mute.
        muted = true;
        SleepTimer* timer = load();
        EXPECT_EQ(timer->sleepButton->Caption(), SleepTimer::kTurnOn);
        EXPECT_FALSE(timer->IsOn());
        EXPECT_FALSE(timer->Timer3->isActive());
        EXPECT_EQ(timer->windowTitle(), QStringLiteral(" Sleep Timer"));
        EXPECT_EQ(timer->lblMessage->text(), QStringLiteral("Orvalen sleep timer"));
        // 5000 is shown as stored: loading does not clamp, only leaving the box does.
        EXPECT_EQ(timer->SleepTime->Value(), c.expectedMinutes);
        EXPECT_EQ(timer->playOption[1]->Value(), c.playlistTicked);
        EXPECT_EQ(timer->playOption[2]->Value(), c.cdTicked);
        EXPECT_EQ(timer->playlistButton->TabStop(), c.playlistTicked);
        EXPECT_EQ(timer->Check1->Value(), c.expectedCheck);
        EXPECT_TRUE(OrvalenModule::SavedMasterMute) << "the mute as found at load";
        timer->Unload();
        // Unload leaves the deletion to a posted event; handling it here removes the old window
        // before the next row loads its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(SleepTimer::existing(), nullptr);
    }
}

TEST_F(SleepTimerTest, TurningOnShowsTheMinutesAtOnceAndHandsOverWithOneLeft)
{
    // 7 names neither source, so turning on starts no music and needs no data file.
    Settings::Write(Settings::SleepPlayOption, QStringLiteral("7"));
    SleepTimer* timer = load();
    timer->sleepButton_Click();
    EXPECT_TRUE(timer->IsOn());
    EXPECT_TRUE(timer->Timer3->isActive());
    EXPECT_EQ(timer->lblMessage->text(), QStringLiteral("30 minutes remaining"));
    EXPECT_EQ(timer->windowTitle(), QStringLiteral("Sleep in 30 minutes"));
    EXPECT_EQ(trayCaption, QStringLiteral("Turn Off Sleep Timer"));
    EXPECT_TRUE(timer->SleepTime->isVisible()) << "the box comes back after the toggle";

    // The end lies at 22:30:10. Tick 1 at 22:01:10 leaves 29 minutes and tick 28 at 22:28:10
    // leaves 2, which is the last value the window shows.
    for (int tick = 1; tick <= 28; ++tick) {
        ASSERT_TRUE(tickAfter(timer, 60)) << "tick " << tick;
        const QString minutes = QString::number(30 - tick);
        EXPECT_EQ(timer->windowTitle(), QStringLiteral("Sleep in ") + minutes + QStringLiteral(" minutes"));
        EXPECT_EQ(timer->lblMessage->text(), minutes + QStringLiteral(" minutes remaining"));
    }
    // At 22:29:10 one minute is left. The end countdown takes over that minute, so this window
    // never shows "1 minutes".
    EXPECT_FALSE(tickAfter(timer, 60)) << "the 29th tick finds one minute left";
    EXPECT_EQ(SleepTimer::existing(), nullptr);
    SleepExecute* execute = SleepExecute::existing();
    ASSERT_NE(execute, nullptr);
    EXPECT_TRUE(execute->isVisible());
    EXPECT_TRUE(execute->Timer1->isActive());
    EXPECT_EQ(execute->CounterDisplay->text(), QStringLiteral("60"));
    EXPECT_TRUE(execute->ShutdownMessage->isHidden()) << "no shut-down asked for";
    EXPECT_FALSE(OrvalenModule::SleepTimerRunning);
    EXPECT_TRUE(sleepEntryEnabled);
}

TEST_F(SleepTimerTest, LateTicksHandOverAtOnceAndNeverShowNegativeMinutes)
{
    // The hand-over comes at one minute left or fewer, not at exactly one. A tick five hours late
    // finds 30 - 300 = -270 minutes, and it too must hand over instead of showing that number.
    const struct {
        const char* name;
        int secondsLate;
        bool handsOver;
        const char* message;
    } cases[] = {
        {"a tick on time", 60, false, "29 minutes remaining"},
        {"a boundary crossed before the end's minute", 29 * 60 - 10, true, nullptr},
        {"at the end", 30 * 60, true, nullptr},
        {"a suspended computer, hours later", 5 * 3600, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::Write(Settings::SleepPlayOption, QStringLiteral("0"));
        SleepTimer* timer = load();
        // The clock is not set back between rows; turning on counts its 30 minutes from wherever
        // it now stands.
        timer->sleepButton_Click();
        EXPECT_EQ(tickAfter(timer, c.secondsLate), !c.handsOver);
        if (c.handsOver) {
            EXPECT_EQ(SleepTimer::existing(), nullptr);
            ASSERT_NE(SleepExecute::existing(), nullptr);
            // The end countdown must go as well, or the next row would find the old one.
            SleepExecute::existing()->Unload();
        } else {
            EXPECT_EQ(timer->lblMessage->text(), QString::fromUtf8(c.message));
            timer->Unload();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SleepTimerTest, AOneMinuteSettingHandsOverInsideTheToggleWithoutTouchingTheGoneWindow)
{
    // One minute is already the hand-over value, so the first display update inside the toggle
    // unloads the window while its click handler is still running. What the handler normally does
    // afterwards, starting the music and unmuting, must then not happen.
    Settings::Write(Settings::SleepMinutes, QStringLiteral("1"));
    // A playable playlist is there on purpose: without it, the empty call list below would prove
    // nothing about the early hand-over.
    openDataFile();
    addSelectedPlaylist(QStringLiteral("Night"), 2);
    muted = true;
    SleepTimer* timer = load();
    EXPECT_EQ(timer->SleepTime->Value(), 1) << "read unchanged; only leaving the box clamps";
    timer->sleepButton_Click();
    // Deletes the old window for real, so the checks below run with it gone and not merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SleepTimer::existing(), nullptr);
    ASSERT_NE(SleepExecute::existing(), nullptr);
    EXPECT_TRUE(SleepExecute::existing()->Timer1->isActive()) << "the end countdown runs on";
    EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(muted) << "no music started, so the mute stays";
}

TEST_F(SleepTimerTest, TurningOffLeavesTheMusicAndTheMuteAlone)
{
    openDataFile();
    addSelectedPlaylist(QStringLiteral("Night"), 3);
    muted = true;
    SleepTimer* timer = load();
    timer->sleepButton_Click();
    EXPECT_EQ(calls, QStringList {QStringLiteral("openAudioPlaylist")});
    EXPECT_FALSE(muted) << "turning on unmutes";
    EXPECT_TRUE(OrvalenModule::SavedMasterMute);
    // Turning on has opened the playlist and written the mute. Both lists are emptied so that what
    // follows shows only what turning off does.
    calls.clear();
    muteWrites.clear();

    timer->sleepButton_Click();
    EXPECT_FALSE(timer->IsOn());
    EXPECT_FALSE(timer->Timer3->isActive());
    EXPECT_EQ(timer->windowTitle(), QStringLiteral(" Sleep Timer"));
    EXPECT_EQ(timer->lblMessage->text(), QStringLiteral("Orvalen sleep timer"));
    EXPECT_EQ(trayCaption, QStringLiteral("Turn On Sleep Timer"));
    // Turning off stops the countdown but lets the music play on and does not bring back the saved
    // mute; that is left to closing the window.
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(muteWrites.empty());
}

TEST_F(SleepTimerTest, TurningOnStartsTheChosenMusic)
{
    testsupport::CdImageFixture images;
    const QString audio = images.makeAudio(QStringLiteral("audio"));
    const QString data = images.makeData(QStringLiteral("data"));
    if (audio.isEmpty() || data.isEmpty())
        GTEST_SKIP() << "the CD images could not be made";
    // The data disc comes first, so the window must look past a drive it cannot play to reach the
    // audio disc.
    testsupport::ScopedCdDevices devices({data, audio});

    // Each row gives a source and its state, with the calls or the one message that must follow.
    // -1 creates no playlist and 0 an empty one; both lead to the same message. A CD player that
    // is already playing is left alone, without a call or a message.
    const struct {
        const char* name;
        const char* option;
        int playlistFiles; // -1: no playlist at all
        QStringList cdDrives;
        bool cdPlayerActive;
        QStringList expectedCalls;
        const char* expectedMessage;
    } cases[] = {
        {"a playlist with files", "1", 3, {}, false, {QStringLiteral("openAudioPlaylist")}, nullptr},
        {"no playlist rows", "1", -1, {}, false, {}, "No playlists are available"},
        {"a playlist without files", "1", 0, {}, false, {}, "No playlists are available"},
        {"an option that names neither", "7", 3, {}, false, {}, nullptr},
        {"the CD and no drive", "2", -1, {}, false, {}, "No CD drives are available"},
        {"the CD and only a data disc", "2", -1, {data}, false, {}, "The CD drive is not ready"},
        {"the data disc passed over for the audio disc", "2", -1, {data, audio}, false,
            {QStringLiteral("unloadAudioPlayer"), QStringLiteral("loadCdPlayer ") + audio}, nullptr},
        {"the CD player already playing", "2", -1, {audio}, true, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedConfigDir config;
        QTemporaryDir dataDir;
        // A separate data file for each row, so that a playlist from an earlier row cannot satisfy
        // "no playlist rows".
        qputenv("ORVALEN_DATA_DIR", dataDir.path().toUtf8());
        openDataFile();
        if (c.playlistFiles >= 0)
            addSelectedPlaylist(QStringLiteral("Night"), c.playlistFiles);
        Settings::Write(Settings::SleepPlayOption, QString::fromUtf8(c.option));
        drives = c.cdDrives;
        CommonRoutines::CdPlayerActive = c.cdPlayerActive;
        // A leftover value that starting the CD must clear; it is checked after the click for the
        // rows that choose the CD while its player is idle.
        CommonRoutines::CommandLine = QStringLiteral("stale");
        calls.clear();
        messages.clear();
        muted = true;

        SleepTimer* timer = load();
        timer->sleepButton_Click();
        // The whole list is compared, so the order counts: the audio player closes before the CD
        // player loads.
        EXPECT_EQ(calls, c.expectedCalls);
        if (c.expectedMessage) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].prompt, QString::fromUtf8(c.expectedMessage));
            EXPECT_EQ(messages[0].flags, 48);
            EXPECT_EQ(messages[0].title, QStringLiteral("Sleep Timer"));
        } else {
            // The streamed text is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(messages.empty()) << messages.front().prompt.toStdString();
        }
        EXPECT_FALSE(muted) << "turning on always unmutes";
        if (QString::fromUtf8(c.option) == QLatin1String("2") && !c.cdPlayerActive) {
            EXPECT_TRUE(CommonRoutines::CommandLine.isEmpty()) << "no track path is left pending";
        }
        timer->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The connection is shared; it is closed here so that the next row can open its own file
        // and this row's directory can be removed.
        DatabaseOperations::DbConnection.close();
        CommonRoutines::CdPlayerActive = false;
    }
}

TEST_F(SleepTimerTest, AnOptionClickWhileOnRestartsTheMusicFromTheNewSource)
{
    openDataFile();
    addSelectedPlaylist(QStringLiteral("Night"), 2);
    SleepTimer* timer = load();
    // The tick and the click handler are two separate steps here: the option is set first, then
    // the handler stores it and, while the timer is on, changes the music.
    timer->playOption[2]->setValue(true);
    timer->playOption_Click(2);
    EXPECT_EQ(Settings::Read(Settings::SleepPlayOption), QStringLiteral("2"));
    EXPECT_TRUE(calls.isEmpty()) << "nothing plays while off";

    timer->sleepButton_Click();
    // Turning on with the CD chosen and no drive in the list has shown a message and written the
    // mute. Clearing the lists leaves only the effect of the next option click.
    messages.clear();
    calls.clear();
    muteWrites.clear();
    timer->playOption[1]->setValue(true);
    timer->playOption_Click(1);
    EXPECT_EQ(Settings::Read(Settings::SleepPlayOption), QStringLiteral("1"));
    // Both players are closed before the new source opens, whichever of them was in use, so two
    // sources cannot play at once.
    EXPECT_EQ(calls,
        (QStringList {QStringLiteral("unloadAudioPlayer"), QStringLiteral("unloadCdPlayer"),
            QStringLiteral("openAudioPlaylist")}));
    EXPECT_TRUE(muteWrites.empty()) << "an option click leaves the mute alone";
}

TEST_F(SleepTimerTest, ResetMovesTheEndAndTheCaptionFollowsAtTheNextTick)
{
    Settings::Write(Settings::SleepPlayOption, QStringLiteral("0"));
    SleepTimer* timer = load();
    timer->resetButton_Click();
    EXPECT_FALSE(timer->IsOn()) << "reset while off only moves the focus";

    timer->sleepButton_Click();
    // Ten minutes bring the clock to 22:10:10 and the display from 30 to 20.
    for (int tick = 0; tick < 10; ++tick)
        ASSERT_TRUE(tickAfter(timer, 60));
    EXPECT_EQ(timer->windowTitle(), QStringLiteral("Sleep in 20 minutes"));
    timer->resetButton_Click();
    // Reset moves the end to 22:40:10 and rewrites the label at once, but the title changes only
    // in the tick. The next one, at 22:11:10, finds 29 minutes, so the title goes from 20 to 29
    // without showing 30.
    EXPECT_EQ(timer->lblMessage->text(), QStringLiteral("30 minutes remaining"));
    EXPECT_EQ(timer->windowTitle(), QStringLiteral("Sleep in 20 minutes"));
    EXPECT_EQ(timer->SleepEnd(), now.addSecs(30 * 60));
    ASSERT_TRUE(tickAfter(timer, 60));
    EXPECT_EQ(timer->windowTitle(), QStringLiteral("Sleep in 29 minutes"));
}

TEST_F(SleepTimerTest, TheArrowsStepTheBoxAndTheSettingFollows)
{
    SleepTimer* timer = load();
    // The steps build on each other, starting from the default of 30, so their order matters. From
    // 15 the next multiple down would be 0, which the minimum turns into 5; from 5 the way up
    // leads back to 15.
    const struct {
        const char* name;
        bool up;
        int expected;
    } steps[] = {
        {"up from 30", true, 45},
        {"down", false, 30},
        {"down", false, 15},
        {"down to the minimum", false, 5},
        {"down stays", false, 5},
        {"up from the minimum", true, 15},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.up)
            timer->UpDown1_UpClick();
        else
            timer->UpDown1_DownClick();
        EXPECT_EQ(timer->SleepTime->Value(), s.expected);
        // The setting is written with each arrow click, not first when the window closes.
        EXPECT_EQ(Settings::Read(Settings::SleepMinutes), QString::number(s.expected));
    }
}

TEST_F(SleepTimerTest, UnloadingPutsTheMuteBackOnlyWhenNoPlayerNeedsTheSound)
{
    // The saved mute returns only if the audio entry is enabled and no CD player is active. If
    // either condition fails, the sound stays on as turning on left it.
    const struct {
        const char* name;
        bool audioEntry;
        bool cdPlayerActive;
        bool restored;
    } cases[] = {
        {"closed while on", true, false, true},
        {"the CD player plays on", true, true, false},
        {"no audio entry", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::Write(Settings::SleepPlayOption, QStringLiteral("0"));
        // Set before loading, because the window remembers the mute it finds there; turning on
        // then clears it, and closing has something to restore.
        muted = true;
        SleepTimer* timer = load();
        timer->sleepButton_Click();
        ASSERT_FALSE(muted);
        audioEntryEnabled = c.audioEntry;
        CommonRoutines::CdPlayerActive = c.cdPlayerActive;
        // Forced off so that the true below must come from the closing.
        sleepEntryEnabled = false;
        timer->Header_FormClose();
        EXPECT_EQ(muted, c.restored);
        EXPECT_TRUE(sleepEntryEnabled);
        EXPECT_FALSE(OrvalenModule::SleepTimerRunning);
        EXPECT_EQ(SleepTimer::existing(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Back to the fixture's defaults, since the next row loads its window before it sets its
        // own values.
        audioEntryEnabled = true;
        CommonRoutines::CdPlayerActive = false;
    }
}

TEST_F(SleepTimerTest, OpeningTheWindowInTheLastMinuteEndsTheCountdownWithoutItsEndActions)
{
    Settings::Write(Settings::SleepPlayOption, QStringLiteral("0"));
    muted = true;
    SleepTimer* timer = load();
    timer->sleepButton_Click();
    // A single step of 29 minutes leaves one and is enough for the hand-over.
    ASSERT_FALSE(tickAfter(timer, 29 * 60));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(SleepExecute::existing(), nullptr);
    // Turning on has already written the mute; only writes made by reopening the window are of
    // interest from here on.
    muteWrites.clear();

    // Loading the sleep timer removes a running end countdown without closing the players or
    // asking for a power-off. It also saves the mute anew: the first load saved true, turning on
    // cleared the mute, and so this load saves false.
    SleepTimer* reopened = load();
    EXPECT_EQ(SleepExecute::existing(), nullptr);
    EXPECT_FALSE(reopened->IsOn());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(muteWrites.empty());
    EXPECT_FALSE(OrvalenModule::SavedMasterMute) << "the current, unmuted state is the one saved";
}

TEST_F(SleepTimerTest, TheActivationMarksTheWindowOpenAndChecksThePlaylist)
{
    // The data file is new and nothing has been added, so the playlist has no files to play.
    openDataFile();
    SleepTimer* timer = load();
    timer->Form_Activate();
    EXPECT_TRUE(OrvalenModule::SleepTimerRunning);
    EXPECT_FALSE(timer->playOption[1]->Enabled()) << "the selected playlist is empty";
    EXPECT_TRUE(timer->playOption[1]->Value()) << "the option may stay ticked";
    addSelectedPlaylist(QStringLiteral("Night"), 1);
    // The playlist is looked at again on each activation, so one filled in the meantime becomes
    // selectable without reopening the window.
    timer->Form_Activate();
    EXPECT_TRUE(timer->playOption[1]->Enabled());
}

TEST_F(SleepTimerTest, MinutesOutsideTheRangeAreBroughtInWhenTheToggleEndsTheTyping)
{
    // The stored number passes through loading unchanged and is brought into 5 to 900 when the box
    // loses the focus: 5000 becomes 900 and 2 becomes 5. Text that is no number is already read as
    // 30.
    const struct {
        const char* name;
        const char* stored;
        const char* message;
    } cases[] = {
        {"above the range", "5000", "900 minutes remaining"},
        {"below the range", "2", "5 minutes remaining"},
        {"no number: the stored minutes read as their default", "abc", "30 minutes remaining"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::Write(Settings::SleepPlayOption, QStringLiteral("0"));
        Settings::Write(Settings::SleepMinutes, QString::fromUtf8(c.stored));
        SleepTimer* timer = load();
        // The box must really hold the focus, because the clamping depends on leaving it.
        // Activating the window and handling the pending events makes setFocus() take effect
        // before the click.
        QApplication::setActiveWindow(timer);
        timer->SleepTime->setFocus();
        QCoreApplication::processEvents();
        // The focus may lie on an editor inside the box and not on the box itself, so both are
        // accepted.
        ASSERT_TRUE(timer->SleepTime->isAncestorOf(QApplication::focusWidget()) || timer->SleepTime->hasFocus());
        timer->sleepButton_Click();
        EXPECT_EQ(timer->lblMessage->text(), QString::fromUtf8(c.message));
        // The title takes its number from the first word of the expected message: "900 minutes
        // remaining" gives "Sleep in 900 minutes".
        EXPECT_EQ(timer->windowTitle(),
            QStringLiteral("Sleep in ") + QString::fromUtf8(c.message).section(QLatin1Char(' '), 0, 0)
                + QStringLiteral(" minutes"));
        timer->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SleepTimerTest, HomeCentresTheWindowAndClosingSavesWhereItIs)
{
    SleepTimer* timer = load();
    QApplication::setActiveWindow(timer);
    timer->sleepButton->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(timer->sleepButton->hasFocus());
    // A known place away from the centre, so that the Home key has something to change.
    controls::SetLeftTwips(timer, 300);
    controls::SetTopTwips(timer, 450);
    QTest::keyClick(timer->sleepButton, Qt::Key_Home);
    // The centre depends on the screen, so the position is read back and compared with the
    // settings instead of with fixed numbers. It must already be stored here, while the window is
    // still open.
    const double left = controls::LeftTwips(timer);
    const double top = controls::TopTwips(timer);
    EXPECT_NE(left, 300);
    EXPECT_EQ(Settings::Read(Settings::SleepTimerLeft).toDouble(), left);
    EXPECT_EQ(Settings::Read(Settings::SleepTimerTop).toDouble(), top);

    // Moving the window by itself is not what is checked; the new place must reach the settings
    // through the closing by Esc.
    controls::SetLeftTwips(timer, 1200);
    controls::SetTopTwips(timer, 900);
    QTest::keyClick(timer->sleepButton, Qt::Key_Escape);
    EXPECT_EQ(SleepTimer::existing(), nullptr) << "Esc closes the window";
    EXPECT_EQ(Settings::Read(Settings::SleepTimerLeft), QStringLiteral("1200"));
    EXPECT_EQ(Settings::Read(Settings::SleepTimerTop), QStringLiteral("900"));
}

// The keys the window leaves to the program reach its shared handler: F1 the welcome help, F6 and
// F7 the volume, F8 the mute, Ctrl+F the file search.
TEST_F(SleepTimerTest, TheSharedKeysReachTheProgram)
{
    OrvalenModule::WindowServiceHooks& hooks = OrvalenModule::WindowHooks();
    // A copy, because `hooks` refers to the program's own object. The lambdas below capture local
    // variables by reference, so the originals must be back before this test returns.
    const OrvalenModule::WindowServiceHooks saved = hooks;
    QAction help;
    QAction search;
    QStringList done;
    QObject::connect(&help, &QAction::triggered, [&] { done << QStringLiteral("help"); });
    QObject::connect(&search, &QAction::triggered, [&] { done << QStringLiteral("search"); });
    // The handler asks for a tray entry by name and triggers the action it gets. The two local
    // actions stand in for help and search; other names get null.
    hooks.trayEntry = [&](const QString& name) -> QAction* {
        if (name == QLatin1String("mnuShowHelp"))
            return &help;
        return name == QLatin1String("mnuSearch") ? &search : nullptr;
    };
    hooks.stepVolume = [&](qint16 direction) { done << QStringLiteral("volume %1").arg(direction); };
    hooks.toggleMute = [&] { done << QStringLiteral("mute"); };
    SleepTimer* timer = load();
    // Keys go to the button, which needs an active window and the focus; the window then passes on
    // those it does not use itself.
    QApplication::setActiveWindow(timer);
    timer->sleepButton->setFocus();
    QCoreApplication::processEvents();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* action;
    } cases[] = {{Qt::Key_F1, Qt::NoModifier, "help"}, {Qt::Key_F6, Qt::NoModifier, "volume -1"},
        {Qt::Key_F7, Qt::NoModifier, "volume 1"}, {Qt::Key_F8, Qt::NoModifier, "mute"},
        {Qt::Key_F, Qt::ControlModifier, "search"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Emptied for each key, so that the comparison also fails if one key press sets off two
        // actions.
        done.clear();
        QTest::keyClick(timer->sleepButton, c.key, c.modifiers);
        EXPECT_EQ(done, QStringList {QString::fromLatin1(c.action)});
    }
    // None of these keys may close the window, unlike Esc.
    EXPECT_NE(SleepTimer::existing(), nullptr);
    // The checks in the loop do not end the test on failure, so this line is reached even when a
    // key does the wrong thing.
    hooks = saved;
}
