#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <optional>

// CD drives and their discs: the drives libcdio finds, plus CUE/BIN images named in
// ORVALEN_CD_DEVICES (colon-separated absolute paths of .cue files), which act as drives.
namespace platform::cdrom {

// 75 sectors make a second; the first 150 sectors of a disc (the lead-in gap) come before
// logical sector 0.
constexpr int kSectorsPerSecond = 75;
constexpr int kLeadInSectors = 150;

struct TrackEntry {
    int number = 0;
    qint32 startSector = 0; // logical sector number (LSN)
    qint32 sectorCount = 0;
    bool audio = false;
};

// The table of contents of a disc.
struct DiscToc {
    int firstTrack = 0;
    int lastTrack = 0;
    QList<TrackEntry> tracks; // firstTrack .. lastTrack in order
    qint32 leadOutSector = 0; // LSN of the lead-out: the sector after the last track

    int trackCount() const { return int(tracks.size()); }
    // Inline, as the program reads tables of contents without loading libcdio (the drives
    // themselves are in the media module).
    const TrackEntry* track(int number) const
    {
        for (const TrackEntry& t : tracks) {
            if (t.number == number)
                return &t;
        }
        return nullptr;
    }
    bool hasAudioTrack() const
    {
        return std::any_of(tracks.begin(), tracks.end(), [](const TrackEntry& t) { return t.audio; });
    }
};

enum class DriveState {
    Missing, // the device cannot be opened at all, or the image's cue sheet is not there
    DoorOpen,
    NoDisc, // a closed drive without a readable disc; an image whose sheet is refused
    Ready,
};

// One CD drive, named by its device path (/dev/sr0) or by the path of its .cue file. Every query
// opens the drive afresh, so a disc that was changed or an image that was removed is seen at once.
class CdDrive {
public:
    explicit CdDrive(const QString& path);
    ~CdDrive();
    CdDrive(CdDrive&&) noexcept;
    CdDrive& operator=(CdDrive&&) noexcept;

    QString path() const;
    bool isImage() const;

    DriveState state() const;
    bool isReady() const { return state() == DriveState::Ready; }
    // The disc's table of contents; empty when the drive is not ready.
    std::optional<DiscToc> readToc() const;

    // Real drives move their tray. An image has no tray: opening its door makes it report no
    // disc, for every CdDrive of that path in the process, until the door is closed again.
    bool openDoor();
    bool closeDoor();

    static bool isImagePath(const QString& path);

private:
    // The state of an image drive, read from its files.
    DriveState imageState() const;

    struct Impl;
    std::unique_ptr<Impl> d;
};

// The drives libcdio finds (none when it finds none), then the images of ORVALEN_CD_DEVICES.
QStringList hardwareDrives();
QStringList imageDrives();
QStringList listDrives();

// The CDDB disc id of a table of contents, as eight lower-case hexadecimal digits.
QString cddbDiscId(const DiscToc& toc);

} // namespace platform::cdrom
