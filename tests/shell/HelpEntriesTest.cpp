// The tray menu's help, version and about entries as the start-up wiring connects them.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "about/frmAbout.h"
#include "help/HelpScreen.h"
#include "options/OptionsEntry.h"
#include "services/CommonRoutines.h"
#include "services/Settings.h"
#include "shell/Menu.h"
#include "shell/ServiceWiring.h"
#include "uiservices/MsgDefs.h"
#include "update/InternetUpdate.h"
#include "widgets/PushButton.h"

namespace {

// Connects the menu entries through the real wiring but collects the update prompts in messages,
// so no test waits for a user.
class HelpEntriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedHelp = HelpScreen::services();
        savedAbout = frmAbout::services();
        menu = Menu::instance();
        installServices();
        // Set after installServices, which could otherwise replace it with its own text.
        HelpScreen::services().welcomeHelpText = [] { return QStringLiteral("Welcome to Orvalen"); };
        // Answering no keeps an offer from being followed up. The lambda holds this, so TearDown
        // has to remove it before the fixture goes.
        InternetUpdate::SetPrompt([this](const QString& text, int, const QString&) {
            messages << text;
            return InternetUpdate::kNo;
        });
    }
    void TearDown() override
    {
        InternetUpdate::SetPrompt(nullptr);
        if (HelpScreen* help = HelpScreen::existing())
            help->Header_FormClose();
        frmAbout::Unload();
        if (OptionsEntry* options = OptionsEntry::existing()) {
            // Closing the options may ask a question; the responder answers it so that close()
            // cannot block the run.
            MsgDefs::SetTestResponder([](const QString&, int, const QString&) { return 7; });
            options->close();
            MsgDefs::SetTestResponder(nullptr);
        }
        OptionsEntry::services() = OptionsServices();
        Menu::toggleServices() = ToggleServices();
        CommonRoutines::ExitInProgress = false;
        Menu::services() = MenuServices();
        HelpScreen::services() = savedHelp;
        frmAbout::services() = savedAbout;
        delete menu;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QAction* entry(const char* name) const { return menu->entry(QLatin1String(name)); }

    testsupport::ScopedConfigDir config;
    HelpScreenServices savedHelp;
    AboutServices savedAbout;
    Menu* menu = nullptr;
    QStringList messages;
};

} // namespace

TEST_F(HelpEntriesTest, HelpEntryIsOffWhileTheWindowIsOpen)
{
    entry("mnuShowHelp")->trigger();
    HelpScreen* help = HelpScreen::existing();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->HelpText()->toPlainText(), QStringLiteral("Welcome to Orvalen"));
    // Called directly, so the check does not depend on the window system really activating the
    // window.
    help->Form_Activate();
    EXPECT_FALSE(entry("mnuShowHelp")->isEnabled());
    help->closeButton()->Click();
    EXPECT_TRUE(entry("mnuShowHelp")->isEnabled());
    EXPECT_EQ(HelpScreen::existing(), nullptr);
}

TEST_F(HelpEntriesTest, AboutEntryShowsTheBoxUnlessExiting)
{
    CommonRoutines::ExitInProgress = true;
    // While the program is exiting the entry must do nothing; the same trigger opens the box once
    // the flag is cleared.
    entry("mnuAbout")->trigger();
    EXPECT_EQ(frmAbout::existing(), nullptr);
    CommonRoutines::ExitInProgress = false;
    entry("mnuAbout")->trigger();
    ASSERT_NE(frmAbout::existing(), nullptr);
    EXPECT_TRUE(frmAbout::existing()->isVisible());
    EXPECT_FALSE(frmAbout::existing()->isModal());
}

TEST_F(HelpEntriesTest, VersionEntryTellsEveryOutcomeTheDailyCheckOnlyAnOffer)
{
    // An address the check refuses before any connection.
    Settings::Write(Settings::DownloadURL, QStringLiteral("http://127.0.0.1:9/downloads"));
    const QString connection = QStringLiteral("A connection could not made at this time.\r\nPlease try again later.");
    entry("mnuVersion")->trigger();
    EXPECT_EQ(messages, QStringList({connection}));
    // Emptied so that the next check speaks for the daily run alone.
    messages.clear();
    // Meets the same refused address as the menu entry did, but an unattended check must keep the
    // failure to itself.
    Menu::services().checkForUpdate();
    EXPECT_TRUE(messages.isEmpty());
    // The about box's "Update Check" is the menu entry's check.
    frmAbout::instance()->cmdSysInfo()->Click();
    // Exactly one message, since the list was still empty: the button reports failures just as the
    // menu entry does.
    EXPECT_EQ(messages, QStringList({connection}));
}

TEST_F(HelpEntriesTest, OptionsOpenOnTheirTabAndFollowTheTrayMarks)
{
    MsgDefs::SetTestResponder([](const QString&, int, const QString&) { return 7; });
    Settings::Write(Settings::OptionsSaved, QStringLiteral("Yes"));
    entry("mnuFileTypes")->trigger();
    OptionsEntry* options = OptionsEntry::existing();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isVisible());
    EXPECT_EQ(options->CurrentTab, 2);
    EXPECT_FALSE(options->saveButton()->isEnabled());
    // The starting state is read rather than assumed, so the test only requires that the tray
    // entry flips it.
    const bool splash = options->GenSelection(3)->isChecked();
    entry("mnuSplash")->trigger();
    EXPECT_EQ(options->GenSelection(3)->isChecked(), !splash);
    // A change made from the tray shows in the open window but does not count as an unsaved edit
    // there.
    EXPECT_FALSE(options->saveButton()->isEnabled());
    options->close();
    EXPECT_EQ(OptionsEntry::existing(), nullptr);
    MsgDefs::SetTestResponder(nullptr);
}
