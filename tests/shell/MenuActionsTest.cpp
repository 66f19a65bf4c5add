// The main form's transport, jump, volume and window actions over recording stand-ins of the
// players and the notices: which player an action reaches, the rules of each, and what it leaves
// alone.

#include <QAction>
#include <QApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../engine/MixerTestSupport.h"
#include "MenuFixture.h"
#include "engine/MixerModule.h"
#include "shell/ActionServices.h"
#include "shell/VolumeRules.h"
#include "uiservices/MsgDefs.h"
#include "uiservices/StartupTables.h"

namespace {

using OrvalenModule::TransportAction;

// The audio player's members as plain values; every call that changes something is logged.
class AudioDouble final : public AudioTransport {
public:
    // In the cases below 2 stands for playing and 1 for paused.
    int state = 2;
    // Past the first three seconds, so a restart stays with the song unless a case sets an earlier
    // time.
    QString time = QStringLiteral("00:10");
    // With the page step of 6 a skip back lands on 4, clear of the limit at 0; cases that want a
    // limit set their own value.
    int value = 10;
    int max = 60;
    int largeChange = 6;
    // The middle of three rows, so a move either way is possible until a case puts the row at an
    // edge.
    int row = 2;
    int rows = 3;
    bool playlistMode = true;
    bool minimized = false;
    QStringList log;

    int PlayState() const override { return state; }
    void Play() override { log << QStringLiteral("play"); }
    void Pause() override { log << QStringLiteral("pause"); }
    void Stop() override { log << QStringLiteral("stop"); }
    void SetPositionTimer(bool on) override { log << (on ? QStringLiteral("timer on") : QStringLiteral("timer off")); }
    QString CurrentTime() const override { return time; }
    int Value() const override { return value; }
    int Max() const override { return max; }
    int LargeChange() const override { return largeChange; }
    // Keeps the new value as well as logging it, so a later read within the same action sees the
    // moved slider.
    void SetValue(int seconds) override
    {
        value = seconds;
        log << QStringLiteral("slider %1").arg(seconds);
    }
    // Logged apart from the slider, because some actions move only the slider and others also move
    // the media; the expected lists tell the two apart.
    void SetCurrentPosition(int seconds) override { log << QStringLiteral("position %1").arg(seconds); }
    int Row() const override { return row; }
    int Rows() const override { return rows; }
    void SetRow(int r) override
    {
        row = r;
        log << QStringLiteral("row %1").arg(r);
    }
    bool AudioPlaylistMode() const override { return playlistMode; }
    void GetPrevItem() override { log << QStringLiteral("previous"); }
    void GetNextItem() override { log << QStringLiteral("next"); }
    bool Minimized() const override { return minimized; }
};

// Records the calls to the CD player in order. PlayTrack does not change the current track, so a
// test sets the track itself before each move.
class CdDouble final : public CdTransport {
public:
    int track = 1;
    int tracks = 3;
    QStringList log;
    void Run(TransportAction action) override { log << QStringLiteral("cd action %1").arg(int(action)); }
    void Jump(int seconds, bool forward) override
    {
        // The direction becomes a sign: 30 seconds back is logged as "cd jump -30".
        log << QStringLiteral("cd jump %1%2").arg(forward ? QLatin1Char('+') : QLatin1Char('-')).arg(seconds);
    }
    int CurrentTrack() const override { return track; }
    int NmbrTracks() const override { return tracks; }
    void PlayTrack(int t) override { log << QStringLiteral("cd track %1").arg(t); }
};

// Adds the action services to the menu fixture. Calls land in separate lists: each player's own
// log, the notices here, and the fixture's log for the balloons.
class MenuActionsTest : public menutest::MenuFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it creates the menu and installs its own balloon callbacks, which
        // the last two assignments here replace with ones that only log.
        MenuFixture::SetUp();
        ActionServices& a = Menu::actions();
        // The flag that hides the fixture's window also hides the transport, so a test unloads the
        // whole player by clearing audioLoaded.
        a.audio = [this] { return audioLoaded ? &audio : static_cast<AudioTransport*>(nullptr); };
        a.cd = [this] { return cdLoaded ? &cd : static_cast<CdTransport*>(nullptr); };
        a.unloadSongPopup = [this] { notices << QStringLiteral("song notice unloaded"); };
        a.popupVolume = [this](const QString& text) { notices << QStringLiteral("volume notice: ") + text; };
        a.replaceVolumeText = [this](const QString& text) { notices << QStringLiteral("volume text: ") + text; };
        Menu::players().audio.displayBalloon = [this] { log << QStringLiteral("audio balloon"); };
        Menu::players().cd.displayBalloon = [this] { log << QStringLiteral("CD balloon"); };
    }
    void TearDown() override
    {
        // The services are static and their callbacks capture this fixture, so they are dropped
        // before it goes away. The popup flag is global too and would send the next test's volume
        // text down the replace path.
        Menu::actions() = ActionServices();
        OrvalenModule::VolumePopupVisible = false;
        MenuFixture::TearDown();
    }

    AudioDouble audio;
    CdDouble cd;
    QStringList notices;
};

