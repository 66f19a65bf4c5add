#pragma once

#include <memory>

#include "MciDevice.h"

namespace platform::mci {

// A media file played by a GStreamer playbin: the device behind "MPEGVideo", "AviVideo",
// "sequencer" and "waveaudio". Opening prerolls the file, so a file that cannot be played fails
// the open itself. Returns null with `error` set on failure, leaving nothing behind.
std::unique_ptr<MciDevice> openGstFileDevice(const OpenParams& params, MciError& error);

// The video sink description of the file devices opened from now on (see setVideoSink()).
void setFileVideoSink(const QString& description);

} // namespace platform::mci
