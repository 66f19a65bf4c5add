// The tray's alarm, sleep and hotkey entries, the help texts built at start-up, the first-run
// guide's placements, the help window's size and the Exit entry with its question and the
// windows that may refuse.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "MenuFixture.h"
#include "help/HelpScreen.h"
#include "services/Settings.h"
#include "shell/FirstTimeGuide.h"
#include "shell/WelcomeTexts.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/MsgDefs.h"
#include "uiservices/StartupTables.h"
#include "widgets/PushButton.h"

namespace {

// Triggers the tray menu's entries and checks what they set in motion, with recorders in place of
// the windows behind them. ShellEntriesTest puts lambdas into the menu's service tables that
// append to calls, or to boxes for a message, so a test can compare the whole sequence, order
// included. Other lambdas play the windows' state: whether the sleep timer is open and on, and
// whether the editor or the options refuse to close. The remaining tests need no menu: they
// compare help texts with files and check placement and size arithmetic.
QByteArray fixture(const char* name)
{
    QFile file(testsupport::sourceDir() + QStringLiteral("/tests/shell/fixtures/") + QLatin1String(name));
    // A file that cannot be opened gives an empty array instead of an error, so the caller has to
    // check for that.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(WelcomeTexts, TheThreeTextsMatchTheirFixturesByteForByte)
{
    struct Case {
        const char* name;
        QString text;
        const char* file;
    };
    const Case cases[] = {
        {"welcome", WelcomeTexts::Welcome(), "welcome.txt"},
        {"options with layered windows", WelcomeTexts::Options(true), "options-layered.txt"},
        {"options without layered windows", WelcomeTexts::Options(false), "options.txt"},
        {"playlist", WelcomeTexts::Playlist(), "playlist.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = fixture(c.file);
        // Without this, an empty text would match a fixture that could not be read.
        EXPECT_FALSE(expected.isEmpty());
        // The file is opened without text translation, so its CRLF pairs reach the comparison
        // unchanged.
        EXPECT_EQ(c.text.toUtf8(), expected);
        // Every break is CRLF and no text ends with one.
        EXPECT_FALSE(c.text.contains(QRegularExpression(QStringLiteral("[^\\r]\\n"))));
        EXPECT_FALSE(c.text.endsWith(QLatin1Char('\n')));
    }
    EXPECT_FALSE(WelcomeTexts::Options(false).contains(QStringLiteral("Appearance (Transparency)")));
}

class ShellEntriesTest : public menutest::MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // A reference to the menu's own table: the assignments below take effect in the menu
        // directly.
        TimerServices& t = Menu::timers();
        t.showAlarm = [this] { calls << QStringLiteral("alarm shown"); };
        t.loadAlarm = [this] { calls << QStringLiteral("alarm loaded"); };
        t.unloadAlarm = [this] { calls << QStringLiteral("alarm unloaded"); };
        // Null stands for a sleep window that is not open. Once showSleep has run, the same call
        // returns the widget.
        t.sleepWindow = [this] { return sleepOpen ? &sleepWindow : nullptr; };
        t.showSleep = [this] {
            calls << QStringLiteral("sleep shown");
            sleepOpen = true;
        };
        t.sleepButtonClick = [this] {
            calls << QStringLiteral("sleep switch");
            sleepOn = !sleepOn;
        };
        // The caption names what the next click would do, so it reads "Turn &Off" while the timer
        // is on.
        t.sleepButtonCaption = [this] { return sleepOn ? QStringLiteral("Turn &Off") : QStringLiteral("Turn &On"); };
        t.unloadSleep = [this] { calls << QStringLiteral("sleep unloaded"); };
        t.loadHotkeys = [this] { calls << QStringLiteral("hotkeys loaded"); };
        t.showTrayMessage = [this](const QString& first, const QString& second) {
            calls << QStringLiteral("notice: %1 / %2").arg(first, second);
        };
        t.unloadTrayMessage = [this] { calls << QStringLiteral("notice unloaded"); };
        Menu::services().startHotkeys = [this] { calls << QStringLiteral("hotkeys on"); };
        Menu::services().stopHotkeys = [this] { calls << QStringLiteral("hotkeys off"); };
        ExitServices& e = Menu::exits();
        // An unload hook returns nothing; a refusal travels back through the global
        // UnloadCancelled. It is written on each call, so an earlier refusal cannot linger into
        // the next one.
        e.unloadPlaylistEditor = [this] {
            calls << QStringLiteral("editor unloaded");
            CommonRoutines::UnloadCancelled = editorRefuses;
        };
        e.focusPlaylistEditor = [this] { calls << QStringLiteral("editor focus"); };
        e.unloadOptions = [this] {
            calls << QStringLiteral("options unloaded");
            CommonRoutines::UnloadCancelled = optionsRefuses;
        };
        e.focusOptions = [this] { calls << QStringLiteral("options focus"); };
        Menu::players().audio.unload = [this] { calls << QStringLiteral("audio unloaded"); };
        Menu::players().cd.unload = [this] { calls << QStringLiteral("CD unloaded"); };
        MsgDefs::SetTestResponder([this](const QString& prompt, int flags, const QString& title) {
            // Prompt, flags and title go into one string, so a single comparison covers all three.
            boxes << QStringLiteral("%1|%2|%3").arg(prompt).arg(flags).arg(title);
            return answer;
        });
    }
    void TearDown() override
    {
        MsgDefs::SetTestResponder(nullptr);
        // These hooks capture the fixture, so empty tables replace them before it is destroyed.
        Menu::timers() = TimerServices();
        Menu::exits() = ExitServices();
        CommonRoutines::ExitInProgress = false;
        CommonRoutines::UnloadCancelled = false;
        MenuFixture::TearDown();
    }

    QStringList calls;
    QStringList boxes;
    QWidget sleepWindow;
    bool sleepOpen = false;
    bool sleepOn = false;
    bool editorRefuses = false;
    bool optionsRefuses = false;
    // 7 is the answer No, which stops the exit; the exit test switches to 6 to let it go on.
    int answer = 7;
};

TEST_F(ShellEntriesTest, TurningTheAlarmOffTellsItTurningItOnLoadsItQuietly)
{
    Settings::Write(Settings::AlarmStatus, QStringLiteral("On"));
    // The caption is set by hand to agree with the stored "On", so the trigger below is a
    // turn-off.
    entry("mnuAlarmStartStop")->setText(QStringLiteral("Turn Off Alarm Clock"));
    entry("mnuAlarmStartStop")->trigger();
    // The old notice is unloaded before the new one is shown.
    EXPECT_EQ(calls,
        QStringList({QStringLiteral("alarm unloaded"), QStringLiteral("notice unloaded"),
            QStringLiteral("notice: The Orvalen alarm clock / has been turned off.")}));
    EXPECT_EQ(Settings::Read(Settings::AlarmStatus), QStringLiteral("Off"));
    EXPECT_EQ(entry("mnuAlarmStartStop")->text(), QStringLiteral("Turn On Alarm Clock"));
    EXPECT_FALSE(CommonRoutines::ExitInProgress);

    calls.clear();
    // The hotkey handler toggles the same state as the entry. Turning on unloads the alarm clock
    // before loading it and shows no notice.
    menu->HotKeyAlarmClock_HotkeyPressed();
    EXPECT_EQ(calls, QStringList({QStringLiteral("alarm unloaded"), QStringLiteral("alarm loaded")}));
    EXPECT_EQ(Settings::Read(Settings::AlarmStatus), QStringLiteral("On"));
    EXPECT_EQ(entry("mnuAlarmStartStop")->text(), QStringLiteral("Turn Off Alarm Clock"));

    calls.clear();
    // While the program is exiting, the alarm and sleep entries must do nothing, or they could
    // reopen windows during the shutdown.
    CommonRoutines::ExitInProgress = true;
    for (const char* name : {"mnuAlarmOpen", "mnuAlarmStartStop", "mnuSleepOpen", "mnuSleepStartStop"})
        entry(name)->trigger();
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u',').toStdString();
}