// One row of the table below. An empty arrange leaves the default player as it is; act takes a
// Menu member function or a lambda, since std::function can call both with a Menu pointer.
struct AudioCase {
    const char* name;
    std::function<void(AudioDouble&)> arrange;
    std::function<void(Menu*)> act;
    QStringList expected;
};

// Each case is one action, the player's state before it and the exact calls expected, in order.
// The limits are worked through with numbers: 10 - 6 = 4 and 6 - 6 = 0 for a skip back, 55 + 6 =
// 61 held at 60 for a skip forward, 3 - 5 held at 0 and 50 + 30 = 80 held at 60 for the jumps. The
// restart changes its meaning between 00:02 and 00:03.
TEST_F(MenuActionsTest, TheAudioPlayerFollowsEachActionsRule)
{
    const std::vector<AudioCase> cases = {
        {"play starts the media and its position timer", {}, &Menu::HotkeyPlay_HotkeyPressed,
            {QStringLiteral("play"), QStringLiteral("timer on")}},
        {"pause while playing stops the timer, then pauses", {}, &Menu::HotkeyPause_HotkeyPressed,
            {QStringLiteral("timer off"), QStringLiteral("pause")}},
        {"pause while paused plays", [](AudioDouble& a) { a.state = 1; }, &Menu::HotkeyPause_HotkeyPressed,
            {QStringLiteral("play"), QStringLiteral("timer on")}},
        {"stop", {}, &Menu::HotkeyStop_HotkeyPressed, {QStringLiteral("stop")}},
        {"restart at 00:02 goes to the previous song", [](AudioDouble& a) { a.time = QStringLiteral("00:02"); },
            &Menu::HotkeyRewind_HotkeyPressed, {QStringLiteral("previous")}},
        {"restart at 00:03 restarts the song", [](AudioDouble& a) { a.time = QStringLiteral("00:03"); },
            &Menu::HotkeyRewind_HotkeyPressed, {QStringLiteral("slider 0")}},
        {"skip back by the page step", {}, &Menu::HotkeyFastBack_HotkeyPressed,
            {QStringLiteral("slider 4"), QStringLiteral("position 4")}},
        {"skip back near the start stops at 0", [](AudioDouble& a) { a.value = 6; },
            &Menu::HotkeyFastBack_HotkeyPressed, {QStringLiteral("slider 0"), QStringLiteral("position 0")}},
        {"skip forward with less than a step left goes to the end", [](AudioDouble& a) { a.value = 55; },
            &Menu::HotkeyFastForward_HotkeyPressed, {QStringLiteral("slider 60"), QStringLiteral("position 60")}},
        {"next in a playlist", {}, &Menu::HotkeyNext_HotkeyPressed, {QStringLiteral("next")}},
        {"next on a single file runs it to its end", [](AudioDouble& a) { a.playlistMode = false; },
            &Menu::HotkeyNext_HotkeyPressed, {QStringLiteral("slider 60")}},
        {"left on the first row does nothing", [](AudioDouble& a) { a.row = 1; }, &Menu::HotKeyArrowLeft_HotkeyPressed,
            {}},
        {"right on the last row does nothing", [](AudioDouble& a) { a.row = 3; }, &Menu::HotKeyArrowRight_HotkeyPressed,
            {}},
        {"right moves one row", {}, &Menu::HotKeyArrowRight_HotkeyPressed, {QStringLiteral("row 3")}},
        {"jump back 5 from 3 s gives 0", [](AudioDouble& a) { a.value = 3; }, [](Menu* m) { m->JumpBackward(5); },
            {QStringLiteral("slider 0"), QStringLiteral("position 0")}},
        {"jump back 5 from 6 s gives 1", [](AudioDouble& a) { a.value = 6; }, [](Menu* m) { m->JumpBackward(5); },
            {QStringLiteral("slider 1"), QStringLiteral("position 1")}},
        {"jump forward stops at the end", [](AudioDouble& a) { a.value = 50; }, [](Menu* m) { m->JumpForward(30); },
            {QStringLiteral("slider 60"), QStringLiteral("position 60")}},
        {"jumps do nothing while minimised", [](AudioDouble& a) { a.minimized = true; },
            [](Menu* m) { m->JumpForward(5); }, {}},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new double also empties the log and undoes the slider and row changes of the case
        // before.
        audio = AudioDouble();
        // Calling an empty std::function would throw, and several cases have nothing to arrange.
        if (c.arrange)
            c.arrange(audio);
        OrvalenModule::AudioPlayerActive = true;
        CommonRoutines::CdPlayerActive = true; // the audio player is tested first
        c.act(menu);
        EXPECT_EQ(audio.log, c.expected);
        // The CD log is not cleared between cases, so one stray call would show in every case
        // after it.
        EXPECT_TRUE(cd.log.isEmpty()) << cd.log.join(u',').toStdString();
    }
}

