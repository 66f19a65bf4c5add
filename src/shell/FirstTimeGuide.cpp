/*
 * Leads a new user through a series of windows, one at a time: each step places its windows, shows
 * them and then blocks in a nested event loop until the window it waits for is gone. Positions are
 * worked out in twips relative to the work area and turned into screen pixels only when a window
 * is moved. The two Place functions are pure arithmetic on those values. Since a termination
 * request also ends a wait, Run checks for one after each step before going on.
 */
#include "FirstTimeGuide.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QTabBar>

#include <cmath>

#include "Termination.h"
#include "WelcomeTexts.h"
#include "controls/chrome/Button.h"
#include "editor/PlayListEditor.h"
#include "help/HelpScreen.h"
#include "options/OptionsEntry.h"
#include "platform/ui/Units.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/StartupTables.h"
#include "widgets/PushButton.h"

namespace FirstTimeGuide {

namespace {

using platform::ui::PixelsToTwips;
using platform::ui::TwipsToPixels;

// The options help box's height, and how far below the tabs the help window starts (twips).
constexpr int kOptionsHelpTextHeight = 2430;
constexpr int kBelowTabs = 285;
// The playlist help's bottom sits this far above the editor's, and it overlaps the editor's
// right edge by this much (twips).
constexpr int kPlaylistHelpRaise = 300;
constexpr int kPlaylistHelpOverlap = 30;

// Rounds to the nearest whole twip, where a plain cast would cut off: 1000.6 gives 1001, not 1000.
int twips(double pixels)
{
    return int(std::nearbyint(PixelsToTwips(pixels)));
}

// Without a screen this is an empty rectangle at the origin, so its width and height count as 0 in
// the placements.
QRect workArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// A window's outer place and size (its frame, in pixels) in twips, relative to the work area.
QRect outerTwips(const QRect& frameGeometry)
{
    // Takes the work area's origin off, so a bar docked at the top or left does not count: with
    // the work area starting at y = 40, a frame at y = 140 lies at 100 pixels before conversion.
    const QRect frame = frameGeometry.translated(-workArea().topLeft());
    return QRect(twips(frame.x()), twips(frame.y()), twips(frame.width()), twips(frame.height()));
}

QRect outerTwips(const QWidget* window)
{
    return outerTwips(window->frameGeometry());
}

// The reverse of outerTwips: the work area's origin is added back. For a top-level window move()
// places the frame, which is also what outerTwips measures.
void moveTo(QWidget* window, int leftTwips, int topTwips)
{
    window->move(workArea().topLeft() + QPoint(TwipsToPixels(leftTwips), TwipsToPixels(topTwips)));
}

// Waits, with the event loop running, until the window has gone. A termination request ends
// every event loop and with it the wait.
void waitUntilGone(QWidget* window)
{
    QPointer<QWidget> watched(window);
    if (!watched || Termination::Requested())
        return;
    // Both connections below are tied to this local loop, as receiver or as context, so they end
    // with it when the function returns.
    QEventLoop loop;
    QObject::connect(watched, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A window that hides without being deleted at once has closed as far as the guide goes.
    QObject::connect(qApp, &QApplication::focusChanged, &loop, [&loop, watched] {
        if (!watched || !watched->isVisible())
            loop.quit();
    });
    // The guide goes on once the window has gone: commands from outside wait for that.
    const OutsideCommands::Wait wait;
    // The loop is entered only for a visible window. For one already hidden, neither signal need
    // ever come and the wait might not end.
    if (watched->isVisible())
        loop.exec();
}

void showOnTop(HelpScreen* help, const QString& text)
{
    CommonRoutines::SetTopMost(help, true);
    help->ShowText(text);
}

void welcomeStep()
{
    HelpScreen* help = HelpScreen::Load();
    const QRect area = workArea();
    const int caption = CommonRoutines::SizeForm1CaptionHeight;
    // Centred, then raised by one caption height: with a work area 12000 wide and 9000 high, a
    // help window of 4000 by 3000 and a caption of 300, left is 4000 and top is 3000 - 300 = 2700.
    moveTo(help, (twips(area.width()) - help->WidthTwips()) / 2,
        (twips(area.height()) - help->HeightTwips()) / 2 - caption);
    // Has to come before the window is shown, since Qt does not apply a changed modality to a
    // window already visible.
    help->setWindowModality(Qt::ApplicationModal);
    showOnTop(help, OrvalenModule::WelcomeHelpText);
    waitUntilGone(help);
}

void optionsStep()
{
    OptionsEntry* options = OptionsEntry::instance();
    const QRect area = workArea();
    QRect place = outerTwips(options);
    moveTo(options, (twips(area.width()) - place.width()) / 2, (twips(area.height()) - place.height()) / 2);
    HelpScreen* help = HelpScreen::Load(kOptionsHelpTextHeight);
    // Read again because the window has just been moved; the help is placed by where it stands
    // now.
    place = outerTwips(options);
    const QTabBar* tabs = options->TabControl();
    const int tabBottom = twips(tabs->y() + tabs->height());
    const OptionsPlacement where = PlaceOptionsHelp(place, tabBottom, QSize(help->WidthTwips(), help->HeightTwips()),
        CommonRoutines::SizeForm1CaptionHeight, twips(area.height()));
    moveTo(help, where.helpLeft, where.helpTop);
    showOnTop(help, OrvalenModule::OptionsHelpText);
    options->HelpButton()->setEnabled(false);
    options->HelpButton()->setVisible(false);
    options->saveButton()->setEnabled(true);
    // The help's own top already includes the shift, so only the options window is still to be
    // moved by it.
    if (where.shift != 0)
        moveTo(options, place.x(), place.y() + where.shift);
    options->CloseOnSave = true;
    options->show();
    OutsideCommands::DoEvents();
    // DoEvents can let the window close, so it is looked up again and the earlier pointer is not
    // used after this point.
    if (OptionsEntry* still = OptionsEntry::existing()) {
        still->activateWindow();
        still->setFocus();
        waitUntilGone(still);
    }
}

void playlistStep()
{
    OrvalenModule::CurrentPlaylistID = 0;
    OrvalenModule::PlaylistToEdit = 0;
    PlayListEditor* editor = PlayListEditor::instance();
    ShowPlaylistHelp(editor->frameGeometry(), true);
    editor->HelpButton()->setEnabled(false);
    editor->HelpButton()->setVisible(false);
    editor->CalledFromAlarm = false;
    editor->CloseOnSave = true;
    editor->show();
    OutsideCommands::DoEvents();
    if (PlayListEditor* still = PlayListEditor::existing()) {
        still->activateWindow();
        still->setFocus();
        // Raised only when the editor is still there after the yield, so the flag is not set for a
        // window that has already closed.
        CommonRoutines::PlaylistEditorWait = true;
        waitUntilGone(still);
    }
}

} // namespace

// For example, options at y = 2000, tab bottom 900, caption 300 and help height 2430: the help's
// top is 2000 + 900 + 300 + 285 = 3485 and its bottom 5915. In a work area 5500 high the shift is
// -415, the top becomes 3070 and the bottom exactly 5500. The shift is 0 or negative, never
// downwards.
OptionsPlacement PlaceOptionsHelp(
    const QRect& optionsTwips, int tabBottomTwips, const QSize& helpTwips, int captionTwips, int workAreaHeightTwips)
{
    OptionsPlacement p;
    p.helpTop = optionsTwips.y() + tabBottomTwips + captionTwips + kBelowTabs;
    if (workAreaHeightTwips < p.helpTop + helpTwips.height()) {
        p.shift = workAreaHeightTwips - p.helpTop - helpTwips.height();
        p.helpTop += p.shift;
    }
    p.helpLeft = optionsTwips.x() + (optionsTwips.width() - helpTwips.width()) / 2;
    return p;
}

// For example, an editor at (1000, 800) sized 7000 by 5000, help of 4000 by 3000 and caption 360:
// top is 5000 + 800 - 3000 + 360 - 300 = 2860 and left is 7970. In a work area 11000 wide the help
// would end at 11970, so left becomes 7000 and it covers more of the editor.
QPoint PlacePlaylistHelp(const QRect& editorTwips, const QSize& helpTwips, int captionTwips, int workAreaWidthTwips)
{
    const int top = editorTwips.height() + editorTwips.y() - helpTwips.height() + captionTwips - kPlaylistHelpRaise;
    int left = editorTwips.width() + editorTwips.x() - kPlaylistHelpOverlap;
    if (workAreaWidthTwips < left + helpTwips.width())
        left = workAreaWidthTwips - helpTwips.width();
    return QPoint(left, top);
}

void ShowPlaylistHelp(const QRect& editorFrame, bool onTop)
{
    HelpScreen* help = HelpScreen::Load();
    const QPoint where = PlacePlaylistHelp(outerTwips(editorFrame), QSize(help->WidthTwips(), help->HeightTwips()),
        CommonRoutines::SizeForm1CaptionHeight, twips(workArea().width()));
    moveTo(help, where.x(), where.y());
    if (onTop)
        showOnTop(help, OrvalenModule::PlaylistHelpText);
    else
        help->ShowText(OrvalenModule::PlaylistHelpText);
}

void Run()
{
    // Both the saved command line and the one in memory are emptied; clearing just one would leave
    // the text in the other.
    Settings::Write(Settings::CommandLine1, QString());
    CommonRoutines::CommandLine.clear();
    welcomeStep();
    if (Termination::Requested())
        return;
    optionsStep();
    if (Termination::Requested())
        return;
    // Counted only now, so a playlist that came into being during the options step already spares
    // the user this one.
    if (OrvalenModule::PlaylistCount < 1) {
        playlistStep();
        if (Termination::Requested())
            return;
    }
    Settings::Write(Settings::Defined, QStringLiteral("Yes"));
}

} // namespace FirstTimeGuide
