#pragma once

#include <QString>

#include <memory>

#include "platform/cdrom/CdDrive.h"

// Plays the audio of a CD drive (or CUE/BIN image) as a CD player does: from a position to a
// stop position, across track boundaries, reading the disc digitally through GStreamer's
// cdiocddasrc. Positions are logical sectors (see CdTime.h).
namespace platform::cdaudio {

enum class CdMode {
    NotReady, // no readable disc: none in the drive, the image file gone
    Open, // the door (tray) is open
    Stopped,
    Playing,
    Paused,
};

class CdAudioPlayer {
public:
    CdAudioPlayer();
    ~CdAudioPlayer();
    CdAudioPlayer(const CdAudioPlayer&) = delete;
    CdAudioPlayer& operator=(const CdAudioPlayer&) = delete;

    // Opens the drive. A drive without a readable disc opens as well; it reports NotReady or
    // Open until a disc is there. False only when `drive` is no CD drive at all.
    bool open(const QString& drive);
    void close();
    bool isOpen() const;
    QString drive() const;

    // The current disc's table of contents; null while there is no readable disc.
    const cdrom::DiscToc* toc();

    CdMode mode();
    // Where the disc is: the playing position, or where it was stopped, paused or sought to.
    qint32 position();

    // Plays from `from` up to (not including) `to`, then stops there with the position on the
    // last sector played. False when there is no disc or the range is not on it.
    bool play(qint32 from, qint32 to);
    // Plays on from the current position to the end of the disc (or resumes after a pause).
    bool play();
    bool pause();
    bool stop();
    // Moves to `sector` and stops there.
    bool seek(qint32 sector);

    bool openDoor();
    bool closeDoor();

    // Makes GStreamer ready for CD audio once per process: cdparanoiasrc is given the rank NONE,
    // because it cannot read images and playbin would pick it first for cdda:// addresses.
    static void initGStreamer();

    // The GStreamer sink (gst-launch syntax, e.g. "fakesink sync=true") for discs played from now
    // on; empty means the desktop's default output.
    static void setAudioSink(const QString& description);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::cdaudio
