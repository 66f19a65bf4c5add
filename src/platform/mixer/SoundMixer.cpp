#include "SoundMixer.h"

#include <QObject>

#include <atomic>

#include "MidiSynth.h"
#include "MixerBackend.h"
#include "platform/media/MediaModule.h"

namespace platform {

// Without the media module there is no mixer: every call answers as with no sound server.
struct SoundMixer::Impl {
    std::unique_ptr<MixerBackend> backend;
    // The watch's calls are queued to this object's thread; a change told while one is queued
    // adds none. A call queued by a watch that has ended since finds another generation.
    std::unique_ptr<QObject> receiver;
    std::atomic<bool> queued {false};
    quint64 generation = 0;
    std::function<void()> changed;

    void stopWatch()
    {
        // The backend's thread ends first: nothing is queued after this.
        if (backend)
            backend->unwatch();
        ++generation;
        changed = nullptr;
        queued = false;
    }

    ~Impl() { stopWatch(); }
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
    d->stopWatch();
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

void SoundMixer::watch(std::function<void()> changed)
{
    d->stopWatch();
    if (!d->backend)
        return;
    d->changed = std::move(changed);
    if (!d->receiver)
        d->receiver = std::make_unique<QObject>();
    Impl* impl = d.get();
    QObject* receiver = impl->receiver.get();
    const quint64 generation = impl->generation;
    d->backend->watch([impl, receiver, generation] {
        if (impl->queued.exchange(true))
            return;
        QMetaObject::invokeMethod(
            receiver,
            [impl, generation] {
                if (generation != impl->generation)
                    return;
                impl->queued = false;
                // The call may end or replace the watch.
                const std::function<void()> tell = impl->changed;
                tell();
            },
            Qt::QueuedConnection);
    });
}

void SoundMixer::unwatch()
{
    d->stopWatch();
}

bool midiSynthesizerAvailable()
{
    const media::Entries* module = media::entries();
    return module && module->midiSynthesizerAvailable();
}

} // namespace platform
