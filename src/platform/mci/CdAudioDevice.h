#pragma once

#include <memory>

#include "MciDevice.h"

namespace platform::mci {

// An audio CD drive or CUE/BIN image: the device behind "cdaudio". The open names the drive
// ("/dev/sr0", "/dev/sr0/" or the image's .cue path); a drive without a disc opens and reports
// "not ready" until one is there. Until a time format is set, positions and lengths are
// minutes, seconds and frames ("mm:ss:ff", positions counted from the disc's lead-in).
std::unique_ptr<MciDevice> openCdAudioDevice(const OpenParams& params, MciError& error);

} // namespace platform::mci
