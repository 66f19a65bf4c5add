#pragma once

#include <QString>

#include <functional>

class QWidget;

// The media player's wrappers around the media control command strings: each operation is one
// command (or two) sent to the device under an alias. Command wrappers give back "Success" or
// the error text; query wrappers give back a number, or -1 when the query failed.
namespace VideoModule {

// The alias of the open file ("<ChildNo>movie") and whether the last successful open was of a
// file whose name ends in "mp3" ("True" or "False"). Shared by every player control.
inline QString CurrentAlias;
inline QString Mp3Flag = QStringLiteral("False");

inline const QString kSuccess = QStringLiteral("Success");
// The child-window style sent with every open.
inline constexpr qint64 kChildWindowStyle = 1073741824;
// Plays never start below this position (in the device's time format).
inline constexpr qint64 kMinimumPlayFrom = 180;

QString MciOpenMedia(quintptr parentHandle, const QString& alias, const QString& path, const QString& deviceType);
// The same open run away from this thread (platform::mci::sendOpen): `done` gets the result text
// from the event loop, never from inside this call, unless the open is given up first
// (MciCancelOpen). Returns the open's ticket.
quint64 MciOpenMediaAsync(quintptr parentHandle, const QString& alias, const QString& path, const QString& deviceType,
    std::function<void(const QString& result)> done);
void MciCancelOpen(quint64 ticket);
QString MciPlayMedia(const QString& alias, QString from, QString to);
QString MciCloseMedia(const QString& alias);
QString MciPauseMedia(const QString& alias);
QString MciStopMedia(const QString& alias);
QString MciResumeMedia(const QString& alias);
qint64 MciGetLengthFrames(const QString& alias);
qint64 MciGetLengthMs(const QString& alias);
// Raises a position below 180 to 180, in `position` too.
QString MciPlayFrom(const QString& alias, qint64& position);
qint64 MciGetPosition(const QString& alias);
// The device's mode ("playing", "paused", "stopped", "not ready" while a play waits for the
// sound output); empty when the query fails.
QString MciGetMode(const QString& alias);
// A width or height of 0 stands for the window's own size.
QString MciPutWindow(QWidget* window, const QString& alias, qint64 left, qint64 top, qint64 width, qint64 height);
qint64 MciGetFrameRate(const QString& alias);
// `which` is "cx" (width) or "cy" (height).
qint64 MciGetVideoSize(const QString& alias, const QString& which);
// A length of 0 is fetched first and stored back. False while either query fails; then
// `queryFailed` (when given) is set.
bool MciIsAtEnd(const QString& alias, qint64& length, bool* queryFailed = nullptr);
// Runs `onEnd` on this thread when the device's play ends by itself, the device is closed, or
// its sound output went or came back; false when the device cannot tell, so its position has
// to be polled.
bool MciWatchEnd(const QString& alias, std::function<void()> onEnd);

// The [MCI] section of system.ini.
void WriteMciDriver(const QString& key, const QString& value);
QString ReadMciDriver(const QString& key);
// Checks the three driver entries and rewrites any that differ.
void VerifyMciDrivers();

// The value of the number at the start of a text (blanks skipped, a sign and a decimal part
// allowed), 0 when there is none.
double leadingNumber(const QString& text);

} // namespace VideoModule
