#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The built-in tables the start routine fills before any window loads: hotkey letters, colour
// themes, the play-order names and the default custom colours.
namespace OrvalenModule {

inline constexpr int kThemeSlots = 8;  // themes 0..5 built in, 6 custom, 7 never filled
inline constexpr int kCustomTheme = 6;

inline int HotkeyCount = 0;
inline QStringList HotkeyLetters;  // indices 0..18; 0..17 used
inline QStringList PlayOrderNames; // indices 0..3
inline quint32 DefaultCustomColor2 = 0;
inline std::array<quint32, kThemeSlots> ThemeBaseColors{};
inline std::array<quint32, kThemeSlots> ThemeGradientColors{};
inline std::array<quint32, kThemeSlots> ThemeButtonColors{};
inline qint32 FindSongLeft = 0;
inline qint32 FindSongTop = 0;

// Sets HotkeyCount to 18 and the 19 letter slots.
void FillHotkeyLetters();
void FillPlayOrderNames();
// Themes 0..5 from the built-in table; theme 6 from the given custom colours.
void FillThemeTables(quint32 custom1, quint32 custom2, quint32 custom3);

} // namespace OrvalenModule

namespace CommonRoutines {

inline quint32 DefaultCustomColor1 = 0;
inline quint32 DefaultCustomColor3 = 0;

} // namespace CommonRoutines

namespace CommonRoutines {

// Frame metrics in twips, measured at start-up: a sizable window with a title bar (1) and a
// fixed single-border window with a title bar (2).
inline int SizeForm1CaptionHeight = 0;
inline int SizeForm1BorderWidth = 0;
inline int SizeForm2CaptionHeight = 0;
inline int SizeForm2BorderWidth = 0;

inline bool PlaylistEditorWait = false;
inline QString ShortExePath;

} // namespace CommonRoutines

namespace OrvalenModule {
inline bool OsIsVistaOrWow64 = false;
} // namespace OrvalenModule
