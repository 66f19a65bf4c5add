#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

#include "SoundMixer.h"

namespace platform {

// What SoundMixer asks of the mixer behind it: the same calls, answered by the PulseAudio
// mixer in the media module (PulseMixer.h), so the program maps libpulse only when it first
// opens the mixer.
class MixerBackend {
public:
    virtual ~MixerBackend() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual std::optional<quint32> lineId(quint32 componentType) const = 0;
    virtual std::optional<MixerControlInfo> lineControl(quint32 lineId, quint32 controlType) const = 0;
    virtual bool setControlValue(quint32 controlId, qint32 raw) = 0;
    virtual std::optional<qint32> controlValue(quint32 controlId) = 0;
    // See SoundMixer::watch(); `changed` runs on a thread of the backend's own.
    virtual void watch(std::function<void()> changed) = 0;
    virtual void unwatch() = 0;
};

} // namespace platform