TEST_F(MenuActionsTest, TheFirstSixShowTheSongNoticeAndNextAndRowMovesCloseIt)
{
    using Action = void (Menu::*)();
    // The notice column tells whether the action shows the song notice, the unloads column whether
    // it closes one already open.
    struct Case {
        const char* name;
        Action action;
        bool notice;
        bool unloads;
    };
    const Case cases[] = {
        {"play", &Menu::HotkeyPlay_HotkeyPressed, true, false},
        {"pause", &Menu::HotkeyPause_HotkeyPressed, true, false},
        {"stop", &Menu::HotkeyStop_HotkeyPressed, true, false},
        {"restart", &Menu::HotkeyRewind_HotkeyPressed, true, false},
        {"skip back", &Menu::HotkeyFastBack_HotkeyPressed, true, false},
        {"skip forward", &Menu::HotkeyFastForward_HotkeyPressed, true, false},
        {"next", &Menu::HotkeyNext_HotkeyPressed, false, true},
        {"left", &Menu::HotKeyArrowLeft_HotkeyPressed, false, true},
        {"right", &Menu::HotKeyArrowRight_HotkeyPressed, false, true},
    };
    // The notice shows for a minimised player (the song notice's own rule).
    audioPlayer.showMinimized();
    // The second round shows which effects need a player: the balloon does, while closing the song
    // notice happens either way.
    for (bool anyPlayer : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (anyPlayer ? " with the audio player" : " with no player"));
            log.clear();
            notices.clear();
            // Earlier actions move the slider and the row, so each case starts again from row 2 of
            // 3 at 10 seconds.
            audio = AudioDouble();
            // Only the active flag changes. The player is still loaded in the second round, so the
            // empty logs show that the flag alone keeps the actions from reaching it.
            OrvalenModule::AudioPlayerActive = anyPlayer;
            // Through a local: GCC's null check on `(menu->*action)()` with `menu` a member of
            // the fixture's base tests the wrong pointer and stops the sanitizer build.
            Menu* const target = menu;
            (target->*c.action)();
            // The name comes from the callback set in SetUp, which logs and opens no real notice.
            EXPECT_EQ(log.contains(QStringLiteral("audio balloon")), c.notice && anyPlayer);
            EXPECT_EQ(notices.contains(QStringLiteral("song notice unloaded")), c.unloads);
            if (!anyPlayer) {
                EXPECT_TRUE(audio.log.isEmpty());
                EXPECT_TRUE(cd.log.isEmpty());
            }
        }
    }
}

