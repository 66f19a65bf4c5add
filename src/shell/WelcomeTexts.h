#pragma once

#include <QString>

// The three help texts the help window shows: the welcome text with the hotkey list (the tray's
// help entry and F1), the options text (the options window's help button) and the playlist
// editor's text. Built once at every start by the main form; plain text with CRLF line breaks,
// an empty line between paragraphs and two blanks between sentences.
namespace OrvalenModule {

inline QString WelcomeHelpText;
inline QString OptionsHelpText;
inline QString PlaylistHelpText;

} // namespace OrvalenModule

namespace WelcomeTexts {

QString Welcome();
// The transparency section only where translucent windows can be shown.
QString Options(bool layeredWindowsSupported);
QString Playlist();

} // namespace WelcomeTexts
