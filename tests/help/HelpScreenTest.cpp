// The help window on the offscreen platform: its openers' sizing, the tray entry while it is
// open, the help buttons it gives back, its keys and its colours.

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ReferenceImage.h"
#include "TestSupport.h"
#include "controls/chrome/NewHeader.h"
#include "help/HelpScreen.h"
#include "services/OrvalenModule.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/PushButton.h"

using platform::ui::PixelsToTwips;

namespace {

// Rounding matters because the tests compare with whole twips by EXPECT_EQ, and a conversion that
// lands a hair below the integer would be cut down by a plain cast.
int twips(int pixels)
{
    return int(std::nearbyint(PixelsToTwips(pixels)));
}

// The tray entry and two stand-in windows with help buttons, recorded through the services.
class HelpScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The set is copied before any hook is replaced, so TearDown can put it back whole. The
        // lambdas below capture this fixture and must not stay installed after it is destroyed.
        saved = HelpScreen::services();
        // The height sums and the centring check below add or subtract this same 375, so the
        // numbers have to change together.
        CommonRoutines::SizeForm1CaptionHeight = 375;
        OrvalenModule::ColorTheme = 0;
        HelpScreenServices& svc = HelpScreen::services();
        svc.setShowHelpEnabled = [this](bool on) { showHelpEnabled = on; };
        // The two help texts also tell the window whom it served: on closing, the shown text is
        // matched against them to pick the button to give back.
        svc.optionsHelpText = [] { return QStringLiteral("Options help\r\nline two"); };
        svc.playlistHelpText = [] { return QStringLiteral("Playlist help"); };
        svc.optionsOpen = [this] { return optionsOpen; };
        svc.playlistEditorOpen = [this] { return editorOpen; };
        svc.optionsHelpButton = [this] { return &optionsButton; };
        svc.playlistHelpButton = [this] { return &editorButton; };
    }
    void TearDown() override
    {
        // A window left open by a failed assertion is closed while the fixture's hooks are still
        // installed, because closing calls them.
        if (HelpScreen* help = HelpScreen::existing())
            help->Header_FormClose();
        // No event loop runs between tests, so queued deleteLater calls are carried out here,
        // before the services are restored.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        HelpScreen::services() = saved;
        OrvalenModule::ColorTheme = 0;
    }

    HelpScreenServices saved;
    // Starts true, so a false value after activation proves that the hook was really called.
    bool showHelpEnabled = true;
    bool optionsOpen = false;
    bool editorOpen = false;
    QPushButton optionsButton;
    QPushButton editorButton;
};

} // namespace

