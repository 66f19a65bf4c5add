#pragma once

#include <QString>

#include <optional>

// The playing time of a RIFF WAVE file read from its chunks: the data chunk's size over the
// bytes a second of its coding takes (whole blocks of samples for PCM, float, A-law and µ-law;
// the fact chunk's sample count or the stated byte rate for compressed codings). A data chunk
// whose size is unset (a recording that was not closed) or runs past the end counts what the
// file holds.
namespace platform::mci {

struct WaveAudioLength {
    qint64 durationNs = 0;
    bool plainSamples = false; // PCM or floating point: no decoder needed
};

// Nothing when the file is no WAVE file or says too little to tell.
std::optional<WaveAudioLength> waveAudioLength(const QString& path);

} // namespace platform::mci