TEST_F(MenuActionsTest, TheCdPlayerRunsItsPartAndMovesTracksWithoutWrapping)
{
    // The audio flag has to be off, since with both flags set the audio player would take the
    // actions.
    OrvalenModule::AudioPlayerActive = false;
    CommonRoutines::CdPlayerActive = true;
    const TransportAction all[] = {TransportAction::Play, TransportAction::Pause, TransportAction::Stop,
        TransportAction::Rewind, TransportAction::FastBack, TransportAction::FastForward, TransportAction::Next};
    // These go through the menu's transportAction service by number, not through the hotkey
    // methods. The expected list pins the numbers, Play being 0 and Next 6.
    for (TransportAction action : all)
        Menu::services().transportAction(int(action));
    menu->JumpBackward(30);
    menu->JumpForward(60);
    // On the first track the left arrow must do nothing and the right one asks for track 2. The
    // double keeps its track, so it is still 1 afterwards.
    cd.track = 1;
    menu->HotKeyArrowLeft_HotkeyPressed();
    menu->HotKeyArrowRight_HotkeyPressed();
    // On the last of three tracks the right arrow must do nothing and the left one asks for track
    // 2. The list therefore ends with exactly two "cd track 2" entries, one from each edge; a move
    // that wrapped would add a third.
    cd.track = 3;
    menu->HotKeyArrowRight_HotkeyPressed();
    menu->HotKeyArrowLeft_HotkeyPressed();
    const QStringList expected = {QStringLiteral("cd action 0"), QStringLiteral("cd action 1"),
        QStringLiteral("cd action 2"), QStringLiteral("cd action 3"), QStringLiteral("cd action 4"),
        QStringLiteral("cd action 5"), QStringLiteral("cd action 6"), QStringLiteral("cd jump -30"),
        QStringLiteral("cd jump +60"), QStringLiteral("cd track 2"), QStringLiteral("cd track 2")};
    EXPECT_EQ(cd.log, expected);
    EXPECT_TRUE(audio.log.isEmpty());
}

// Checks the rules as plain functions from one percentage to the next, without a mixer or a sound
// server.
TEST_F(MenuActionsTest, VolumeStepsFollowTheirRules)
{
    struct Case {
        const char* name;
        int (*rule)(int);
        int from;
        int to;
    };
    // The steps of five go to the next multiple, not by a fixed amount: 37 goes down to 35 or up
    // to 40, while 35, already a multiple, goes on to 30 or 40. Values near the ends, such as 3
    // going down and 97 going up, land exactly on 0 and 100.
    const Case cases[] = {
        {"down 1 at 0 stays", &VolumeRules::Down1, 0, 0},
        {"down 1", &VolumeRules::Down1, 37, 36},
        {"up 1 at 100 stays", &VolumeRules::Up1, 100, 100},
        {"up 1", &VolumeRules::Up1, 0, 1},
        {"down to 5s from 37", &VolumeRules::Down5, 37, 35},
        {"down to 5s from 35", &VolumeRules::Down5, 35, 30},
        {"down to 5s from 5", &VolumeRules::Down5, 5, 0},
        {"down to 5s from 3", &VolumeRules::Down5, 3, 0},
        {"down to 5s from 1", &VolumeRules::Down5, 1, 0},
        {"down to 5s at 0 stays", &VolumeRules::Down5, 0, 0},
        {"up to 5s from 37", &VolumeRules::Up5, 37, 40},
        {"up to 5s from 35", &VolumeRules::Up5, 35, 40},
        {"up to 5s from 95", &VolumeRules::Up5, 95, 100},
        {"up to 5s from 96", &VolumeRules::Up5, 96, 100},
        {"up to 5s from 97", &VolumeRules::Up5, 97, 100},
        {"up to 5s from 0", &VolumeRules::Up5, 0, 5},
        {"up to 5s at 100 stays", &VolumeRules::Up5, 100, 100},
    };
    // Rules and values are independent of each other, so cases can be added or moved freely.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rule(c.from), c.to);
    }
}

