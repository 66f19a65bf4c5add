// The options window on the offscreen platform: its load from fresh settings, the frame's tabs,
// keys, default button and closing prompt, and the rules of the General and File Types pages.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include "ReferenceImage.h"
#include "TestSupport.h"
#include "XdgFixture.h"
#include "controls/input/NumberBox.h"
#include "controls/input/UpDown.h"
#include "help/HelpScreen.h"
#include "options/OptionsEntry.h"
#include "services/CommonRoutines.h"
#include "services/Settings.h"
#include "services/StoredPassword.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/MsgDefs.h"
#include "widgets/BalloonHelp.h"
#include "widgets/PushButton.h"

namespace {

// The tray marks as start-up reads them from the store.
bool markFromStore(const QString& entry)
{
    struct Mark {
        const char* entry;
        const Settings::Setting* setting;
    };
    // The table is built once, but it holds pointers to the settings and the values are read on
    // every call. A setting written by a test is therefore seen by the next window that loads.
    static const Mark marks[] = {{"mnuSplash", &Settings::ShowSplashScreen}, {"mnuAutoStart", &Settings::AutoStart},
        {"mnuOpenMinimized", &Settings::OpenMinimized}, {"mnuHelp", &Settings::ShowPopupHelp},
        {"mnuSongChange", &Settings::ShowSongChangePopup}, {"mnuOntop", &Settings::KeepOnTop},
        {"mnuMinToTray", &Settings::MinToTray}, {"mnuExitPrompt", &Settings::ShowExitPrompt},
        {"mnuHotkeys", &Settings::EnableHotkeys}, {"mnuUpdateCheckAtStart", &Settings::UpdateCheck}};
    for (const Mark& m : marks) {
        if (entry == QLatin1String(m.entry))
            return Settings::IsOn(Settings::Read(*m.setting));
    }
    // An entry that is not in the table counts as unticked, so a new tray-backed box needs a line
    // above before it can show a stored value.
    return false;
}

// Here the tray marks come from the settings store, so the defaults can be checked, and the answer
// to a message box can be chosen per test. OptionsSaved is left alone in SetUp: a test that wants
// no pending change at the start writes "Yes" itself.
class OptionsEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = OptionsEntry::services();
        OptionsEntry::services().trayMark = &markFromStore;
        // The lambda reads answer when the prompt appears, so a test may change it between two
        // prompts of the same window.
        MsgDefs::SetTestResponder([this](const QString& prompt, int flags, const QString& title) {
            prompts << QStringLiteral("%1|%2|%3").arg(prompt).arg(flags).arg(title);
            return answer;
        });
        // A refused close leaves this global set, so it is cleared before each test.
        CommonRoutines::UnloadCancelled = false;
    }
    void TearDown() override
    {
        // A test that stopped early may have left Cancel as the answer, which would keep the
        // window open and hand it to the next test. No lets it close whatever is pending.
        answer = 7;
        if (OptionsEntry* w = OptionsEntry::existing())
            w->close();
        // The window is destroyed now, while the responder and the replaced services are still in
        // place.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MsgDefs::SetTestResponder(nullptr);
        OptionsEntry::services() = saved;
    }
    // Loads and shows the window, runs its first activation.
    OptionsEntry* open()
    {
        // Tests that only look at the loaded values call instance() alone, because the first
        // activation can already enable Apply.
        OptionsEntry* w = OptionsEntry::instance();
        w->show();
        w->Form_Activate();
        return w;
    }

    testsupport::ScopedConfigDir config;
    testsupport::ScopedXdgDirs xdg;
    OptionsServices saved;
    QStringList prompts;
    // The values used in this file are 2 for Cancel, 6 for Yes and 7 for No.
    int answer = 7; // No
};

const QString kPrompt
    = QStringLiteral("The Orvalen options have changed.\r\nDo you wish to save the changes?|35|Exit Options Entry");

} // namespace

