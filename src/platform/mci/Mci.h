#pragma once

#include <QString>

#include <chrono>
#include <functional>

// Our interpreter of the media control command strings the player sends ("open ... alias x",
// "play x from 0 to 250", "status x position"). Each device is opened under an alias and
// answers commands by text, as the old command-string interface did.
//
// The file path of an "open" is one token: a quoted token is taken whole, and a quote that does
// not end a token, a second file name or a repeated keyword makes the command fail. So a name
// that cannot be expressed is an error, never other command words. Inside a quoted token two
// quotes stand for one (a quote is a character of a file's name here): quotedName writes any
// name so.
namespace platform::mci {

using MciError = unsigned int;

// Error codes: 0 is success. The numbers are our own.
enum : MciError {
    kOk = 0,
    kErrUnrecognizedCommand = 261,
    kErrUnrecognizedKeyword = 262,
    kErrMissingCommand = 263,
    kErrDeviceNotOpen = 264,
    kErrUnknownDeviceType = 265,
    kErrDuplicateAlias = 266,
    kErrMissingParameter = 267,
    kErrBadInteger = 268,
    kErrOutOfRange = 269,
    kErrBadTimeFormat = 270,
    kErrUnsupportedFunction = 271,
    kErrFileNotFound = 272,
    kErrInvalidFile = 273,
    kErrNoClosingQuote = 274,
    kErrExtraCharacters = 275,
    kErrDuplicateFlags = 276,
    kErrCannotUseAll = 277,
    kErrDeviceTypeRequired = 278,
    kErrFilenameRequired = 279,
    kErrDeviceNotReady = 280,
    kErrHardware = 281,
};

// `name` as one quoted token of a command, whatever characters it holds.
QString quotedName(const QString& name);

// Runs one command. The answer text (empty for commands without one) goes to `answer` when
// given. Every command, known or not, comes back with a code; none throws.
MciError sendString(const QString& command, QString* answer = nullptr);

// An "open" command run on a thread of its own: the device's open (a file's check, GStreamer's
// start, the preroll) never holds the calling thread, the window's, and no event loop of its own
// runs there. `done` gets the code on the calling thread, from its event loop, once the device is
// under its alias (or failed); never from inside this call. Without an application object the
// open runs here and `done` is called before the return.
using OpenTicket = quint64;
OpenTicket sendOpen(const QString& command, std::function<void(MciError)> done);
// Gives an open up: `done` is not called, and a device it makes is closed unseen. Unknown or
// answered tickets are ignored.
void cancelOpen(OpenTicket ticket);
// Gives up every open under way and waits up to `bound` for their threads: true when none is
// left at work. A thread still at work after that is left behind; it owns all it touches.
bool endOpens(std::chrono::milliseconds bound);

// The text for a code; a code we never give gets a text naming its number. Every text begins
// "MCI err " followed by the three-digit code, so the number can be read back from the text.
QString errorText(MciError code);

// Runs `onEnd` on the application object's thread when the play of the device `alias` ends by
// itself: it reached the end of what it was told to play (also a play or seek that starts at the
// end), failed while playing, or the device was closed; and when its sound output went away (its
// mode reads "not ready" while a play waits for it) or came back. The caller then looks (a status
// query) as it would on a timer tick; a stop or pause says nothing. One watch per device, replaced by
// the next; it holds until the device closes. False when the device cannot tell (poll it
// then), the alias is not open, or there is no application object to run `onEnd`.
bool watchEnd(const QString& alias, std::function<void()> onEnd);

// Sees every command with its code and answer after it ran (tests, diagnostics). Empty clears.
using CommandObserver = std::function<void(const QString& command, MciError code, const QString& answer)>;
void setCommandObserver(CommandObserver observer);

// The GStreamer sink descriptions for the file devices opened from now on
// (gst-launch syntax, e.g. "fakesink sync=true"). An empty audio description means the
// desktop's default output; an empty video description means: into the parent window on an
// X11 display, otherwise a real-time fake sink.
void setAudioSink(const QString& description);
void setVideoSink(const QString& description);

} // namespace platform::mci
