/*
 * Answers MCI commands for an audio CD by turning them into calls on one CdAudioPlayer that the
 * device owns. Position texts pass through parsePosition, which reads them in the current time
 * format and yields sectors; answers go back through lengthText and positionText in that same
 * format. Commands that need a disc ask the player for its table of contents each time and report
 * "device not ready" when there is none. openCdAudioDevice must open the drive successfully before
 * the device is handed out.
 */
#include "CdAudioDevice.h"

#include "platform/cdaudio/CdAudioPlayer.h"
#include "platform/cdaudio/CdTime.h"
#include "platform/cdrom/CdDrive.h"

namespace platform::mci {

namespace {

using cdaudio::CdMode;
using cdrom::DiscToc;
using cdrom::kLeadInSectors;
using cdrom::kSectorsPerSecond;

// The format a fresh device answers in: minutes, seconds and frames.
enum class CdFormat { Msf, Tmsf, Milliseconds };

const char* modeText(CdMode mode)
{
    switch (mode) {
    case CdMode::NotReady:
        return "not ready";
    case CdMode::Open:
        return "open";
    case CdMode::Stopped:
        return "stopped";
    case CdMode::Playing:
        return "playing";
    case CdMode::Paused:
        return "paused";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new mode lacks its text.
    return "not ready";
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

class CdAudioDevice : public MciDevice {
public:
    bool open(const QString& drive) { return m_player.open(drive); }

    MciError play(const std::optional<QString>& from, const std::optional<QString>& to) override
    {
        const DiscToc* toc = m_player.toc();
        if (!toc)
            return kErrDeviceNotReady;
        // With neither end given the player's own play() decides where to go on, the same call
        // resume() makes. With one end given, the other defaults to the current position or the
        // lead-out.
        if (!from && !to)
            return m_player.play() ? kOk : kErrHardware;
        qint32 start = m_player.position();
        qint32 end = toc->leadOutSector;
        if (from) {
            // kOk converts to false, so the body runs only on an error. The end of the disc is
            // refused as a start but accepted as an end below.
            if (const MciError e = parsePosition(*toc, *from, false, start))
                return e;
        }
        if (to) {
            if (const MciError e = parsePosition(*toc, *to, true, end))
                return e;
        }
        // Also catches a lone `to` behind the current position: at sector 5000, an end of 3000 is
        // out of range. Equal ends pass on to the player.
        if (start > end)
            return kErrOutOfRange;
        return m_player.play(start, end) ? kOk : kErrHardware;
    }

    MciError pause() override
    {
        if (!m_player.toc())
            return kErrDeviceNotReady;
        m_player.pause();
        return kOk;
    }

    MciError resume() override
    {
        if (!m_player.toc())
            return kErrDeviceNotReady;
        // A device that is not paused is left alone, so resuming a stopped disc succeeds without
        // starting it.
        if (m_player.mode() != CdMode::Paused)
            return kOk;
        return m_player.play() ? kOk : kErrHardware;
    }

    MciError stop() override { return m_player.stop() ? kOk : kErrDeviceNotReady; }

    MciError seek(const QString& to) override
    {
        const DiscToc* toc = m_player.toc();
        if (!toc)
            return kErrDeviceNotReady;
        qint32 sector = 0;
        // The two words are taken before parsing, since parsePosition would refuse them as
        // positions in every format.
        if (to == QLatin1String("start"))
            sector = toc->tracks.first().startSector;
        else if (to == QLatin1String("end"))
            sector = toc->leadOutSector;
        else if (const MciError e = parsePosition(*toc, to, true, sector))
            return e;
        return m_player.seek(sector) ? kOk : kErrOutOfRange;
    }

    MciError setTimeFormat(TimeFormat format) override
    {
        switch (format) {
        case TimeFormat::Milliseconds:
            m_format = CdFormat::Milliseconds;
            return kOk;
        case TimeFormat::Tmsf:
            m_format = CdFormat::Tmsf;
            return kOk;
        case TimeFormat::Frames:
            break;
        }
        return kErrBadTimeFormat;
    }

    MciError setDoor(bool open) override
    {
        return (open ? m_player.openDoor() : m_player.closeDoor()) ? kOk : kErrHardware;
    }

    MciError status(StatusItem item, std::optional<int> track, QString& answer) override
    {
        // These items are answered without a disc; the remaining ones fall through to the check of
        // the table of contents.
        switch (item) {
        case StatusItem::Mode:
            answer = QLatin1String(modeText(m_player.mode()));
            return kOk;
        case StatusItem::MediaPresent:
        case StatusItem::Ready:
            answer = boolText(m_player.toc() != nullptr);
            return kOk;
        case StatusItem::TimeFormat:
            answer = m_format == CdFormat::Msf ? QStringLiteral("msf")
                : m_format == CdFormat::Tmsf   ? QStringLiteral("tmsf")
                                               : QStringLiteral("milliseconds");
            return kOk;
        default:
            break;
        }
        const DiscToc* toc = m_player.toc();
        if (!toc)
            return kErrDeviceNotReady;
        const cdrom::TrackEntry* entry = nullptr;
        // A track number is checked even for items that make no use of it, so an unknown track
        // fails those too.
        if (track) {
            entry = toc->track(*track);
            if (!entry)
                return kErrOutOfRange;
        }
        switch (item) {
        case StatusItem::NumberOfTracks:
            answer = QString::number(toc->trackCount());
            return kOk;
        case StatusItem::Length:
            // The whole disc's length runs from the first track's start to the lead-out, so
            // anything before that track is not counted.
            answer = lengthText(entry ? entry->sectorCount : toc->leadOutSector - toc->tracks.first().startSector);
            return kOk;
        case StatusItem::Position:
            answer = positionText(*toc, entry ? entry->startSector : m_player.position());
            return kOk;
        case StatusItem::CurrentTrack: {
            const cdrom::TrackEntry* current = cdaudio::trackAt(*toc, m_player.position());
            answer = QString::number(current ? current->number : toc->firstTrack);
            return kOk;
        }
        default:
            return kErrUnrecognizedKeyword;
        }
    }

    MciError info(const QString& item, QString& answer) override
    {
        if (item == QLatin1String("product")) {
            answer = QStringLiteral("CD Audio");
            return kOk;
        }
        if (item != QLatin1String("identity"))
            return kErrUnrecognizedKeyword;
        const DiscToc* toc = m_player.toc();
        if (!toc)
            return kErrDeviceNotReady;
        answer = cdrom::cddbDiscId(*toc);
        return answer.isEmpty() ? kErrHardware : kOk;
    }

private:
    QString lengthText(qint32 sectors) const
    {
        // Widened before multiplying so the product cannot overflow 32 bits: 27000 sectors at 75 a
        // second give 360000 ms. The other two formats share the minutes form, and no lead-in is
        // added to a length.
        if (m_format == CdFormat::Milliseconds)
            return QString::number(qint64(sectors) * 1000 / kSectorsPerSecond);
        return cdaudio::formatMsf(sectors);
    }

    QString positionText(const DiscToc& toc, qint32 sector) const
    {
        switch (m_format) {
        case CdFormat::Milliseconds:
            return QString::number(cdaudio::sectorsToMs(toc, sector));
        case CdFormat::Tmsf:
            return cdaudio::formatTmsf(toc, sector);
        case CdFormat::Msf:
            break;
        }
        // Adds the lead-in that parseMsf takes off, so an answered position can be given back:
        // with a lead-in of 150 sectors, sector 0 is two seconds.
        return cdaudio::formatMsf(qint64(sector) + kLeadInSectors);
    }

    // A position in the current format; `allowEnd` accepts the end of the disc (a range's end).
    MciError parsePosition(const DiscToc& toc, const QString& text, bool allowEnd, qint32& sector) const
    {
        std::optional<qint32> parsed;
        switch (m_format) {
        case CdFormat::Milliseconds: {
            bool ok = false;
            // Only tells text that is no number from a number off the disc; the value is dropped
            // and parseMs reads the text itself. In the other formats malformed text counts as out
            // of range.
            text.toLongLong(&ok);
            if (!ok)
                return kErrBadInteger;
            parsed = cdaudio::parseMs(toc, text, allowEnd);
            break;
        }
        case CdFormat::Tmsf:
            parsed = cdaudio::parseTmsf(toc, text, allowEnd);
            break;
        case CdFormat::Msf:
            parsed = parseMsf(toc, text, allowEnd);
            break;
        }
        if (!parsed)
            return kErrOutOfRange;
        // Written only on success, so the caller's default survives a failed parse.
        sector = *parsed;
        return kOk;
    }

    // "mm[:ss[:ff]]", an address on the disc counted from its lead-in.
    static std::optional<qint32> parseMsf(const DiscToc& toc, const QString& text, bool allowEnd)
    {
        const QStringList parts = text.split(QLatin1Char(':'));
        // Keeps the index below within the two arrays of three.
        if (parts.size() > 3)
            return std::nullopt;
        const int limits[] = {999, 59, kSectorsPerSecond - 1};
        // Parts left out count as zero: "2" is two minutes.
        qint64 values[3] = {0, 0, 0};
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString& part = parts[i];
            // The split keeps empty parts, so an empty text and "1::2" fail here. Digits alone,
            // three at most, rule out signs and blanks and always fit an int.
            if (part.isEmpty() || part.size() > 3
                || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
                return std::nullopt;
            values[i] = part.toInt();
            if (values[i] > limits[i])
                return std::nullopt;
        }
        // "03:10:20" gives (3 * 60 + 10) * 75 + 20 - 150 = sector 14120. An address inside the
        // lead-in comes out negative: "00:01:00" gives -75.
        const qint64 sector = (values[0] * 60 + values[1]) * kSectorsPerSecond + values[2] - kLeadInSectors;
        if (sector < toc.tracks.first().startSector || sector > toc.leadOutSector
            || (sector == toc.leadOutSector && !allowEnd))
            return std::nullopt;
        // The narrowing loses nothing, as the value lies between two sectors of the table of
        // contents.
        return qint32(sector);
    }

    cdaudio::CdAudioPlayer m_player;
    // Holds until setTimeFormat succeeds; no format accepted there leads back to Msf.
    CdFormat m_format = CdFormat::Msf;
};

} // namespace

std::unique_ptr<MciDevice> openCdAudioDevice(const OpenParams& params, MciError& error)
{
    // The drive's root may be written with its trailing separator, as "D:\" once was.
    QString drive = params.element;
    // Takes off one separator, "/dev/sr0/" becoming "/dev/sr0"; the size check keeps a lone "/"
    // from becoming empty.
    if (drive.size() > 1 && drive.endsWith(QLatin1Char('/')))
        drive.chop(1);
    auto device = std::make_unique<CdAudioDevice>();
    if (!device->open(drive)) {
        error = kErrFileNotFound;
        return nullptr;
    }
    error = kOk;
    return device;
}

} // namespace platform::mci