// OptionsSaved is not written here, so the window sees a first run. The state is checked twice:
// after loading, when no tab is current and Apply is off, and after the first activation, which
// selects tab 0.
TEST_F(OptionsEntryTest, FreshSettingsShowTheDefaults)
{
    OptionsEntry* w = OptionsEntry::instance();
    EXPECT_FALSE(w->saveButton()->isEnabled());
    EXPECT_EQ(w->cancelButton()->Caption(), QStringLiteral("Close"));
    EXPECT_EQ(w->CurrentTab, -1);
    w->show();
    w->Form_Activate();
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" Orvalen Options"));
    EXPECT_EQ(w->TabControl()->tabText(w->TabControl()->currentIndex()), QStringLiteral("General"));
    EXPECT_EQ(w->CurrentTab, 0);
    // Entry i belongs to box i + 3, so box 3 is on, box 4 is off and box 9 is off.
    const int expected[] = {1, 0, 1, 1, 1, 1, 0};
    for (int box = 3; box <= 9; ++box) {
        SCOPED_TRACE(box);
        EXPECT_EQ(w->GenSelection(box)->isChecked(), expected[box - 3] == 1);
    }
    EXPECT_TRUE(w->AutoStart()->isChecked());
    EXPECT_FALSE(w->OpenMinimized()->isChecked());
    EXPECT_TRUE(w->MinToTray()->isChecked());
    EXPECT_EQ(w->SnoozeMinutes()->Value(), 10);
    EXPECT_EQ(w->AlarmVolume()->Value(), 100);
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(w->AudSelection(n)->isChecked());
    }
    EXPECT_TRUE(w->AllAudios()->isChecked());
    EXPECT_FALSE(w->AudSelection(6)->isVisible());
    // The first activation with OptionsSaved "No" enables Apply; the caption stays "Close".
    EXPECT_TRUE(w->saveButton()->isEnabled());
    EXPECT_EQ(w->cancelButton()->Caption(), QStringLiteral("Close"));
    // Closing at once still asks.
    w->close();
    EXPECT_EQ(prompts, QStringList({kPrompt}));
    // The window stops being the existing one as soon as it closes, before its deferred delete has
    // run.
    EXPECT_EQ(OptionsEntry::existing(), nullptr);
}

