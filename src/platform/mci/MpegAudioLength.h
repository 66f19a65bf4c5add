#pragma once

#include <QString>

#include <optional>

// The playing time of an MPEG audio file (layers 1 to 3 of MPEG-1, -2 and -2.5) read from its
// frame headers, without decoding a sample. The decoder chain learns it only from a Xing, Info
// or VBRI frame; a file without one would otherwise have no length until it had played through.
namespace platform::mci {

struct MpegAudioLength {
    enum class Source {
        XingFrame, // the frame count of a Xing or Info frame
        VbriFrame, // the frame count of a VBRI frame
        ConstantRate, // the first frame's bit rate and the size of the audio
        FrameScan, // every frame header of the file counted
    };
    qint64 durationNs = 0;
    Source source = Source::FrameScan;
};

// The length of the file at `path`; nothing when it holds no run of valid MPEG audio frames
// (another kind of file, or free-format frames, whose size no header gives).
//
// A Xing/Info or VBRI frame gives the count of frames. Without one, a file whose frames all have
// the bit rate of the first (looked at in a few places) is taken as constant-rate: its size over
// the rate. Any other file has every frame header counted; that reads the file once but decodes
// nothing. A Xing frame whose byte count the file falls short of (a file cut off) is not trusted
// either: the frames really there are counted.
std::optional<MpegAudioLength> mpegAudioLength(const QString& path);

} // namespace platform::mci
