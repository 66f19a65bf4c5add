// The start-up wiring between windows built apart: the CD player's play orders in the audio
// player's pop-up, and the main form's volume and tray notices in the notice windows.

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "players/audio/SequenceOptions.h"
#include "players/cd/PlayCD.h"
#include "players/cd/PlayCDServices.h"
#include "players/notices/VolumeMessage.h"
#include "players/notices/VolumePopup.h"
#include "services/CommonRoutines.h"
#include "shell/Menu.h"
#include "shell/ServiceWiring.h"
#include "uiservices/StartupTables.h"
#include "uiservices/WindowServices.h"

namespace {

// Runs the tests against the real start-up wiring. The service tables are static and outlive a
// test, so TearDown must undo whatever the wiring or a test put into them.
class CrossWindowWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied before installServices fills the table; taken later, the copy would hold the
        // wiring itself and restoring it would undo nothing.
        savedCd = PlayCD::services();
        menu = Menu::instance();
        installServices();
        // The pick in the pop-up test looks up its text in PlayOrderNames, so the table must be
        // filled first.
        OrvalenModule::FillPlayOrderNames();
    }
    void TearDown() override
    {
        // Windows go first, while the hooks they may call are still in place; then the tables are
        // reset and the form deleted.
        if (SequenceOptions* popup = SequenceOptions::existing())
            popup->HideIt();
        VolumePopup::UnloadIfLoaded();
        VolumeMessage::UnloadIfLoaded();
        CommonRoutines::CdPlayerActive = false;
        SequenceOptions::cdPlayer() = SequenceOptions::CdPlayerHooks();
        Menu::actions() = ActionServices();
        Menu::timers() = TimerServices();
        Menu::services() = MenuServices();
        PlayCD::services() = savedCd;
        delete menu;
        // Windows released with deleteLater stay alive until this event is delivered, and would
        // otherwise reach into the next test.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Being a member, it is set up before SetUp runs, so the wiring already sees the temporary
    // folder.
    testsupport::ScopedConfigDir config;
    PlayCDServices savedCd;
    Menu* menu = nullptr;
};

TEST_F(CrossWindowWiringTest, TheCdPlayersOrderBoxOpensTheSharedPopupAndTakesItsPickBack)
{
    CommonRoutines::CdPlayerActive = true;
    PlayCDServices& cd = PlayCD::services();
    EXPECT_FALSE(cd.sequenceOptionsOpen());

    // No order chosen yet; the callback below overwrites it, so 3 can only come from the pick.
    int picked = -1;
    PlayCDServices::SequenceRequest request;
    request.left = 1500;
    request.top = 1500;
    request.maxHeight = 2000;
    request.maxWidth = 1800;
    request.current = 2;
    request.picked = [&](int order) { picked = order; };
    cd.openSequenceOptions(request);

    ASSERT_TRUE(cd.sequenceOptionsOpen());
    // The pop-up marks the CD player's order and hands a pick back to it.
    EXPECT_EQ(SequenceOptions::cdPlayer().playSequence(), 2);
    SequenceOptions::cdPlayer().choose(OrvalenModule::PlayOrderNames.value(3), 3);
    EXPECT_EQ(picked, 3);

    cd.unloadSequenceOptions();
    // The pop-up is destroyed through a deferred delete, so the event is delivered before asking
    // whether it is still open.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(cd.sequenceOptionsOpen());
}

TEST_F(CrossWindowWiringTest, VolumeActionsShowOneNoticeAndTheTraySwitchesTheShortReminder)
{
    ActionServices& actions = Menu::actions();
    actions.popupVolume(QStringLiteral("37 Percent"));
    VolumePopup* notice = VolumePopup::existing();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->VolumeMsg()->text().startsWith(QStringLiteral("37 Percent")));

    // A second step while the notice is up rewrites the same window.
    actions.replaceVolumeText(QStringLiteral("38 Percent"));
    // The same pointer means the text was replaced in place; the running timer shows that the
    // notice is still due to close.
    EXPECT_EQ(VolumePopup::existing(), notice);
    EXPECT_TRUE(notice->VolumeMsg()->text().startsWith(QStringLiteral("38 Percent")));
    EXPECT_TRUE(notice->Timer1()->isActive());

    TimerServices& timers = Menu::timers();
    timers.showTrayMessage(QStringLiteral("Alarm Clock"), QStringLiteral("Turned Off"));
    VolumeMessage* message = VolumeMessage::existing();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->Label(1)->text(), QStringLiteral("Alarm Clock"));
    EXPECT_EQ(message->Label(2)->text(), QStringLiteral("Turned Off"));
    // A tray message fills only the heading and one line, so the third label must stay hidden.
    EXPECT_FALSE(message->Label(3)->isVisible());
    EXPECT_FALSE(OrvalenModule::VolumeMessageFromTray);
    timers.unloadTrayMessage();
    // Gone at once, with no deferred events to deliver first.
    EXPECT_EQ(VolumeMessage::existing(), nullptr);
}

} // namespace
