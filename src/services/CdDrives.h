#pragma once

#include <QString>
#include <QStringList>

// CD drives for the rest of the program. A drive is named by its device path (/dev/sr0) or, for
// a CUE/BIN image listed in ORVALEN_CD_DEVICES, by the path of its .cue file; that name is the
// drive's root. The tracks of an audio CD appear as the files <drive>/TrackNN.cda, one for each
// audio track, as a desktop shows them; these files exist only for the program.
namespace CommonRoutines {

constexpr int kDriveTypeCdRom = 4;

// A drive as the drive walks see it.
struct DriveObject {
    QString Path; // the drive's root; empty when no drive was chosen yet
    int DriveType = 0; // kDriveTypeCdRom for a CD drive, 0 when the path names none

    // A disc is in the drive and its table of contents can be read.
    bool IsReady() const;

    // The drive named `path`; its type is CD-ROM when `path` is one of the CD drives.
    static DriveObject forPath(const QString& path);
};

// The current CD drive: the CD commands open this drive. Whoever starts something on a CD drive
// sets it first.
inline DriveObject DriveItem;

// The CD drive roots found by the last GetCdDrives or GetAudioCdDrives, and their number. The
// list always holds one (empty) entry more than the count.
inline QStringList CdDriveList {QString()};
inline qint16 CdDriveCount = 0;

// Fills CdDriveList and CdDriveCount with every CD drive, in the order the system lists them.
void GetCdDrives();
// The same with only the drives that are ready and hold an audio CD (a Track01.cda file).
void GetAudioCdDrives();
// Whether `driveRoot` is exactly the root of a CD drive. Refreshes the drive list.
bool IsCdDrive(const QString& driveRoot);

// "<drive>/TrackNN.cda" for track `track` (two digits, more when the number needs them).
QString CdTrackFilePath(const QString& drive, int track);
// The track files of the disc in `drive`, in track order; none when the drive is not ready.
QStringList GetCdTrackFiles(const QString& drive);
// Whether `path` names a track file of a disc that is in a CD drive now. The file name is
// compared without regard to case, as the drive's file system does.
bool CdTrackFileExists(const QString& path);

} // namespace CommonRoutines