TEST_F(MenuActionsTest, WithNoSoundServerAVolumeStepCountsTheReadAsZeroAndWritesNothing)
{
    // Points the sound client at a socket that does not exist. The variable gets its earlier value
    // back when this object is destroyed at the end of the body, after the mixer has been closed.
    menutest::EnvValue server("PULSE_SERVER", QByteArray("unix:/nonexistent/orvalen-test/native"));
    // A mixer still open from before would keep its connection, so it is closed to make the next
    // open use the changed variable.
    MixerModule::CloseMixer();
    // If this open succeeded, the key presses below would turn the volume of a real server, so the
    // test stops here.
    ASSERT_FALSE(MixerModule::OpenMixer(0));
    audioPlayer.hide();
    // One step of five and one step of one. Both start from a read that counts as 0 and stay at 0,
    // so both show "0 Percent", each after closing the song notice.
    menu->HotKeyVolDown2_HotkeyPressed();
    menu->HotKeyVolDown_HotkeyPressed();
    EXPECT_EQ(notices,
        QStringList({QStringLiteral("song notice unloaded"), QStringLiteral("volume notice: 0 Percent"),
            QStringLiteral("song notice unloaded"), QStringLiteral("volume notice: 0 Percent")}));
    // While the notice shows, its text is replaced in place; the mute leaves the song notice.
    notices.clear();
    OrvalenModule::VolumePopupVisible = true;
    menu->HotKeyMute_HotkeyPressed();
    // Exactly one entry: a call that closed the song notice would add a second. The assertion also
    // guards the access to the first element.
    ASSERT_EQ(notices.size(), 1);
    // Only the prefix is compared, which shows that the replace path was taken whatever the text
    // after it says.
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("volume text: "))) << notices[0].toStdString();
    MixerModule::CloseMixer();
}

