// Checks arbitrary bytes as a cue sheet, then gives every sheet the check lets through to libcdio
// as the sheet of an image: libcdio must read it without harm and find the tracks the check
// counted.
#include "FuzzSupport.h"
#include "platform/cdrom/CdDrive.h"
#include "platform/cdrom/CueSheet.h"

using namespace platform::cdrom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The image's data: twenty silent sectors beside the sheet, written once.
    static const bool dataWritten = [] {
        const QByteArray sectors(20 * 2352, '\0');
        fuzzsupport::writeInput(
            QStringLiteral("input.bin"), reinterpret_cast<const uint8_t*>(sectors.constData()), size_t(sectors.size()));
        return true;
    }();
    (void)dataWritten;

    const QByteArray sheet(reinterpret_cast<const char*>(data), qsizetype(size));
    const CueSheetCheck check = checkCueSheet(sheet);
    if (check.ok != (check.tracks >= 1 && check.tracks <= kMaxCueTracks) || check.ok != check.why.isEmpty())
        std::abort();
    // A refused sheet never reaches libcdio; the drive's own refusal is the same check.
    if (!check.ok)
        return 0;
    const QString cue = fuzzsupport::writeInput(QStringLiteral("input.cue"), data, size);
    CdDrive drive(cue);
    const DriveState state = drive.state();
    const std::optional<DiscToc> toc = drive.readToc();
    if (state == DriveState::Missing || toc.has_value() != (state == DriveState::Ready))
        std::abort();
    if (toc && (toc->trackCount() != check.tracks || toc->firstTrack != 1 || toc->lastTrack != check.tracks))
        std::abort(); // libcdio saw other tracks than the check counted
    return 0;
}
