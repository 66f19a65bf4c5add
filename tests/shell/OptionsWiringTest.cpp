// What the options window's Apply pushes into the other windows, on the offscreen platform with
// a private data file: the heading colour and the colours-changed flag of every open window
// (minimised or not), the alarm clock loaded hidden, the players' translucency following the
// switch, the players' topmost state, and the dialogs Apply closes.

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "about/frmAbout.h"
#include "controls/chrome/NewHeader.h"
#include "controls/chrome/Translucent.h"
#include "engine/modCDAudio.h"
#include "filesearch/FindFiles.h"
#include "library/DatabaseOperations.h"
#include "platform/mci/Mci.h"
#include "players/audio/PlayAudio.h"
#include "players/cd/CDDriveSelect.h"
#include "services/CdDrives.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "shell/OptionsWiring.h"
#include "timers/alarm/AlarmClock.h"
#include "timers/sleep/SleepTimer.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/MsgDefs.h"
#include "uiservices/StartupTables.h"

namespace {

// Opens real windows, sets the global switches in CommonRoutines and OrvalenModule, calls into
// OptionsWiring and reads the result back from the windows. The windows are reached through static
// instance() and existing() calls and the switches are process-wide, so state would leak from one
// test into the next. SetUp therefore saves the switches and starts the translucency ones from
// false, and TearDown closes the windows before it puts the saved values back. A player counts as
// active only through OrvalenModule::AudioPlayerActive, which the tests set by hand.
class OptionsWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousDataDir = qgetenv("ORVALEN_DATA_DIR");
        qputenv("ORVALEN_DATA_DIR", m_data.path().toUtf8());
        // Message boxes are answered with 1 at once, so none can hold up the run waiting for a
        // click.
        MsgDefs::SetTestResponder([](const QString&, int, const QString&) { return 1; });
        platform::mci::setAudioSink(QStringLiteral("fakesink sync=true"));
        // A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(DatabaseOperations::OpenDatabase());
        OrvalenModule::FillPlayOrderNames();
        // TearDown reads these back by index, so the order must stay the same in both places.
        m_saved = {CommonRoutines::LayeredWindowsSupported, CommonRoutines::TranslucentPlayers,
            CommonRoutines::TranslucentOther};
        m_savedTheme = OrvalenModule::ColorTheme;
        CommonRoutines::TranslucentPlayers = false;
        CommonRoutines::TranslucentOther = false;
    }
    void TearDown() override
    {
        // existing() gives null for a window that the test never opened, hence the check before
        // each close.
        if (PlayAudio* player = PlayAudio::existing())
            player->Unload();
        if (SleepTimer* sleep = SleepTimer::existing())
            sleep->Unload();
        if (FindFiles* search = FindFiles::existing())
            search->close();
        // Held true only around the alarm clock's unload. The flag is global, so it has to drop
        // again before the next test.
        CommonRoutines::ExitInProgress = true;
        AlarmClock::Unload();
        CommonRoutines::ExitInProgress = false;
        frmAbout::Unload();
        // deleteLater only posts an event, and no event loop runs between tests. Delivering it
        // here destroys windows closed that way before the database connection goes.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseOperations::DbConnection.close();
        platform::mci::setAudioSink(QString());
        MsgDefs::SetTestResponder(nullptr);
        qputenv("ORVALEN_DATA_DIR", m_previousDataDir);
        OrvalenModule::AudioPlayerActive = false;
        OrvalenModule::SleepTimerRunning = false;
        OrvalenModule::ColorTheme = m_savedTheme;
        CommonRoutines::LayeredWindowsSupported = m_saved[0];
        CommonRoutines::TranslucentPlayers = m_saved[1];
        CommonRoutines::TranslucentOther = m_saved[2];
    }

    static platform::ui::OleColor heading(int theme)
    {
        // The expected colour comes from the theme table itself. The entry is dereferenced
        // unchecked, so the theme must be one that the table holds.
        return *OrvalenModule::ThemeEntry(OrvalenModule::ThemeGradientColors, theme);
    }

    PlayAudio* activeAudioPlayer()
    {
        PlayAudio* player = PlayAudio::instance();
        player->show();
        // Showing the window is not enough: RecolourWindows and SetPlayersOnTop skip the player
        // while this flag is false.
        OrvalenModule::AudioPlayerActive = true;
        return player;
    }

    testsupport::ScopedConfigDir m_config;
    QTemporaryDir m_data;
    QByteArray m_previousDataDir;
    std::array<bool, 3> m_saved {};
    int m_savedTheme = 0;
};

} // namespace

