/*
 * Converts between sectors of an audio CD and position texts or milliseconds, keeping no state.
 * Milliseconds count from discStart(), text times from the start of the named track. The
 * formatters take the sector they are given without a range check, while both parsers check the
 * text first, compute the sector and let insideDisc() decide whether it is returned.
 */
#include "CdTime.h"

#include <QStringList>

namespace platform::cdaudio {

namespace {

using cdrom::kSectorsPerSecond;

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

qint32 discStart(const cdrom::DiscToc& toc)
{
    return toc.tracks.isEmpty() ? 0 : toc.tracks.first().startSector;
}

bool insideDisc(const cdrom::DiscToc& toc, qint64 sector, bool allowEnd)
{
    return !toc.tracks.isEmpty() && sector >= discStart(toc)
        && (sector < toc.leadOutSector || (allowEnd && sector == toc.leadOutSector));
}

} // namespace

QString formatMsf(qint64 sectors)
{
    // A negative length shows as 00:00:00; 4510 sectors are 60 seconds and 10 frames, so 01:00:10.
    sectors = std::max<qint64>(0, sectors);
    const qint64 seconds = sectors / kSectorsPerSecond;
    return twoDigits(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60) + QLatin1Char(':')
        + twoDigits(sectors % kSectorsPerSecond);
}

const cdrom::TrackEntry* trackAt(const cdrom::DiscToc& toc, qint32 sector)
{
    const cdrom::TrackEntry* found = nullptr;
    // No early exit: the last match wins, which relies on tracks in ascending order. A sector
    // before the first track leaves null, one past the lead-out still gives the last track.
    for (const cdrom::TrackEntry& t : toc.tracks) {
        if (t.startSector <= sector)
            found = &t;
    }
    return found;
}

QString formatTmsf(const cdrom::DiscToc& toc, qint32 sector)
{
    const cdrom::TrackEntry* track = trackAt(toc, sector);
    if (!track)
        return QStringLiteral("00:00:00:00");
    return twoDigits(track->number) + QLatin1Char(':') + formatMsf(sector - track->startSector);
}

qint64 sectorsToMs(const cdrom::DiscToc& toc, qint32 sector)
{
    return qint64(sector - discStart(toc)) * 1000 / kSectorsPerSecond;
}

qint32 msToSector(const cdrom::DiscToc& toc, qint64 ms)
{
    // Multiplying first keeps fractions of a second: 40 ms gives 3000 / 1000 = 3 sectors.
    return discStart(toc) + qint32(ms * kSectorsPerSecond / 1000);
}

std::optional<qint32> parseTmsf(const cdrom::DiscToc& toc, const QString& text, bool allowEnd)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    // Must precede the loop, as values has four slots; parts left out stay 0.
    if (parts.size() > 4)
        return std::nullopt;
    // Track, minutes, seconds, frames: each a plain number of at most three digits.
    const int limits[] = {99, 999, 59, kSectorsPerSecond - 1};
    int values[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // Refuses empty parts, as in "2::5", and the signs and blanks toInt() would accept.
        if (part.isEmpty() || part.size() > 3
            || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        values[i] = part.toInt();
        if (values[i] > limits[i])
            return std::nullopt;
    }
    const cdrom::TrackEntry* track = toc.track(values[0]);
    if (!track)
        return std::nullopt;
    // With track 2 starting at 10000, "2:1:30:10" gives 10000 + 90 * 75 + 10 = 16760.
    const qint64 sector = track->startSector + (qint64(values[1]) * 60 + values[2]) * kSectorsPerSecond + values[3];
    if (!insideDisc(toc, sector, allowEnd))
        return std::nullopt;
    return qint32(sector);
}

std::optional<qint32> parseMs(const cdrom::DiscToc& toc, const QString& text, bool allowEnd)
{
    bool ok = false;
    const qint64 ms = text.toLongLong(&ok);
    // toLongLong() itself accepts a plus sign and surrounding blanks.
    if (!ok || ms < 0 || text.startsWith(QLatin1Char('+')) || text.trimmed() != text)
        return std::nullopt;
    // Beyond any disc: keeps the arithmetic below far from overflow.
    if (ms > qint64(100) * 60 * 60 * 1000)
        return std::nullopt;
    const qint64 sector = msToSector(toc, ms);
    if (!insideDisc(toc, sector, allowEnd))
        return std::nullopt;
    return qint32(sector);
}

} // namespace platform::cdaudio
