#pragma once

// The program's string atoms: a name held under a number, counted each time it is added, gone
// when every holder has deleted it. The hotkeys use the number as their identifier, so that two
// registrations of one combination share one identifier. Numbers run from 0xC000, as string
// atoms do on the desktop the hotkey design comes from; the table lives in this process only,
// as nothing outside the program reads it.

#include <QString>

namespace platform::hotkeys {

inline constexpr quint32 kFirstAtom = 0xC000;
inline constexpr quint32 kLastAtom = 0xFFFF;

// The atom of `name`, its count raised by one; 0 for an empty name or a full table.
quint32 addAtom(const QString& name);
// Lowers the count of `atom` and frees it at zero. Returns 0 when done, `atom` when there is no
// such atom (the result the desktop call gives).
quint32 deleteAtom(quint32 atom);
// The name of `atom`; empty when there is none.
QString atomName(quint32 atom);
// How many holders `atom` has; 0 when there is none.
int atomReferences(quint32 atom);

} // namespace platform::hotkeys
