#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "MciDevice.h"

namespace platform::mci {

// A media file played by GStreamer (a plain MPEG audio or wave file by its own decoder chain,
// anything else by a playbin): the device behind "MPEGVideo", "AviVideo",
// "sequencer" and "waveaudio". Opening prerolls the file, so a file that cannot be played fails
// the open itself. Returns null with `error` set on failure, leaving nothing behind.
std::unique_ptr<MciDevice> openGstFileDevice(const OpenParams& params, MciError& error);

// Opens the file of the command line ahead, on the calling thread, as the file device's open
// would for a window without a picture: the pipeline prerolls (its sound stream waits, paused)
// while the program starts, and the first open of the same file takes it instead of starting
// again; an open finding it still under way waits for it. A file with a picture is opened anew.
// Not taken within 20 s, the program ending (`cancelled`) or failing, it is let go. Returns when
// taken or let go; a second call while one is under way does nothing. `whenPrepared` runs on the
// calling thread once the file is ready for the open (or failed), before the wait for it.
void prepareFileOpen(
    const QString& path, const std::atomic<bool>& cancelled, const std::function<void()>& whenPrepared = {});

// The video sink description of the file devices opened from now on (see setVideoSink()).
void setFileVideoSink(const QString& description);

} // namespace platform::mci
