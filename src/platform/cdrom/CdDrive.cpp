#include "CdDrive.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include <cddb/cddb.h>
#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>

#include "CueSheet.h"

namespace platform::cdrom {

namespace {

struct CdioDeleter {
    void operator()(CdIo_t* p) const { cdio_destroy(p); }
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioDeleter>;

struct DiscDeleter {
    void operator()(cddb_disc_t* p) const { cddb_disc_destroy(p); }
};

// Images whose door the program has opened. Shared by every CdDrive of the process, as a real
// drive's tray is.
QSet<QString>& openImageDoors()
{
    static QSet<QString> doors;
    return doors;
}

// libcdio reports unreadable drives and broken cue sheets on stderr; the callers turn those into
// a drive state, so its messages would only be noise.
void quietLibcdio()
{
    static const bool done = [] {
        cdio_loglevel_default = CDIO_LOG_ASSERT;
        return true;
    }();
    (void)done;
}

// libcdio reads <base>.bin beside <base>.cue (<base>.BIN beside <base>.CUE) whatever the cue sheet
// names, so both must be there.
QString binFileOf(const QString& cuePath)
{
    const QString extension = cuePath.endsWith(QStringLiteral(".CUE")) ? QStringLiteral("BIN") : QStringLiteral("bin");
    return cuePath.left(cuePath.size() - 3) + extension;
}

enum class ImageCheck { Missing, Refused, Usable };

// Whether libcdio may be given the image: its cue sheet must be there, and both the sheet and
// its data file must pass the check of CueSheet.h. Why an image is refused goes to stderr once,
// and again only when the reason changes, since the drives are asked about again and again.
ImageCheck checkImage(const QString& cuePath)
{
    if (!QFileInfo(cuePath).isFile())
        return ImageCheck::Missing;
    const CueSheetCheck check = checkCueImage(cuePath, binFileOf(cuePath));
    static QHash<QString, QString> reported;
    if (check.ok) {
        reported.remove(cuePath);
        return ImageCheck::Usable;
    }
    if (reported.value(cuePath) != check.why) {
        reported.insert(cuePath, check.why);
        std::fprintf(stderr, "orvalen: the CD image %s is taken for a drive with no disc: %s\n",
            QFile::encodeName(cuePath).constData(), qPrintable(check.why));
    }
    return ImageCheck::Refused;
}

// What an image's two files look like on disk: while neither changes, neither does the drive's
// state, and the sheet need not be read and parsed again. The players ask for the state several
// times a second while a disc plays.
struct ImageFiles {
    qint64 cueSize = -1;
    qint64 cueModified = 0;
    qint64 binSize = -1;
    qint64 binModified = 0;
    bool operator==(const ImageFiles&) const = default;
};

// Size and modification time (ns) of a file; -1 and 0 when it is not there. A plain stat: the
// check runs several times a second, and a QDateTime per file costs more than the whole stat.
void statFile(const QString& path, qint64& size, qint64& modified)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    size = qint64(st.st_size);
    modified = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
}

ImageFiles imageFilesOf(const QString& cuePath)
{
    ImageFiles f;
    statFile(cuePath, f.cueSize, f.cueModified);
    statFile(binFileOf(cuePath), f.binSize, f.binModified);
    return f;
}

struct KnownImage {
    ImageFiles files;
    DriveState state = DriveState::Missing;
};

QHash<QString, KnownImage>& knownImages()
{
    static QHash<QString, KnownImage> images;
    return images;
}

QMutex& knownImagesLock()
{
    static QMutex lock;
    return lock;
}

// Opens a device, or an image that passed checkImage().
CdioHandle openDrive(const QString& path, bool image)
{
    quietLibcdio();
    const QByteArray native = QFile::encodeName(path);
    return CdioHandle(cdio_open(native.constData(), image ? DRIVER_BINCUE : DRIVER_DEVICE));
}

std::optional<DiscToc> tocOf(CdIo_t* cdio)
{
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t last = cdio_get_last_track_num(cdio);
    if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK || first == 0 || last < first)
        return std::nullopt;
    DiscToc toc;
    toc.firstTrack = first;
    toc.lastTrack = last;
    for (int n = first; n <= last; ++n) {
        const lsn_t start = cdio_get_track_lsn(cdio, track_t(n));
        if (start == CDIO_INVALID_LSN)
            return std::nullopt;
        TrackEntry entry;
        entry.number = n;
        entry.startSector = start;
        entry.audio = cdio_get_track_format(cdio, track_t(n)) == TRACK_FORMAT_AUDIO;
        toc.tracks.append(entry);
    }
    toc.leadOutSector = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (toc.leadOutSector == CDIO_INVALID_LSN || toc.leadOutSector < toc.tracks.last().startSector)
        return std::nullopt;
    // A track ends where the next one (or the lead-out) begins.
    for (qsizetype i = 0; i < toc.tracks.size(); ++i) {
        const qint32 end = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].startSector : toc.leadOutSector;
        toc.tracks[i].sectorCount = std::max<qint32>(0, end - toc.tracks[i].startSector);
    }
    return toc;
}

} // namespace