TEST_F(OptionsWiringTest, OpenWindowsTakeTheNewColoursAndMinimisedOnesOnlyTheirFlag)
{
    OrvalenModule::ColorTheme = 1;
    PlayAudio* player = activeAudioPlayer();
    SleepTimer* sleep = SleepTimer::instance();
    sleep->show();
    FindFiles* search = FindFiles::instance();
    search->show();
    // The alarm clock must not exist yet, or the first pass could not show that RecolourWindows
    // loads it.
    ASSERT_EQ(AlarmClock::existing(), nullptr);
    // If themes 1 and 4 shared a heading colour, the second pass would succeed with the old one.
    ASSERT_NE(heading(1), heading(4));

    struct Case {
        const char* name;
        bool minimised;
    };
    for (const Case& c : {Case {"shown", false}, Case {"minimised", true}}) {
        SCOPED_TRACE(c.name);
        const Qt::WindowState state = c.minimised ? Qt::WindowMinimized : Qt::WindowNoState;
        for (QWidget* w : std::initializer_list<QWidget*> {player, sleep, search})
            w->setWindowState(state);
        // Null in the first pass. In the second the flag is planted as true, so finding it false
        // afterwards shows that the alarm clock was recoloured.
        if (AlarmClock* alarm = AlarmClock::existing())
            alarm->setColorsChanged(true);
        // Starting from false, a true flag after the minimised pass can only come from
        // RecolourWindows.
        player->ColorsChanged = false;
        sleep->setColorsChanged(false);
        // A restored search window recoloured itself and cleared its flag.
        search->ColorsChanged = !c.minimised;
        OrvalenModule::ColorTheme = c.minimised ? 4 : 1;

        OptionsWiring::RecolourWindows();

        // The heading colour goes to the caption bars in both cases.
        EXPECT_EQ(player->Header()->BackColor(), heading(OrvalenModule::ColorTheme));
        EXPECT_EQ(sleep->Header->BackColor(), heading(OrvalenModule::ColorTheme));
        AlarmClock* alarm = AlarmClock::existing();
        ASSERT_NE(alarm, nullptr) << "the alarm clock is loaded when it is not";
        EXPECT_FALSE(alarm->isVisible()) << "and stays hidden";
        EXPECT_EQ(alarm->Header()->BackColor(), heading(OrvalenModule::ColorTheme));
        // A minimised window only records the change; a shown one was recoloured at once.
        EXPECT_EQ(player->ColorsChanged, c.minimised);
        EXPECT_EQ(sleep->ColorsChanged(), c.minimised);
        // The search window starts each pass with the opposite value: true when shown must become
        // false, false when minimised must become true.
        EXPECT_EQ(search->ColorsChanged, c.minimised);
        EXPECT_FALSE(alarm->ColorsChanged()) << "the hidden alarm clock is not minimised: recoloured";
    }
}