TEST_F(ShellEntriesTest, TurningTheSleepTimerOnOpensItStartsItAndTellsIt)
{
    entry("mnuSleepStartStop")->trigger();
    // Without a sound device the entry does not open the sleep window, and the rest of the
    // sequence cannot be checked. The recorded boxes tell why.
    if (calls.value(0) != QStringLiteral("sleep shown"))
        GTEST_SKIP() << "no sound device: " << boxes.join(u',').toStdString();
    EXPECT_EQ(calls,
        QStringList({QStringLiteral("sleep shown"), QStringLiteral("sleep switch"), QStringLiteral("notice unloaded"),
            QStringLiteral("notice: The Orvalen sleep timer / has been turned on.")}));
    calls.clear();
    // The window is open and the timer on from the first part, so "sleep shown" is absent this
    // time and the notice says off.
    menu->HotKeySleepTimer_HotkeyPressed();
    EXPECT_EQ(calls,
        QStringList({QStringLiteral("sleep switch"), QStringLiteral("notice unloaded"),
            QStringLiteral("notice: The Orvalen sleep timer / has been turned off.")}));
}

TEST_F(ShellEntriesTest, TheHotkeyEntryStartsAndStopsThemAndMirrorsTheOptionsBoxWithoutApply)
{
    // The hooks below capture these locals by reference, so they must be removed before the test
    // returns.
    bool optionsOpen = true;
    bool saveEnabled = false;
    QStringList boxesSet;
    ToggleServices& options = Menu::toggleServices();
    options.optionsOpen = [&] { return optionsOpen; };
    options.optionsSaveEnabled = [&] { return saveEnabled; };
    options.setOptionsSaveEnabled = [&](bool on) { saveEnabled = on; };
    options.setOptionsCheck = [&](const QString& control, int box, bool checked) {
        saveEnabled = true; // the box's own click handler marks a change
        boxesSet << QStringLiteral("%1(%2)=%3").arg(control).arg(box).arg(checked);
    };
    // Triggering a checkable action flips its tick first, so starting unticked makes the first
    // trigger turn the hotkeys on and the second turn them off.
    entry("mnuHotkeys")->setChecked(false);
    entry("mnuHotkeys")->trigger();
    EXPECT_TRUE(entry("mnuHotkeys")->isChecked());
    EXPECT_TRUE(entry("mnuHotkeyChange")->isEnabled());
    EXPECT_EQ(Settings::Read(Settings::EnableHotkeys), QStringLiteral("1"));
    entry("mnuHotkeys")->trigger();
    EXPECT_FALSE(entry("mnuHotkeyChange")->isEnabled());
    EXPECT_EQ(Settings::Read(Settings::EnableHotkeys), QStringLiteral("0"));
    EXPECT_EQ(calls, QStringList({QStringLiteral("hotkeys on"), QStringLiteral("hotkeys off")}));
    EXPECT_EQ(boxesSet, QStringList({QStringLiteral("GenSelection(8)=1"), QStringLiteral("GenSelection(8)=0")}));
    // Each setOptionsCheck call raised saveEnabled, so it is false here only because the menu put
    // the earlier value back afterwards.
    EXPECT_FALSE(saveEnabled);
    // The fixture's own TearDown does not name this table, so the hooks with their references to
    // locals are dropped here.
    Menu::toggleServices() = ToggleServices();
}