// Window height and button position both follow from the text box height: the box plus 375 for the
// caption plus 1410 gives the window, and the box plus 720 gives the top of the close button.
TEST_F(HelpScreenTest, OpenersSizeTheWindowFromItsTextBox)
{
    struct Case {
        const char* name;
        // With nullopt the opener asks for no height and the box keeps its design height of 4770
        // twips.
        std::optional<int> textHeight;
        int expectedHeight;
        int expectedButtonTop;
    };
    // The last row has its sums worked out: 1440 + 375 + 1410 = 3225 and 1440 + 720 = 2160.
    const Case cases[] = {
        {"design height", std::nullopt, 4770 + 375 + 1410, 4770 + 720},
        {"options opener", HelpScreen::kOptionsTextHeight, 2430 + 375 + 1410, 2430 + 720},
        {"1440-twip box", 1440, 3225, 2160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HelpScreen* help = HelpScreen::Load(c.textHeight);
        EXPECT_EQ(help->HeightTwips(), c.expectedHeight);
        EXPECT_EQ(twips(help->closeButton()->y()), c.expectedButtonTop);
        help->Header_FormClose();
        // Closing leaves the object to a deferred delete. Running it here lets the next case start
        // without the old window.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(HelpScreenTest, ShowsTheTextWithoutCaretCentredAndTakesTheTrayEntry)
{
    HelpScreen::ShowCentred(QStringLiteral("Welcome"));
    HelpScreen* help = HelpScreen::existing();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral(" Orvalen Help"));
    EXPECT_EQ(help->Header()->Caption(), QStringLiteral("Orvalen Help"));
    EXPECT_EQ(help->HelpText()->toPlainText(), QStringLiteral("Welcome"));
    EXPECT_TRUE(help->HelpText()->isReadOnly());
    // A zero cursor width hides the caret, while the text box can still take the focus and receive
    // keys.
    EXPECT_EQ(help->HelpText()->cursorWidth(), 0);
    EXPECT_EQ(help->closeButton()->Caption(), QStringLiteral("Close"));
    // Centred on the work area, raised by the caption height.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Worked in twips, like the window's height: half of the space left over, less the 375 of the
    // caption.
    const double top = (PixelsToTwips(area.height()) - help->HeightTwips()) / 2 - 375;
    // The window sits on whole pixels, so a deviation of up to 15 twips, one pixel at 96 dpi, is
    // allowed. The work area may not start at 0, hence the subtraction of its top.
    EXPECT_NEAR(PixelsToTwips(help->y() - area.y()), top, 15);

    help->Form_Activate();
    EXPECT_FALSE(showHelpEnabled);
    // A widget reports focus only inside the active window, so the check is waived when the
    // platform has not activated this one.
    EXPECT_TRUE(help->HelpText()->hasFocus() || !help->isActiveWindow());

    // Opened again while shown (here minimised): the one instance, new text, back up.
    help->Header_FormMinimize();
    HelpScreen::ShowCentred(QStringLiteral("Again"));
    EXPECT_EQ(HelpScreen::existing(), help);
    EXPECT_EQ(help->HelpText()->toPlainText(), QStringLiteral("Again"));
    EXPECT_FALSE(help->isMinimized());

    // Closing frees the tray entry and clears the instance at once, before the deferred delete
    // runs, so the pointer is not used after this.
    help->closeButton()->Click();
    EXPECT_TRUE(showHelpEnabled);
    EXPECT_EQ(HelpScreen::existing(), nullptr);
}

// A button comes back only if the shown text equals that window's help text exactly, case
// included, and that window is still open. With both windows open the text alone decides, as the
// first and third rows show.
TEST_F(HelpScreenTest, ClosingGivesBackTheHelpButtonOfTheWindowItServed)
{
    struct Case {
        const char* name;
        QString text;
        bool optionsOpen;
        bool editorOpen;
        bool optionsBack;
        bool editorBack;
    };
    const Case cases[] = {
        {"options text, options open", QStringLiteral("Options help\r\nline two"), true, true, true, false},
        {"options text, options closed", QStringLiteral("Options help\r\nline two"), false, true, false, false},
        {"playlist text, editor open", QStringLiteral("Playlist help"), true, true, false, true},
        {"playlist text, editor closed", QStringLiteral("Playlist help"), true, false, false, false},
        {"welcome text", QStringLiteral("Welcome"), true, true, false, false},
        {"options text in another case", QStringLiteral("options help\r\nline two"), true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        optionsOpen = c.optionsOpen;
        editorOpen = c.editorOpen;
        // Both buttons start hidden and disabled in each round, otherwise one given back by an
        // earlier case would count for the next.
        for (QPushButton* b : {&optionsButton, &editorButton}) {
            b->setVisible(false);
            b->setEnabled(false);
        }
        HelpScreen* help = HelpScreen::Load();
        help->ShowText(c.text);
        // The key is sent to the text box rather than the window, since that is where the focus
        // lies while someone reads.
        QTest::keyClick(help->HelpText(), Qt::Key_Escape);
        EXPECT_EQ(HelpScreen::existing(), nullptr);
        EXPECT_EQ(optionsButton.isVisible() && optionsButton.isEnabled(), c.optionsBack);
        EXPECT_EQ(editorButton.isVisible() && editorButton.isEnabled(), c.editorBack);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(HelpScreenTest, F2MinimisesAndTheThemeChangedMeanwhileShowsOnRestore)
{
    HelpScreen::ShowCentred(QStringLiteral("Welcome"));
    HelpScreen* help = HelpScreen::existing();
    ASSERT_NE(help, nullptr);
    const QColor before = help->HelpText()->palette().color(QPalette::Base);
    EXPECT_EQ(before, platform::ui::ToQColor(CommonRoutines::AdjustColor(OrvalenModule::ThemeBaseColors[0], 30)));

    QTest::keyClick(help->HelpText(), Qt::Key_F2);
    EXPECT_TRUE(help->isMinimized());
    // The options window's Apply while the window is minimised.
    OrvalenModule::ColorTheme = 3;
    // While minimised the change is only noted: the palette checked next still has the old colour.
    help->setColorsChanged(true);
    EXPECT_EQ(help->HelpText()->palette().color(QPalette::Base), before);

    help->showNormal();
    // Restoring applies the new theme and clears the mark within the call, as no events are
    // processed in between.
    EXPECT_FALSE(help->ColorsChanged());
    const QColor after = help->HelpText()->palette().color(QPalette::Base);
    const QColor base = platform::ui::ToQColor(OrvalenModule::ThemeBaseColors[3]);
    EXPECT_EQ(after, platform::ui::ToQColor(CommonRoutines::AdjustColor(OrvalenModule::ThemeBaseColors[3], 30)));
    // The comparison above uses the same helper as the window. The channel sum shows independently
    // that the adjustment by 30 makes the colour lighter.
    EXPECT_GT(after.red() + after.green() + after.blue(), base.red() + base.green() + base.blue());
    EXPECT_EQ(help->Header()->BackColor(), OrvalenModule::ThemeGradientColors[3]);
}

TEST_F(HelpScreenTest, LooksAsDrawn)
{
    // Set before loading, because nothing here tells an existing window that its colours changed.
    OrvalenModule::ColorTheme = 2;
    HelpScreen* help = HelpScreen::Load(HelpScreen::kOptionsTextHeight);
    help->ShowText(QStringLiteral("Orvalen lives in the tray.\n\nDouble-click the icon to open the player; "
                                  "right-click it for the menu.\n\nCtrl+Alt+P plays or pauses."));
    testsupport::expectMatchesReference(help, QStringLiteral("tests/help"), QStringLiteral("help-screen"));
}
