#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

#include "MixerBackend.h"

namespace platform {

// The desktop's master volume and mute over the PulseAudio client library: what SoundMixer.h
// promises, built into the media module.
class PulseMixer final : public MixerBackend {
public:
    explicit PulseMixer(const QByteArray& server);
    ~PulseMixer() override;
    PulseMixer(const PulseMixer&) = delete;
    PulseMixer& operator=(const PulseMixer&) = delete;

    static int deviceCount(const QByteArray& server);
    static int outputCount(const QByteArray& server);
    // Counts the default server's outputs now, on the calling thread, and keeps the answer for
    // the next count of that server (once, and only within a second): the count that precedes
    // the command line's song is then answered without waiting for the server.
    static void countOutputsAhead();

    bool open() override;
    void close() override;
    bool isOpen() const override;
    std::optional<quint32> lineId(quint32 componentType) const override;
    std::optional<MixerControlInfo> lineControl(quint32 lineId, quint32 controlType) const override;
    bool setControlValue(quint32 controlId, qint32 raw) override;
    std::optional<qint32> controlValue(quint32 controlId) override;
    void watch(std::function<void()> changed) override;
    void unwatch() override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Whether GStreamer has a MIDI parser, a synthesizer and a sound font (MidiSynth.cpp).
bool gstMidiSynthesizerAvailable();

} // namespace platform