TEST_F(ShellEntriesTest, ExitAsksWithTheAlarmLinesAndClosesTheWindowsInOrder)
{
    const QString plain = QStringLiteral("Are you sure you wish to exit the Orvalen program?");
    const QString withAlarm = plain
        + QStringLiteral("\r\n\r\n(The alarm clock is currently running!\r\nExiting will prevent the alarm clock "
                         "from executing.)");
    // With the prompt ticked and the alarm status "On", the question gains the extra alarm lines.
    entry("mnuExitPrompt")->setChecked(true);
    Settings::Write(Settings::AlarmStatus, QStringLiteral("On"));
    answer = 7;
    entry("mnuExit")->trigger();
    EXPECT_EQ(boxes, QStringList({withAlarm + QStringLiteral("|36|Exit")}));
    EXPECT_TRUE(calls.isEmpty()) << "No leaves everything running";

    struct Case {
        const char* name;
        bool prompt;
        bool editorRefuses;
        bool optionsRefuses;
        QStringList expected;
        bool exiting;
    };
    // The editor and the options come first because they may refuse; the sleep timer and players
    // are closed only after both have agreed.
    const QStringList all = {QStringLiteral("editor unloaded"), QStringLiteral("options unloaded"),
        QStringLiteral("sleep unloaded"), QStringLiteral("audio unloaded"), QStringLiteral("CD unloaded")};
    // A refusal ends the sequence at that window, which then gets the focus. If the editor
    // refuses, the options are not even asked.
    const Case cases[] = {
        {"the editor refuses", true, true, false, {QStringLiteral("editor unloaded"), QStringLiteral("editor focus")},
            false},
        {"the options refuse", true, false, true,
            {QStringLiteral("editor unloaded"), QStringLiteral("options unloaded"), QStringLiteral("options focus")},
            false},
        {"prompt off: no question, every window in order", false, false, false, all, true},
    };
    // With the alarm off, the question shrinks to its plain first sentence.
    Settings::Write(Settings::AlarmStatus, QStringLiteral("Off"));
    answer = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        boxes.clear();
        // Reset for each pass, so a true flag afterwards comes from this pass's exit.
        CommonRoutines::ExitInProgress = false;
        entry("mnuExitPrompt")->setChecked(c.prompt);
        editorRefuses = c.editorRefuses;
        optionsRefuses = c.optionsRefuses;
        entry("mnuExit")->trigger();
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(boxes, c.prompt ? QStringList({plain + QStringLiteral("|36|Exit")}) : QStringList());
        EXPECT_EQ(CommonRoutines::ExitInProgress, c.exiting);
        EXPECT_EQ(menu->ExitRequested(), c.exiting);
    }
}

