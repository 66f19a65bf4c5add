/*
 * Lists CD drives and presents the audio tracks of a disc as file paths built from its table of
 * contents. GetCdDrives, GetAudioCdDrives and IsCdDrive overwrite the shared drive list; the track
 * functions query the drives afresh and leave it alone.
 */
#include "CdDrives.h"

#include "platform/cdrom/CdDrive.h"
#include "platform/media/MediaModule.h"

namespace CommonRoutines {

namespace {

const QString kTrackFilePrefix = QStringLiteral("Track");
const QString kTrackFileExtension = QStringLiteral(".cda");

void setDriveList(const QStringList& drives)
{
    CdDriveList = drives;
    CdDriveList.append(QString());
    CdDriveCount = qint16(drives.size());
}

} // namespace

bool DriveObject::IsReady() const
{
    // The type is tested first, so a path that named no drive is not probed.
    return DriveType == kDriveTypeCdRom && platform::media::driveReady(Path);
}

DriveObject DriveObject::forPath(const QString& path)
{
    DriveObject drive;
    drive.Path = path;
    drive.DriveType = platform::media::listDrives().contains(path) ? kDriveTypeCdRom : 0;
    return drive;
}

void GetCdDrives()
{
    setDriveList(platform::media::listDrives());
}

void GetAudioCdDrives()
{
    QStringList audio;
    for (const QString& drive : platform::media::listDrives()) {
        // An audio CD is one whose first track is an audio track: it has the file Track01.cda.
        const std::optional<platform::cdrom::DiscToc> toc = platform::media::readToc(drive);
        const platform::cdrom::TrackEntry* first = toc ? toc->track(1) : nullptr;
        if (first && first->audio)
            audio.append(drive);
    }
    setDriveList(audio);
}

bool IsCdDrive(const QString& driveRoot)
{
    // This also replaces an audio-only list left by GetAudioCdDrives.
    GetCdDrives();
    // Device and image paths are case-sensitive, so the comparison is exact.
    for (int i = 0; i < CdDriveCount; ++i) {
        // The count ends the loop before the empty last entry, so that entry matches no root.
        if (CdDriveList.at(i) == driveRoot)
            return true;
    }
    return false;
}

QString CdTrackFilePath(const QString& drive, int track)
{
    return drive + QLatin1Char('/') + kTrackFilePrefix + QStringLiteral("%1").arg(track, 2, 10, QLatin1Char('0'))
        + kTrackFileExtension;
}

QStringList GetCdTrackFiles(const QString& drive)
{
    QStringList files;
    if (!platform::media::listDrives().contains(drive))
        return files;
    const std::optional<platform::cdrom::DiscToc> toc = platform::media::readToc(drive);
    if (!toc)
        return files;
    for (const platform::cdrom::TrackEntry& t : toc->tracks) {
        // Data tracks are skipped without renumbering: data track 1 and audio track 2 give only
        // Track02.cda.
        if (t.audio)
            files.append(CdTrackFilePath(drive, t.number));
    }
    return files;
}

bool CdTrackFileExists(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A bare name gives -1 and "/Track01.cda" gives 0; neither has a drive before the slash.
    if (slash <= 0)
        return false;
    const QString drive = path.left(slash);
    const QString name = path.mid(slash + 1);
    const QStringList files = GetCdTrackFiles(drive);
    // Every listed file starts with this drive and a slash, so one offset finds each name: 9 for
    // /dev/sr0/track01.CDA, which matches Track01.cda.
    return std::any_of(files.begin(), files.end(),
        [&](const QString& file) { return file.mid(slash + 1).compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace CommonRoutines
