#pragma once

// How the desktop knows the program: the id of its installed desktop entry
// (share/applications/orvalen.desktop, from `cmake --install`), which file associations name as
// the handler, and the window class the entry's StartupWMClass matches.
namespace DesktopEntry {

inline constexpr char kDesktopId[] = "orvalen.desktop";
inline constexpr char kIconName[] = "orvalen";

} // namespace DesktopEntry
