#pragma once

#include <QString>
#include <QStringList>

// The built-in tables the start routine fills before any window loads: hotkey letters, colour
// themes, the play-order names and the default custom colours.
namespace OrvalenModule {

inline constexpr int kCustomTheme = 6;

inline int HotkeyCount = 0;
inline QStringList HotkeyLetters; // indices 0..18; 0..17 used
inline QStringList PlayOrderNames; // indices 0..3
inline quint32 DefaultCustomColor2 = 0;
inline qint32 FindSongLeft = 0;
inline qint32 FindSongTop = 0;

// Sets HotkeyCount to 18 and the 19 letter slots.
void FillHotkeyLetters();
void FillPlayOrderNames();
// The theme tables (ColorThemes.h): themes 0..5 built in, theme 6 the given custom colours.
void FillThemeTables(quint32 custom1, quint32 custom2, quint32 custom3);

} // namespace OrvalenModule

namespace CommonRoutines {

inline quint32 DefaultCustomColor1 = 0;
inline quint32 DefaultCustomColor3 = 0;

} // namespace CommonRoutines

namespace CommonRoutines {

inline bool PlaylistEditorWait = false;
inline QString ShortExePath;

} // namespace CommonRoutines

namespace OrvalenModule {
inline bool OsIsVistaOrWow64 = false;
} // namespace OrvalenModule
