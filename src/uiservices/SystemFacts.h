#pragma once

// Facts about the system the program runs on, a wait that keeps the windows alive, and the
// switch that takes the program out of the desktop's task list.
//
// The version questions keep the answers of the system family the program was designed for:
// here it always runs as on an NT-family system, XP or later, never under a 32-bit emulation,
// and before Vista (where the tray icon's place can be read, as it can here).
namespace CommonRoutines {

// Set at start-up from the answers below.
inline bool OsIsNT = false;
// Set by IsWindowsNT as a side effect.
inline bool OsIsXPOrLater = false;

bool IsWindowsNT();
bool IsWindows2000OrLater();
bool IsWindowsVistaOrLater();
bool IsWow64();

// Returns after `seconds`, letting events run meanwhile; 0 or less returns at once.
void WaitSeconds(short seconds);

// True takes every window of the program out of the task list, now and when it is shown later;
// False puts them back.
void HideFromTaskList(bool hide);
bool HiddenFromTaskList();

} // namespace CommonRoutines