struct CdDrive::Impl {
    QString path;
    bool image = false;
};

CdDrive::CdDrive(const QString& path)
    : d(std::make_unique<Impl>())
{
    d->path = path;
    d->image = isImagePath(path);
}

CdDrive::~CdDrive() = default;
CdDrive::CdDrive(CdDrive&&) noexcept = default;
CdDrive& CdDrive::operator=(CdDrive&&) noexcept = default;

QString CdDrive::path() const
{
    return d->path;
}

bool CdDrive::isImage() const
{
    return d->image;
}

bool CdDrive::isImagePath(const QString& path)
{
    return path.endsWith(QStringLiteral(".cue"), Qt::CaseInsensitive);
}

DriveState CdDrive::state() const
{
    if (d->image && openImageDoors().contains(d->path))
        return DriveState::DoorOpen;
    if (d->image) {
        const ImageFiles files = imageFilesOf(d->path);
        {
            const QMutexLocker lock(&knownImagesLock());
            const auto known = knownImages().constFind(d->path);
            if (known != knownImages().constEnd() && known->files == files)
                return known->state;
        }
        const DriveState state = imageState();
        const QMutexLocker lock(&knownImagesLock());
        knownImages().insert(d->path, {files, state});
        return state;
    }
    CdioHandle cdio = openDrive(d->path, false);
    if (!cdio)
        return DriveState::Missing;
    if (mmc_get_tray_status(cdio.get()) == 1)
        return DriveState::DoorOpen;
    return tocOf(cdio.get()) ? DriveState::Ready : DriveState::NoDisc;
}

DriveState CdDrive::imageState() const
{
    const ImageCheck check = checkImage(d->path);
    if (check != ImageCheck::Usable)
        return check == ImageCheck::Missing ? DriveState::Missing : DriveState::NoDisc;
    CdioHandle cdio = openDrive(d->path, true);
    // An image whose sheet libcdio refuses is there all the same, without a disc.
    if (!cdio)
        return DriveState::NoDisc;
    return tocOf(cdio.get()) ? DriveState::Ready : DriveState::NoDisc;
}

std::optional<DiscToc> CdDrive::readToc() const
{
    if (d->image && (openImageDoors().contains(d->path) || checkImage(d->path) != ImageCheck::Usable))
        return std::nullopt;
    CdioHandle cdio = openDrive(d->path, d->image);
    if (!cdio)
        return std::nullopt;
    return tocOf(cdio.get());
}

bool CdDrive::openDoor()
{
    if (d->image) {
        if (!QFileInfo(d->path).isFile())
            return false;
        openImageDoors().insert(d->path);
        return true;
    }
    quietLibcdio();
    return cdio_eject_media_drive(QFile::encodeName(d->path).constData()) == DRIVER_OP_SUCCESS;
}

bool CdDrive::closeDoor()
{
    if (d->image) {
        openImageDoors().remove(d->path);
        return QFileInfo(d->path).isFile();
    }
    quietLibcdio();
    driver_id_t driver = DRIVER_DEVICE;
    return cdio_close_tray(QFile::encodeName(d->path).constData(), &driver) == DRIVER_OP_SUCCESS;
}

QStringList hardwareDrives()
{
    quietLibcdio();
    QStringList drives;
    // NULL, not an empty list, when the machine has no drive.
    char** devices = cdio_get_devices(DRIVER_DEVICE);
    if (!devices)
        return drives;
    for (char** p = devices; *p; ++p)
        drives.append(QFile::decodeName(*p));
    cdio_free_device_list(devices);
    drives.removeDuplicates();
    return drives;
}

QStringList imageDrives()
{
    QStringList drives;
    const QStringList entries = qEnvironmentVariable("ORVALEN_CD_DEVICES").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        // Only absolute paths: a relative one would name a different image in every folder.
        if (QFileInfo(entry).isAbsolute() && CdDrive::isImagePath(entry) && !drives.contains(entry))
            drives.append(entry);
    }
    return drives;
}

QStringList listDrives()
{
    return hardwareDrives() + imageDrives();
}

QString cddbDiscId(const DiscToc& toc)
{
    std::unique_ptr<cddb_disc_t, DiscDeleter> disc(cddb_disc_new());
    if (!disc)
        return {};
    for (const TrackEntry& t : toc.tracks) {
        cddb_track_t* track = cddb_track_new();
        if (!track)
            return {};
        cddb_track_set_frame_offset(track, t.startSector + kLeadInSectors);
        cddb_disc_add_track(disc.get(), track); // the disc owns the track from here
    }
    cddb_disc_set_length(disc.get(), unsigned((toc.leadOutSector + kLeadInSectors) / kSectorsPerSecond));
    if (!cddb_disc_calc_discid(disc.get()))
        return {};
    return QStringLiteral("%1").arg(cddb_disc_get_discid(disc.get()), 8, 16, QLatin1Char('0'));
}

} // namespace platform::cdrom