// The default sink's volume in per cent and its mute, as the sound server's own tool reads them.
int sinkVolume()
{
    QByteArray out;
    if (testsupport::runProgram(
            QStringLiteral("pactl"), {QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@")}, &out)
        != 0)
        return -1;
    // Takes the first percentage in the output, which is the first channel's when the tool lists
    // several. Both a failed run and output without a percentage give -1, a value no real volume
    // has, so callers can test for less than 0.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+)%")).match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Returns whether the tool accepted the change. The last percent sign in the pattern is literal,
// so 37 is sent as "37%".
bool setSinkVolume(int percent)
{
    return testsupport::runProgram(QStringLiteral("pactl"),
               {QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"),
                   QStringLiteral("%1%").arg(percent)})
        == 0;
}

TEST_F(MenuActionsTest, VolumeKeysOnTheSoundServerWriteWhatTheyShow)
{
    // Runs only where a server is named explicitly and answers. Without the variable the tool
    // would fall back to the session's default server, and this test changes the volume it finds.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || sinkVolume() < 0)
        GTEST_SKIP() << "no sound server";
    // The mixer's own tests turn the same sink's volume in another binary meanwhile.
    const mixertest::SharedServerLock serverLock;
    // Done under the lock, which is held to the end of the body, so the open, the volume changes
    // and the reads all happen while no other holder uses the sink.
    MixerModule::CloseMixer();
    ASSERT_TRUE(MixerModule::OpenMixer(0));
    struct Case {
        const char* name;
        void (Menu::*action)();
        int from;
        int to;
    };
    // From and to are the sink's real volume before and after the key. The last case leaves it at
    // 51, which the mute check after the loop relies on.
    const Case cases[] = {
        {"down to 5s from 37", &Menu::HotKeyVolDown2_HotkeyPressed, 37, 35},
        {"down at 0 writes nothing", &Menu::HotKeyVolDown_HotkeyPressed, 0, 0},
        {"up to 5s from 96", &Menu::HotKeyVolUp2_HotkeyPressed, 96, 100},
        {"up 1", &Menu::HotKeyVolUp_HotkeyPressed, 50, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting volume is set with the outside tool, so the action has to read it from the
        // server and not from something the mixer remembered.
        ASSERT_TRUE(setSinkVolume(c.from));
        notices.clear();
        Menu* const target = menu; // through a local, as above
        (target->*c.action)();
        // Read back with the outside tool, so this checks what reached the server and the next
        // check what was shown to the user.
        EXPECT_EQ(sinkVolume(), c.to);
        // Entry 0 is the closing of the song notice and entry 1 the volume. A missing entry gives
        // an empty string here, so the comparison fails without an invalid access.
        EXPECT_EQ(notices.value(1), QStringLiteral("volume notice: %1 Percent").arg(c.to));
    }
    // Mute shows "Muted"; a second press while the notice shows replaces its text.
    notices.clear();
    // Starts unmuted, so that the first press mutes and the second unmutes. The 51 in the expected
    // text is the volume left by the last case above.
    MixerModule::SetMixerSwitch(MixerModule::MasterMute, false);
    menu->HotKeyMute_HotkeyPressed();
    // The callback for the notice only records its text, so the flag that says it is showing has
    // to be set by hand.
    OrvalenModule::VolumePopupVisible = true;
    menu->HotKeyMute_HotkeyPressed();
    EXPECT_EQ(
        notices, QStringList({QStringLiteral("volume notice: Muted"), QStringLiteral("volume text: 51 Percent")}));
    MixerModule::CloseMixer();
}

TEST_F(MenuActionsTest, TheWindowActionsShowMinimiseKeepOnTopAndSearch)
{
    if (MixerModule::GetSoundDevices() == 0)
        GTEST_SKIP() << "no sound server";
    // Answers each message with the same value, so no dialog waits for a user. It is taken out
    // again at the end of the body because it is set for the whole program.
    MsgDefs::SetTestResponder([](const QString&, int, const QString&) { return 7; });
    // The callbacks below hold references to this list and to other locals, so nothing may call
    // them once the body has returned. The fixture's TearDown replaces both sets of services.
    QStringList calls;
    ActionServices& a = Menu::actions();
    // Read through the callback at each key press, so a change here switches the layout for the
    // next press.
    int largeSize = 3;
    a.audioLargeSize = [&] { return largeSize; };
    // The player minimised to the tray gives the tray's audio entry back, as the real one does.
    a.minimizeAudio = [&] {
        calls << QStringLiteral("minimise");
        audioPlayer.showMinimized();
        entry("mnuAudio")->setEnabled(true);
    };
    // These only record their names; the order of the entries is part of what is checked later.
    a.unloadSearch = [&] { calls << QStringLiteral("search unloaded"); };
    a.unloadTagEditor = [&] { calls << QStringLiteral("tag editor unloaded"); };
    a.audioSearchButton = [&] { calls << QStringLiteral("search button"); };
    a.openFreeSearch = [&](const QString& heading, int left, int top) {
        calls << QStringLiteral("free search '%1' at %2,%3").arg(heading).arg(left).arg(top);
    };
    a.focusSearch = [&] { calls << QStringLiteral("search focus"); };
    bool onTopRecord = false;
    // Hands out the address of the flag, so the action can both read and write it. Windows other
    // than the audio player get null.
    a.itsOnTop = [&](QWidget* w) { return w == &audioPlayer ? &onTopRecord : nullptr; };
    Menu::players().audio.showControls = [&] { calls << QStringLiteral("sliders shown"); };
    Menu::players().audio.setLarge = [&](bool) { calls << QStringLiteral("large layout"); };
    // The saved place of the search window, which must come back unchanged in the free search
    // entries below.
    OrvalenModule::FindSongLeft = 1200;
    OrvalenModule::FindSongTop = 900;

    {
        SCOPED_TRACE("the playlist key three times");
        // Starts with no player loaded, so the first press has to open one. The single playlist
        // with id 1 is also the selected one, which leads to "audio plays 1" in the fixture's log.
        audioLoaded = false;
        OrvalenModule::AudioPlayerActive = false;
        entry("mnuMinToTray")->setChecked(true);
        playlistIds = {1};
        selectedInDatabase = 1;
        // The first press opens the player, the second minimises it and the third brings it back.
        // The checks after them show that the return starts no playback again and that one
        // minimise was enough.
        menu->HotKeyPlaylist_HotkeyPressed();
        menu->HotKeyPlaylist_HotkeyPressed();
        EXPECT_TRUE(audioPlayer.isMinimized());
        menu->HotKeyPlaylist_HotkeyPressed();
        EXPECT_FALSE(audioPlayer.isMinimized());
        EXPECT_EQ(log.count(QStringLiteral("audio plays 1")), 1) << "opened once, through the tray's action";
        EXPECT_EQ(calls.last(), QStringLiteral("sliders shown"));
        EXPECT_EQ(calls.count(QStringLiteral("minimise")), 1);
        EXPECT_EQ(calls.count(QStringLiteral("search unloaded")), 1);
        calls.clear();
        // The small layout always takes the tray's action, never the minimise.
        largeSize = 1;
        menu->HotKeyPlaylist_HotkeyPressed();
        EXPECT_FALSE(calls.contains(QStringLiteral("minimise")));
        largeSize = 3;
        // A disabled tray entry minimises whatever the state.
        entry("mnuAudio")->setEnabled(false);
        calls.clear();
        menu->HotKeyPlaylist_HotkeyPressed();
        EXPECT_EQ(calls.last(), QStringLiteral("minimise"));
        entry("mnuAudio")->setEnabled(true);
    }
    {
        SCOPED_TRACE("on top pressed twice returns to the first state, minimised does nothing");
        // The on-top action ignores a minimised player, so the window has to be restored before it
        // is tested.
        audioPlayer.showNormal();
        entry("mnuOntop")->setChecked(false);
        menu->HotKeyOnTop_HotkeyPressed();
        // Two places have to agree after each press: the record reached through itsOnTop and the
        // flag of the window itself.
        EXPECT_TRUE(onTopRecord);
        EXPECT_TRUE(audioPlayer.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        menu->HotKeyOnTop_HotkeyPressed();
        EXPECT_FALSE(onTopRecord);
        EXPECT_FALSE(audioPlayer.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The player is off top at this point, so an action that wrongly ran would turn on the
        // record and the menu's tick.
        audioPlayer.showMinimized();
        menu->HotKeyOnTop_HotkeyPressed();
        EXPECT_FALSE(onTopRecord);
        EXPECT_FALSE(entry("mnuOntop")->isChecked());
    }
    {
        SCOPED_TRACE("the search");
        // Relies on the block before, which leaves the player minimised.
        calls.clear();
        menu->HotKeyPlaylistSearch_HotkeyPressed();
        // The whole list is compared, so this also shows that the search button was not used for a
        // minimised player.
        EXPECT_EQ(calls, QStringList({QStringLiteral("free search 'Playlist Search Criteria' at 1200,900")}));
        EXPECT_TRUE(audioPlayer.isMinimized()) << "the player stays minimised";
        calls.clear();
        // With the player on screen the search goes through its own button instead of the free
        // window. Triggering the menu entry also covers its connection to the action.
        audioPlayer.showNormal();
        entry("mnuSearchPlaylist")->trigger();
        EXPECT_EQ(calls, QStringList({QStringLiteral("search button")}));
        calls.clear();
        // With no active player the key first opens one in the large layout and minimises it, then
        // opens the free search and gives it the focus. The order matters, since the whole list is
        // compared.
        OrvalenModule::AudioPlayerActive = false;
        menu->HotKeyPlaylistSearch_HotkeyPressed();
        EXPECT_EQ(calls,
            QStringList({QStringLiteral("large layout"), QStringLiteral("minimise"),
                QStringLiteral("free search 'Playlist Search Criteria' at 1200,900"), QStringLiteral("search focus")}));
        EXPECT_TRUE(OrvalenModule::AudioPlayerActive);
        calls.clear();
        // During an exit the key must do nothing. The flag is global, so it is cleared before the
        // check and does not outlast this step.
        CommonRoutines::ExitInProgress = true;
        menu->HotKeyPlaylistSearch_HotkeyPressed();
        CommonRoutines::ExitInProgress = false;
        EXPECT_TRUE(calls.isEmpty());
    }
    MsgDefs::SetTestResponder(nullptr);
}

} // namespace
