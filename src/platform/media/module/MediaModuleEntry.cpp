#include "platform/cdrom/CdDrive.h"
#include "platform/cdrom/CddbLookup.h"
#include "platform/gstreamer/GstOwned.h"
#include "platform/mci/CdAudioDevice.h"
#include "platform/mci/GstFileDevice.h"
#include "platform/media/MediaModule.h"
#include "platform/mixer/PulseMixer.h"
#include "platform/sound/WaveLoop.h"

namespace {

using namespace platform;

std::unique_ptr<MixerBackend> makeMixer(const QByteArray& server)
{
    return std::make_unique<PulseMixer>(server);
}

QStringList listDrives()
{
    return cdrom::listDrives();
}

cdrom::DriveState driveState(const QString& path)
{
    return cdrom::CdDrive(path).state();
}

std::optional<cdrom::DiscToc> readToc(const QString& path)
{
    return cdrom::CdDrive(path).readToc();
}

bool setDoor(const QString& path, bool open)
{
    cdrom::CdDrive drive(path);
    return open ? drive.openDoor() : drive.closeDoor();
}

sound::WaveLoop* newWaveLoop()
{
    return new sound::WaveLoop;
}

void deleteWaveLoop(sound::WaveLoop* loop)
{
    delete loop;
}

bool playWaveLoop(sound::WaveLoop* loop, const QByteArray& image)
{
    return loop->Play(image);
}

void stopWaveLoop(sound::WaveLoop* loop)
{
    loop->Stop();
}

bool waveLoopPlaying(const sound::WaveLoop* loop)
{
    return loop->IsPlaying();
}

// The file of the command line opened ahead. The pending file's open first asks whether there is
// a sound output, a question to the sound server: it is asked meanwhile, on this thread, and the
// open takes the answer instead of waiting for the server on the way to the first sound.
void prepareFileOpen(const QString& path, const std::atomic<bool>& cancelled)
{
    mci::prepareFileOpen(path, cancelled, [] { PulseMixer::countOutputsAhead(); });
}

const media::Entries kEntries {
    media::kModuleVersion,
    &mci::openGstFileDevice,
    &mci::openCdAudioDevice,
    &gstreamer::setAudioSinkDescription,
    &mci::setFileVideoSink,
    &makeMixer,
    &PulseMixer::deviceCount,
    &PulseMixer::outputCount,
    &gstMidiSynthesizerAvailable,
    &listDrives,
    &driveState,
    &readToc,
    &setDoor,
    &newWaveLoop,
    &deleteWaveLoop,
    &playWaveLoop,
    &stopWaveLoop,
    &waveLoopPlaying,
    &cdrom::lookUpDisc,
    &prepareFileOpen,
    &gstreamer::setEndCheck,
    &gstreamer::gstreamerStarting,
    &gstreamer::beginGStreamer,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const platform::media::Entries* orvalen_media_entries()
{
    return &kEntries;
}
