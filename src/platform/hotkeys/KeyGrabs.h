#pragma once

// System-wide key combinations over X11: each registration is a passive grab on the root window,
// taken with and without NumLock and CapsLock (four grabs), so that a lock light does not
// silence a hotkey. A press of a registered combination is handed, from the event loop, to the
// press handler with the registration's window, identifier, modifier bits and virtual key, as
// the desktop's hotkey message carries them.
//
// Off X11 (the offscreen platform, a Wayland client) every registration fails with kNoDisplay
// and one line on stderr for the whole run, noHotkeysNotice; the program goes on without hotkeys.

#include <QList>
#include <QString>

#include <functional>

namespace platform::hotkeys {

// Modifier bits as the hotkey registration takes them.
inline constexpr quint32 kModAlt = 1;
inline constexpr quint32 kModControl = 2;
inline constexpr quint32 kModShift = 4;
inline constexpr quint32 kModWin = 8;

// Error codes: X's own for a refused grab (BadAccess: another client holds the combination), and
// ours above them.
inline constexpr int kBadAccess = 10;
inline constexpr int kAlreadyRegistered = 1409;
inline constexpr int kNoDisplay = 1410;
inline constexpr int kNoSuchKey = 1411;

// Registers (modifiers, virtual key) for `window` under `id`. 0 when every grab was taken, else
// the error code (also kept for lastError()); a failure leaves nothing grabbed. A combination
// or a (window, id) pair registered already fails with kAlreadyRegistered.
int registerHotKey(quint32 window, quint32 id, quint32 modifiers, quint32 virtualKey);
// A batch of registrations: while one is open, registerHotKey sends the grabs and counts them as
// taken at once, and the display's answers to all of them are awaited together as the batch
// closes (one round trip in place of one a registration). closeGrabBatch releases what the
// display refused and names those registrations with their error codes; a refusal it finds
// leaves lastError() at that code. Registrations refused without asking the display
// (kAlreadyRegistered, kNoSuchKey, kNoDisplay) still fail at once.
struct Refusal {
    quint32 window = 0;
    quint32 id = 0;
    int error = 0;
};
void openGrabBatch();
QList<Refusal> closeGrabBatch();
// Releases the registration of (window, id); false when there was none.
bool unregisterHotKey(quint32 window, quint32 id);
// The code of the last registration: 0 after a success.
int lastError();
// A readable text for an error code.
QString errorText(int code);
// "Ctrl+Alt+L", "Win+Shift+PageUp": a combination as a user reads it.
QString combinationText(quint32 modifiers, quint32 virtualKey);

// The line said once when the hotkeys are off because the program runs on `platformName`
// (QGuiApplication's) and not on an X11 display.
QString noHotkeysNotice(const QString& platformName);

// The X key symbol of the virtual keys the program registers (A-Z as the lower-case letter,
// 0-9, PageUp 33, PageDown 34, Left 37, Up 38, Right 39, Down 40); 0 for any other.
quint32 keysymForVirtualKey(quint32 virtualKey);

using PressHandler = std::function<void(quint32 window, quint32 id, quint32 modifiers, quint32 virtualKey)>;
void setPressHandler(PressHandler handler);

struct Registration {
    quint32 window = 0;
    quint32 id = 0;
    quint32 modifiers = 0;
    quint32 virtualKey = 0;
};
// The registrations held now, oldest first.
QList<Registration> registrations();

// For tests and benchmarks on the offscreen platform: grab through a connection of our own to
// the X display `display` in place of the program's (presses are then not delivered); an empty
// name goes back to the program's. False when the display cannot be reached.
bool useDisplayForTests(const QByteArray& display);

} // namespace platform::hotkeys
