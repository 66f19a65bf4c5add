#include "SoundMixer.h"

#include "MidiSynth.h"
#include "MixerBackend.h"
#include "platform/media/MediaModule.h"

namespace platform {

// Without the media module there is no mixer: every call answers as with no sound server.
struct SoundMixer::Impl {
    std::unique_ptr<MixerBackend> backend;
};

SoundMixer::SoundMixer(const QByteArray& server)
    : d(std::make_unique<Impl>())
{
    if (const media::Entries* module = media::entries())
        d->backend = module->makeMixer(server);
}

SoundMixer::~SoundMixer() = default;

int SoundMixer::deviceCount(const QByteArray& server)
{
    const media::Entries* module = media::entries();
    return module ? module->mixerDeviceCount(server) : 0;
}

int SoundMixer::outputCount(const QByteArray& server)
{
    const media::Entries* module = media::entries();
    return module ? module->mixerOutputCount(server) : 0;
}

bool SoundMixer::open()
{
    return d->backend && d->backend->open();
}

void SoundMixer::close()
{
    if (d->backend)
        d->backend->close();
}

bool SoundMixer::isOpen() const
{
    return d->backend && d->backend->isOpen();
}

std::optional<quint32> SoundMixer::lineId(quint32 componentType) const
{
    return d->backend ? d->backend->lineId(componentType) : std::nullopt;
}

std::optional<MixerControlInfo> SoundMixer::lineControl(quint32 lineId, quint32 controlType) const
{
    return d->backend ? d->backend->lineControl(lineId, controlType) : std::nullopt;
}

bool SoundMixer::setControlValue(quint32 controlId, qint32 raw)
{
    return d->backend && d->backend->setControlValue(controlId, raw);
}

std::optional<qint32> SoundMixer::controlValue(quint32 controlId)
{
    return d->backend ? d->backend->controlValue(controlId) : std::nullopt;
}

bool midiSynthesizerAvailable()
{
    const media::Entries* module = media::entries();
    return module && module->midiSynthesizerAvailable();
}

} // namespace platform
