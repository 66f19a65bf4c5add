#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

// Plays a sound held in memory, looping without a gap, until it is stopped: the built-in alarm
// sound. The samples go to the audio sink every other sound of the program uses.
namespace platform::sound {

// The samples of a PCM WAVE image and how to read them.
struct WaveData {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0; // 8 (unsigned) or 16 (signed, little-endian)
    QByteArray samples;
};

// The samples of a RIFF WAVE image of PCM with 8 or 16 bits, 1 or 2 channels; nothing for any
// other image, and for one whose chunks claim more bytes than it holds.
std::optional<WaveData> ParseWave(const QByteArray& image);

class WaveLoop {
public:
    WaveLoop();
    ~WaveLoop();
    WaveLoop(const WaveLoop&) = delete;
    WaveLoop& operator=(const WaveLoop&) = delete;

    // Stops what plays and starts `image`, looping. False when the image is not one ParseWave
    // takes or no pipeline could start; nothing plays then.
    bool Play(const QByteArray& image);
    // Stops the sound; the sink lets go of the sound server before this returns.
    void Stop();
    bool IsPlaying() const;

private:
    struct Pipeline;
    std::unique_ptr<Pipeline> m_pipeline;
};

} // namespace platform::sound