TEST(FirstTimeGuide, TheHelpWindowsStayOnTheWorkArea)
{
    struct Case {
        const char* name;
        int workAreaHeight;
        int helpTop;
        int shift;
    };
    // Options at top 1000, tabs ending 600 below its top, caption 375: help top 2260; help 4200 high.
    const Case cases[] = {
        {"room enough", 9000, 2260, 0},
        {"exactly fits", 6460, 2260, 0},
        {"too low: both go up", 6000, 1800, -460},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The help is 4200 high, so from top 2260 it ends at 6460, the height that exactly fits.
        // With only 6000 its top becomes 6000 - 4200 = 1800, and the shift is 1800 - 2260 = -460.
        const auto p = FirstTimeGuide::PlaceOptionsHelp(
            QRect(2000, 1000, 6720, 7000), 600, QSize(5000, 4200), 375, c.workAreaHeight);
        EXPECT_EQ(p.helpTop, c.helpTop);
        EXPECT_EQ(p.shift, c.shift);
        // Centred on the options window: 2000 + 1720 / 2 = 2860, whatever the work area's height.
        EXPECT_EQ(p.helpLeft, 2000 + (6720 - 5000) / 2);
    }
    // The playlist help touches the editor's right edge, or the work area's.
    EXPECT_EQ(FirstTimeGuide::PlacePlaylistHelp(QRect(1000, 500, 9000, 7000), QSize(5000, 6600), 375, 20000),
        QPoint(9970, 975));
    // The editor ends at 1000 + 9000 = 10000, and the help starts 30 before that, at 9970. In a
    // work area 12000 wide it would reach 14970, so its left edge moves back to 12000 - 5000 =
    // 7000.
    EXPECT_EQ(FirstTimeGuide::PlacePlaylistHelp(QRect(1000, 500, 9000, 7000), QSize(5000, 6600), 375, 12000),
        QPoint(7000, 975));
}

TEST(HelpWindow, ATextBoxOf1440TwipsMakesAWindowOf3225WithItsCloseButtonAt2160)
{
    const int savedCaption = CommonRoutines::SizeForm1CaptionHeight;
    // Pinned so that the expected sizes do not depend on the caption height in force; the old
    // value is put back at the end.
    CommonRoutines::SizeForm1CaptionHeight = 375;
    HelpScreen* help = HelpScreen::Load(1440);
    EXPECT_EQ(help->HeightTwips(), 3225);
    // y() is in whole pixels, so it is converted back to twips and rounded before the comparison.
    EXPECT_EQ(int(std::lround(platform::ui::PixelsToTwips(help->closeButton()->y()))), 2160);
    help->Header_FormClose();
    // Delivers a pending deleteLater, so that the help window is gone before the caption height is
    // restored.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CommonRoutines::SizeForm1CaptionHeight = savedCaption;
}

} // namespace