TEST_F(OptionsEntryTest, PagesKeysAndTheDefaultButton)
{
    Settings::Write(Settings::OptionsSaved, QStringLiteral("Yes"));
    OptionsEntry* w = open();
    EXPECT_FALSE(w->saveButton()->isEnabled());
    // PageUp on the first tab and PageDown on the last stay where they are; the pages do not wrap
    // round. Holding Shift makes no difference to PageDown.
    QTest::keyClick(w, Qt::Key_PageUp);
    EXPECT_EQ(w->CurrentTab, 0);
    EXPECT_EQ(w->DefaultButton(), w->nextTab(0));
    QTest::keyClick(w, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(w->CurrentTab, 1);
    // Only the container of the current tab is visible, so a page change has to hide the old one
    // as well as show the new one.
    EXPECT_TRUE(w->Container(1)->isVisible());
    EXPECT_FALSE(w->Container(0)->isVisible());
    w->nextTab(1)->Click();
    w->nextTab(2)->Click();
    w->nextTab(3)->Click();
    EXPECT_EQ(w->CurrentTab, 4);
    QTest::keyClick(w, Qt::Key_PageDown);
    EXPECT_EQ(w->CurrentTab, 4);
    // No change pending: the last tab's default is the close button; after a change, Apply.
    EXPECT_EQ(w->DefaultButton(), w->cancelButton());
    w->MarkChanged();
    EXPECT_EQ(w->DefaultButton(), w->saveButton());
    EXPECT_EQ(w->cancelButton()->Caption(), QStringLiteral("Cancel"));
    // The change is still pending, but away from the last tab the default button goes back to that
    // page's Next button.
    w->prevTab(4)->Click();
    EXPECT_EQ(w->CurrentTab, 3);
    EXPECT_EQ(w->DefaultButton(), w->nextTab(3));
}

// Escape takes the same way as closing the window: it asks, and on Yes runs Apply. The window goes
// only if the answer is No or Apply succeeds.
TEST_F(OptionsEntryTest, ClosingPromptAnswers)
{
    Settings::Write(Settings::OptionsSaved, QStringLiteral("Yes"));
    struct Case {
        const char* name;
        int answer;
        // The server address Apply checks: empty makes it refuse.
        const char* address;
        bool stays;
        QStringList prompts;
    };
    const QString refused = QStringLiteral("A CDDB server address must be entered.|48|Orvalen");
    // The saving case stands last on purpose to the checks: it leaves an address in the store, and
    // the other cases expect to read an empty one.
    const Case cases[] = {
        {"Cancel keeps the window and its edits", 2, "", true, {kPrompt}},
        {"No closes without saving", 7, "", false, {kPrompt}},
        {"Yes with Apply refusing keeps the window", 6, "", true, {kPrompt, refused}},
        {"Yes with Apply saving closes", 6, "cddb.example.org", false, {kPrompt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        answer = c.answer;
        // A case whose window stays sets this to true, and the next case must not inherit it.
        CommonRoutines::UnloadCancelled = false;
        OptionsEntry* w = open();
        w->Address1()->setText(QLatin1String(c.address));
        // Setting an empty address on an empty box changes nothing, so box 3 is flipped to make
        // sure there is a pending change in every case.
        w->GenSelection(3)->setChecked(!w->GenSelection(3)->isChecked());
        ASSERT_TRUE(w->saveButton()->isEnabled());
        QTest::keyClick(w, Qt::Key_Escape);
        // When Apply refuses, its message follows the closing prompt, so two entries are expected
        // in that order.
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(Settings::Read(Settings::OptionsSaved) == QLatin1String("Yes"), true);
        // Only a Yes with a successful Apply may reach the store; after Cancel, No or a refusal
        // the address still reads as empty.
        EXPECT_EQ(Settings::Read(Settings::CddbServerAddress),
            QString::fromLatin1(c.answer == 6 && !c.stays ? c.address : ""));
        EXPECT_EQ(OptionsEntry::existing() != nullptr, c.stays);
        // The flag tells callers that the window refused to close, so it has to match whether the
        // window is still there.
        EXPECT_EQ(CommonRoutines::UnloadCancelled, c.stays);
        if (c.stays) {
            EXPECT_TRUE(w->saveButton()->isEnabled());
            // A refusal brings the CDDB page, index 4, to the front, while Cancel leaves the user
            // on the first tab.
            EXPECT_EQ(w->TabControl()->currentIndex(), c.answer == 6 ? 4 : 0);
            // The window that stayed is now really closed, so that the next case loads a new one.
            answer = 7;
            w->close();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Positions are stored in twips, 15 to a pixel. A stored top of -30000 and left of 45000 give
// -2000 and 3000 pixels, and the window is not pulled back on loading. Home does that on request.
TEST_F(OptionsEntryTest, PositionStoredOnCloseUnlessMinimisedAndKeptOffScreen)
{
    Settings::Write(Settings::OptionsSaved, QStringLiteral("Yes"));
    Settings::Write(Settings::OptionsTop, QStringLiteral("-30000"));
    Settings::Write(Settings::OptionsLeft, QStringLiteral("45000"));
    OptionsEntry* w = open();
    EXPECT_EQ(w->pos(), QPoint(3000, -2000));
    QTest::keyClick(w, Qt::Key_Home);
    EXPECT_GE(w->y(), 0);
    w->move(150, 90);
    w->close();
    // 90 pixels from the top are 1350 twips, and 150 from the left are 2250.
    EXPECT_EQ(Settings::Read(Settings::OptionsTop), QStringLiteral("1350"));
    EXPECT_EQ(Settings::Read(Settings::OptionsLeft), QStringLiteral("2250"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    w = open();
    w->move(300, 300);
    QTest::keyClick(w, Qt::Key_F2);
    EXPECT_TRUE(w->isMinimized());
    w->close();
    // Had the minimised window stored its position, this would read 300 times 15, which is 4500.
    // The earlier value must survive, so that the window does not reopen at a place that means
    // nothing.
    EXPECT_EQ(Settings::Read(Settings::OptionsTop), QStringLiteral("1350"));
}

TEST_F(OptionsEntryTest, GeneralAndFileTypeRules)
{
    Settings::Write(Settings::OptionsSaved, QStringLiteral("Yes"));
    // Every case gets a new window, performs one action and checks its effect on other controls.
    // Closing with No throws the edits away, so the cases start from the same settings and can
    // stand in any order.
    struct Case {
        const char* name;
        std::function<void(OptionsEntry*)> act;
        std::function<void(OptionsEntry*)> check;
    };
    const Case cases[] = {
        {"hotkeys off disables the Hotkeys tab", [](OptionsEntry* w) { w->GenSelection(8)->setChecked(false); },
            [](OptionsEntry* w) { EXPECT_FALSE(w->TabControl()->isTabEnabled(1)); }},
        {"hotkeys on again enables it",
            [](OptionsEntry* w) {
                // Hotkeys are on by default, so the box has to go off first for switching it on to
                // be a change.
                w->GenSelection(8)->setChecked(false);
                w->GenSelection(8)->setChecked(true);
            },
            [](OptionsEntry* w) { EXPECT_TRUE(w->TabControl()->isTabEnabled(1)); }},
        {"auto-start off unchecks and greys minimised",
            [](OptionsEntry* w) {
                // Ticked first, because it is off by default and the unticking could not be seen
                // otherwise.
                w->OpenMinimized()->setChecked(true);
                w->AutoStart()->setChecked(false);
            },
            [](OptionsEntry* w) {
                EXPECT_FALSE(w->OpenMinimized()->isChecked());
                EXPECT_FALSE(w->OpenMinimized()->isEnabled());
            }},
        {"auto-start on again enables it unchecked",
            [](OptionsEntry* w) {
                w->AutoStart()->setChecked(false);
                w->AutoStart()->setChecked(true);
            },
            [](OptionsEntry* w) {
                EXPECT_FALSE(w->OpenMinimized()->isChecked());
                EXPECT_TRUE(w->OpenMinimized()->isEnabled());
            }},
        {"unchecking box 3 clears all", [](OptionsEntry* w) { w->AudSelection(3)->setChecked(false); },
            [](OptionsEntry* w) {
                // Clearing one box clears the "all" box, but that must not run the rule by which
                // clearing "all" by hand clears boxes 1 to 5. Box 1 staying ticked shows that it
                // does not.
                EXPECT_FALSE(w->AllAudios()->isChecked());
                EXPECT_TRUE(w->AudSelection(1)->isChecked());
            }},
        {"checking box 3 again sets all",
            [](OptionsEntry* w) {
                w->AudSelection(3)->setChecked(false);
                w->AudSelection(3)->setChecked(true);
            },
            [](OptionsEntry* w) { EXPECT_TRUE(w->AllAudios()->isChecked()); }},
        {"all off clears boxes 1-5, keeps box 6", [](OptionsEntry* w) { w->AllAudios()->setChecked(false); },
            [](OptionsEntry* w) {
                for (int n = 1; n <= 5; ++n) {
                    EXPECT_FALSE(w->AudSelection(n)->isChecked()) << n;
                }
                // Box 6 is outside the group that the "all" box controls, so it keeps its own
                // state.
                EXPECT_TRUE(w->AudSelection(6)->isChecked());
            }},
        {"all on checks boxes 1-5",
            [](OptionsEntry* w) {
                // Clearing these two has already cleared the "all" box, so ticking it below is a
                // real change and sets off its handler.
                w->AudSelection(2)->setChecked(false);
                w->AudSelection(4)->setChecked(false);
                w->AllAudios()->setChecked(true);
            },
            [](OptionsEntry* w) {
                for (int n = 1; n <= 5; ++n) {
                    EXPECT_TRUE(w->AudSelection(n)->isChecked()) << n;
                }
            }},
        {"the spin button writes the box", [](OptionsEntry* w) { w->UpDown1()->setValue(12); },
            [](OptionsEntry* w) { EXPECT_EQ(w->SnoozeMinutes()->Value(), 12); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsEntry* w = open();
        // If loading had already enabled Apply, the check after the action would prove nothing, so
        // the case stops here.
        ASSERT_FALSE(w->saveButton()->isEnabled());
        c.act(w);
        c.check(w);
        EXPECT_TRUE(w->saveButton()->isEnabled());
        EXPECT_EQ(w->cancelButton()->Caption(), QStringLiteral("Cancel"));
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A stored text that is not a number leaves the box at its default of 10 and does not stop the
// load: the volume of 55 is still taken over.
TEST_F(OptionsEntryTest, BadStoredNumbersAreSkipped)
{
    Settings::Write(Settings::AlarmSnoozeMinutes, QStringLiteral("soon"));
    Settings::Write(Settings::AlarmVolume, QStringLiteral("55"));
    OptionsEntry* w = OptionsEntry::instance();
    EXPECT_EQ(w->SnoozeMinutes()->Value(), 10);
    EXPECT_EQ(w->AlarmVolume()->Value(), 55);
}

TEST_F(OptionsEntryTest, PagesLookAsDrawn)
{
    // Without a pending change Apply is drawn disabled, which is the state the two reference
    // pictures are compared with.
    Settings::Write(Settings::OptionsSaved, QStringLiteral("Yes"));
    OptionsEntry* w = open();
    testsupport::expectMatchesReference(w, QStringLiteral("tests/options"), QStringLiteral("options-general"));
    w->TabControl()->setCurrentIndex(2);
    testsupport::expectMatchesReference(w, QStringLiteral("tests/options"), QStringLiteral("options-file-types"));
}

// The window is neither shown nor activated, so these values show that all pages are filled on
// loading and not when their tab is first opened.
TEST_F(OptionsEntryTest, LoadFillsAppearanceAndLookUpPages)
{
    OptionsEntry* w = OptionsEntry::instance();
    EXPECT_EQ(w->TransLevel()->Value(), 75);
    EXPECT_TRUE(w->cdSelection(1)->isChecked());
    EXPECT_EQ(w->Port1()->Value(), 80);
    EXPECT_FALSE(w->cdSelection(2)->isChecked());
    EXPECT_EQ(w->Port2()->Value(), 0);
    EXPECT_EQ(w->ColorTheme()->count(), 7);
    EXPECT_EQ(w->ColorTheme()->itemText(1), QStringLiteral("Spicey Hot"));
    EXPECT_EQ(w->ColorPattern()->count(), 15);
    EXPECT_EQ(w->ColorPattern()->currentIndex(), 2);
    EXPECT_EQ(w->ColorSwatch(3)->text(), QStringLiteral("Button\r\nColor"));
}

TEST_F(OptionsEntryTest, PasswordShowsDecipheredOrEmpty)
{
    struct Case {
        const char* name;
        std::function<void()> store;
        QString expected;
    };
    // A stored text that cannot be deciphered gives an empty box, not the raw text. Filling the
    // box while loading must not count as a change either, so Apply stays off in all three cases.
    const Case cases[] = {
        {"none stored", [] {}, QString()},
        {"stored", [] { StoredPassword::SaveCddbPassword(QStringLiteral("s3cret pass")); },
            QStringLiteral("s3cret pass")},
        {"not decipherable", [] { Settings::Write(Settings::CddbPassword, QStringLiteral("zz!not-hex")); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, so a password stored by one is not found by the next. It
        // must exist before store() runs, and it lasts until the window of this round has been
        // destroyed.
        testsupport::ScopedConfigDir fresh;
        c.store();
        OptionsEntry* w = OptionsEntry::instance();
        EXPECT_EQ(w->Password()->text(), c.expected);
        EXPECT_FALSE(w->saveButton()->isEnabled());
        answer = 7;
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(OptionsEntryTest, BalloonsOnlyWithPopupHelpAndTransparencyOnlyWithLayeredWindows)
{
    struct Case {
        const char* name;
        bool popupHelp;
        bool layered;
        int balloons;
        bool frameShown;
    };
    // Without popup help there are no balloons at all. Without layered windows the transparency
    // frame is hidden and disabled, and the count falls from 55 to 48, so 7 balloons depend on
    // that frame. Adding a control with a balloon changes these numbers.
    const Case cases[] = {
        {"popup help off", false, true, 0, true},
        {"popup help on", true, true, 55, true},
        {"no layered windows", true, false, 48, false},
    };
    // The fixture does not restore these two globals, so the test does it at the end. An ASSERT
    // inside the loop would leave the test before that happens.
    const bool savedHelp = CommonRoutines::ShowPopupHelp;
    const bool savedLayered = CommonRoutines::LayeredWindowsSupported;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both globals are set before open(), since the window decides about its balloons and the
        // frame while it is being set up.
        CommonRoutines::ShowPopupHelp = c.popupHelp;
        CommonRoutines::LayeredWindowsSupported = c.layered;
        OptionsEntry* w = open();
        // The frame is on page 3, and isVisible() is false for anything on a hidden page, so that
        // page has to be in front.
        w->TabControl()->setCurrentIndex(3);
        EXPECT_EQ(w->Balloons()->BalloonCount(), c.balloons);
        EXPECT_EQ(w->Frame3()->isVisible(), c.frameShown);
        EXPECT_EQ(w->Frame3()->isEnabled(), c.frameShown);
        answer = 7;
        w->close();
        // Using w after close() works because the object lives until the deferred delete is sent
        // on the next line.
        EXPECT_EQ(w->Balloons()->BalloonCount(), 0);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CommonRoutines::ShowPopupHelp = savedHelp;
    CommonRoutines::LayeredWindowsSupported = savedLayered;
}

TEST_F(OptionsEntryTest, F1OpensTheOptionsHelpWhichClosesWithTheWindow)
{
    Settings::Write(Settings::OptionsSaved, QStringLiteral("Yes"));
    CommonRoutines::SizeForm1CaptionHeight = 375;
    OptionsEntry::services().optionsHelpText = [] { return QStringLiteral("Options help"); };
    // Help can be opened only while no help window exists, so a window left over from one case
    // would block F1 in the next.
    OptionsEntry::services().showHelpEnabled = [] { return !HelpScreen::existing(); };
    struct Case {
        const char* name;
        QString shownText; // empty: the options help itself
        bool helpStays;
    };
    // The help window closes with the options window only while it still shows the options help.
    // Once another text has replaced it, it belongs to someone else and has to stay.
    const Case cases[] = {
        {"the options help", QString(), false},
        {"another help text", QStringLiteral("Welcome"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsEntry* w = open();
        QTest::keyClick(w, Qt::Key_F1);
        HelpScreen* help = HelpScreen::existing();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->Text(), QStringLiteral("Options help"));
        // The middle term is the caption height set above, so the height follows that global: 2430
        // + 375 + 1410 is 4215 twips, or 281 pixels.
        EXPECT_EQ(help->HeightTwips(), 2430 + 375 + 1410);
        if (!c.shownText.isEmpty())
            help->ShowText(c.shownText);
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(HelpScreen::existing() != nullptr, c.helpStays);
        // The help window that stayed is closed by hand, so that neither the next case nor the
        // next test finds it open.
        if (HelpScreen* still = HelpScreen::existing())
            still->Header_FormClose();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
