#pragma once

#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "Mci.h"

// The device side of the command interpreter. The interpreter parses every command string once
// and calls the open device's member for it; a device type plugs in by registering a factory
// under its type name. Members a device does not override answer kErrUnsupportedFunction.
namespace platform::mci {

enum class TimeFormat { Milliseconds, Frames, Tmsf };

// What "status <alias> ..." asks for. `track` is set for "length track N" / "position track N".
enum class StatusItem { Length, Position, Mode, NumberOfTracks, MediaPresent, CurrentTrack, Ready, TimeFormat };

struct OpenParams {
    QString element; // the file or drive named by the open; may be empty
    QString type;
    QString alias;
    quintptr parent = 0; // native window handle for video, 0 for none
    bool hasParent = false;
    qint64 style = 0;
    bool shareable = false;
    // Set when the open is given up (the program ends, a newer open took its place): a long
    // open looks at it often and ends failing. Null for an open that cannot be given up.
    const std::atomic<bool>* cancelled = nullptr;
};

class MciDevice {
public:
    virtual ~MciDevice();

    // Positions are the command's text in the device's current time format; the device parses
    // them (a tmsf device reads "3" or "03:01:20:00").
    virtual MciError play(const std::optional<QString>& from, const std::optional<QString>& to);
    virtual MciError pause();
    virtual MciError resume();
    virtual MciError stop();
    // `to` is a position, or "start" / "end".
    virtual MciError seek(const QString& to);
    virtual MciError setTimeFormat(TimeFormat format);
    virtual MciError setDoor(bool open);
    // "set <alias> audio all|left|right on|off"; channel 0 all, 1 left, 2 right.
    virtual MciError setAudioEnabled(int channel, bool on);
    // "setaudio <alias> volume to N", N from 0 to 1000.
    virtual MciError setVolume(int volume);
    virtual MciError status(StatusItem item, std::optional<int> track, QString& answer);
    // "where <alias> destination": "left top width height".
    virtual MciError whereDestination(QString& answer);
    // "put <alias> window at left top width height".
    virtual MciError putWindow(const QRect& rect);
    // "info <alias> identity" and similar; `item` is the lower-case word.
    virtual MciError info(const QString& item, QString& answer);
    // Calls `notify`, on any thread, whenever the play ends by itself (see watchEnd() in Mci.h),
    // and at once when the device is at its end already. Replaces the previous one; an empty
    // one ends the watch. False when the device cannot tell.
    virtual bool watchEnd(const std::function<void()>& notify);
};

using DeviceFactory = std::function<std::unique_ptr<MciDevice>(const OpenParams& params, MciError& error)>;

// Registers (or replaces) the factory for a device type; type names compare without regard to
// case. The file devices (MPEGVideo, AviVideo, sequencer, waveaudio) are registered at first use.
void registerDeviceType(const QString& type, const DeviceFactory& factory);
// Puts the built-in factories back (tests that replaced one).
void resetDeviceTypes();

// Number of devices open now (tests: nothing is left open after a failure).
int openDeviceCount();

} // namespace platform::mci
