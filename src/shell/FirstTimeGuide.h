#pragma once

#include <QRect>
#include <QSize>

// The first run's walk through the welcome text, the options window with its help beside it
// and, when there is no playlist yet, the playlist editor with its help. Saves "Defined" = "Yes"
// at its end; a termination request during any step ends the guide with "Defined" left as it
// was, so the next start runs it again.
namespace FirstTimeGuide {

void Run();

// Where the options step puts the help window and how far both windows move up (twips): the help
// covers the options window's lower part below its tabs, and when it would pass the work area's
// bottom both go up together.
struct OptionsPlacement {
    int helpTop = 0;
    int helpLeft = 0;
    int shift = 0;
};
OptionsPlacement PlaceOptionsHelp(
    const QRect& optionsTwips, int tabBottomTwips, const QSize& helpTwips, int captionTwips, int workAreaHeightTwips);

// Where the playlist step puts the help window: beside the editor, flush with the work area's
// right edge when it would pass it (twips).
QPoint PlacePlaylistHelp(const QRect& editorTwips, const QSize& helpTwips, int captionTwips, int workAreaWidthTwips);

// Shows the playlist help beside the editor whose frame (pixels) is given: the guide's step keeps
// it on top, the editor's own help button does not.
void ShowPlaylistHelp(const QRect& editorFrame, bool onTop);

} // namespace FirstTimeGuide
