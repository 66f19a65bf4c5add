#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/cdrom/CdDrive.h"
#include "platform/cdrom/CddbLookup.h"
#include "platform/mci/MciDevice.h"
#include "platform/mixer/MixerBackend.h"

// The media module: everything that needs GStreamer, the PulseAudio client library, libcdio or
// libcddb lives in a module of our own (orvalen-media.so, built from platform/mci's devices,
// platform/cdaudio, platform/cdrom, platform/gstreamer and platform/mixer's PulseAudio mixer).
// The program loads it the first time a file, a disc, a drive or the mixer is asked for, so a
// start that only shows the tray icon maps none of those libraries.
class QTimer;

namespace platform::sound {
class WaveLoop;
}

namespace platform::media {

// Raised whenever Entries or a device's interface (MciDevice) changes, so a module of another build is refused, not
// misread.
constexpr int kModuleVersion = 8;

struct Entries {
    int version;
    // The media command devices (platform/mci).
    std::unique_ptr<mci::MciDevice> (*openFileDevice)(const mci::OpenParams& params, mci::MciError& error);
    std::unique_ptr<mci::MciDevice> (*openCdAudioDevice)(const mci::OpenParams& params, mci::MciError& error);
    void (*setAudioSink)(const QString& description);
    void (*setVideoSink)(const QString& description);
    // The mixer (platform/mixer).
    std::unique_ptr<MixerBackend> (*makeMixer)(const QByteArray& server);
    int (*mixerDeviceCount)(const QByteArray& server);
    int (*mixerOutputCount)(const QByteArray& server);
    bool (*midiSynthesizerAvailable)();
    // The CD drives (platform/cdrom).
    QStringList (*listDrives)();
    cdrom::DriveState (*driveState)(const QString& path);
    std::optional<cdrom::DiscToc> (*readToc)(const QString& path);
    bool (*setDoor)(const QString& path, bool open);
    // The alarm's looping sound (platform/sound).
    sound::WaveLoop* (*newWaveLoop)();
    void (*deleteWaveLoop)(sound::WaveLoop* loop);
    bool (*playWaveLoop)(sound::WaveLoop* loop, const QByteArray& image);
    void (*stopWaveLoop)(sound::WaveLoop* loop);
    bool (*waveLoopPlaying)(const sound::WaveLoop* loop);
    // The CD-information look-up (platform/cdrom/CddbLookup): blocks until answered or timed out,
    // and may run on any thread.
    cdrom::CddbResult (*lookUpDisc)(const cdrom::CddbRequest& request);
    // The command line's file opened ahead (platform/mci's prepareFileOpen); any thread.
    void (*prepareFileOpen)(const QString& path, const std::atomic<bool>& cancelled);
    // The program's end check, which gives up every wait for GStreamer (platform/gstreamer).
    void (*setEndCheck)(bool (*ending)());
    // Whether GStreamer's start is still under way.
    bool (*gstreamerStarting)();
    // Begins GStreamer's start unless it has begun, without waiting: true while it is under way.
    bool (*beginGStreamer)();
};

// The module's entry points, loaded at the first call. Null when the module cannot be loaded:
// the reason goes to stderr once, and sound, video, the mixer and the drives are then absent
// (devices fail to open, the mixer counts no device, no drive is listed).
const Entries* entries();

// The drives through the module; an absent module lists none.
QStringList listDrives();
bool driveReady(const QString& path);
std::optional<cdrom::DiscToc> readToc(const QString& path);
// Opens or closes a drive's door (an image's door is the module's, shared by the process).
bool setDoor(const QString& path, bool open);

// Loads the module and opens the file `path` ahead on a thread of its own (platform/mci's
// prepareFileOpen), so the song named on the command line starts sooner: the start of the
// program and the file's open overlap. Once per run; later calls do nothing. The thread is told
// to stop as the program ends (endThreads()).
void prepareFileOpen(const QString& path);

// Loads the module and begins GStreamer's start, both on a thread of their own, and returns at
// once: for a caller that will need sound soon (an alarm set), so that the start, which builds
// GStreamer's plug-in registry on a new account (seconds, minutes on a busy machine), is done or
// under way by then. Once per run; later calls do nothing.
void startGStreamerAhead();

// The check that says the program is ending: a thread that waits for the module's load, for
// GStreamer's start or for a file's open gives the wait up once it is true, so that an end asked
// for meanwhile is acted on. Set once, before the module is loaded (it is handed on at the load).
void setEndCheck(bool (*ending)());

// Tells the file opened ahead to stop and waits for its thread up to `bound`. True when no thread
// of the module is left at work; false when one is still held by a step that cannot be given up
// (the module's load, GStreamer's start building its plug-in registry): the process must then
// end without waiting for it.
bool endThreads(std::chrono::milliseconds bound);

// Points GStreamer's start at the program's guard of its plug-in scanner
// (platform/gstreamer/scanner), which has the kernel end the scanner with the program instead of
// seconds later. Through the environment, which GStreamer reads: first thing in main(), before
// any thread that may read the environment runs. Without the guard beside the module nothing
// changes.
void guardHelperProcesses();

// The CD-information look-up through the module; an absent module fails with its reason.
cdrom::CddbResult lookUpDisc(const cdrom::CddbRequest& request);

// A wave image played in a loop through the module (platform/sound's WaveLoop), so the alarm
// maps GStreamer only when it first rings. Without the module nothing plays and Play is false.
// Nothing here waits for GStreamer's start: while it is under way, the sound is held and starts
// from the event loop once GStreamer is ready, so the caller (the alarm's ring) goes on at once.
class LoopingSound {
public:
    LoopingSound();
    ~LoopingSound();
    LoopingSound(const LoopingSound&) = delete;
    LoopingSound& operator=(const LoopingSound&) = delete;

    // Stops what plays and starts `image`, looping, or holds it until GStreamer is ready; false
    // when nothing could start.
    bool Play(const QByteArray& image);
    void Stop();
    // True from a Play until Stop, a held sound included.
    bool IsPlaying() const;

private:
    void playHeld();

    sound::WaveLoop* m_loop = nullptr;
    // The image held while GStreamer starts, and the look at its start every kStartLookMs.
    std::optional<QByteArray> m_held;
    std::unique_ptr<QTimer> m_startLook;
};

} // namespace platform::media

// The one symbol the module exports.
extern "C" const platform::media::Entries* orvalen_media_entries();