TEST_F(OptionsWiringTest, OnlyTheActivePlayerIsTouched)
{
    OrvalenModule::ColorTheme = 2;
    PlayAudio* player = activeAudioPlayer();
    OrvalenModule::AudioPlayerActive = false;
    const platform::ui::OleColor before = player->Header()->BackColor();
    OptionsWiring::RecolourWindows();
    EXPECT_EQ(player->Header()->BackColor(), before);
    OptionsWiring::SetPlayersOnTop(true);
    EXPECT_FALSE(player->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    OrvalenModule::AudioPlayerActive = true;
    OptionsWiring::SetPlayersOnTop(true);
    EXPECT_TRUE(player->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    OptionsWiring::SetPlayersOnTop(false);
    EXPECT_FALSE(player->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // A minimised player keeps its state until it is restored.
    player->setWindowState(Qt::WindowMinimized);
    // The flag is off from the call before, so it must still be off although true is asked for.
    OptionsWiring::SetPlayersOnTop(true);
    EXPECT_FALSE(player->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(OptionsWiringTest, TranslucencyFollowsTheSwitchJustApplied)
{
    CommonRoutines::LayeredWindowsSupported = true;
    // 50 has to give 128, the alpha that both "on" passes expect.
    CommonRoutines::TranslucentAlpha = CommonRoutines::TranslucentAlphaFor(50);
    PlayAudio* player = activeAudioPlayer();
    // All passes use one window, going 128, 255, 128, so switching off must undo the first pass
    // and must not block the third.
    struct Case {
        const char* name;
        bool on;
        int alpha;
    };
    // On: the player's own hover rule (the pointer is not over it here); off: opaque again.
    for (const Case& c : {Case {"on", true, 128}, Case {"off", false, 255}, Case {"on again", true, 128}}) {
        SCOPED_TRACE(c.name);
        CommonRoutines::TranslucentPlayers = c.on;
        OptionsWiring::RecolourWindows();
        EXPECT_EQ(Translucent::LayeredAlpha(player), c.alpha);
        EXPECT_EQ(player->TransparentNow, c.on);
    }
    // The alarm clock follows the other windows' switch the same way.
    AlarmClock* alarm = AlarmClock::existing();
    // Nothing in this test opened it: the RecolourWindows calls above loaded it.
    ASSERT_NE(alarm, nullptr);
    CommonRoutines::TranslucentOther = false;
    OptionsWiring::RecolourWindows();
    EXPECT_EQ(Translucent::LayeredAlpha(alarm), 255);
    // Each window's own hover and resize rule, which runs on after its switch went off, keeps it
    // opaque.
    CommonRoutines::TranslucentPlayers = false;
    SleepTimer* sleep = SleepTimer::instance();
    const std::pair<QWidget*, std::function<void()>> rules[] = {
        {player, [player] { player->SetTranslucency(); }},
        {alarm, [alarm] { alarm->SetTranslucency(); }},
        {sleep, [sleep] { sleep->SetTranslucency(); }},
    };
    for (const auto& [window, hoverRule] : rules) {
        SCOPED_TRACE(window->metaObject()->className());
        // Forced to 128 first, so the 255 below has to come from the window's own rule.
        Translucent::MakeWindowTranslucent(window, 128);
        hoverRule();
        EXPECT_EQ(Translucent::LayeredAlpha(window), 255);
    }
}

TEST_F(OptionsWiringTest, TheAboutBoxAndTheDriveChoiceAreClosed)
{
    frmAbout::ShowModeless();
    ASSERT_NE(frmAbout::existing(), nullptr);
    const QStringList savedDrives = CommonRoutines::CdDriveList;
    const qint16 savedCount = CommonRoutines::CdDriveCount;
    CommonRoutines::CdDriveList = {QStringLiteral("/media/cdrom0/"), QStringLiteral("/media/cdrom1/"), QString()};
    CommonRoutines::CdDriveCount = 2;
    // Cleared so that a true value after Choose can only come from the closing.
    modCDAudio::DriveSelectCancelled = false;
    bool wasOpen = false;
    // Apply runs while the drive choice waits for its answer.
    QTimer::singleShot(50, [&wasOpen] {
        // Read before the closing, to prove that the timer fired while the choice was open.
        wasOpen = CDDriveSelect::existing() != nullptr;
        OptionsWiring::CloseDialogs();
    });
    // Does not return until the choice is closed and runs events meanwhile, so the timer must be
    // armed first.
    CDDriveSelect::Choose({});
    EXPECT_TRUE(wasOpen);
    EXPECT_TRUE(modCDAudio::DriveSelectCancelled) << "closed unanswered";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CDDriveSelect::existing(), nullptr);
    EXPECT_EQ(frmAbout::existing(), nullptr);
    // TearDown does not cover the drive list and count, so the test restores them itself.
    CommonRoutines::CdDriveList = savedDrives;
    CommonRoutines::CdDriveCount = savedCount;
}
