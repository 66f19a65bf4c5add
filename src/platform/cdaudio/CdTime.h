#pragma once

#include <QString>

#include <optional>

#include "platform/cdrom/CdDrive.h"

// Position texts of an audio CD. Positions are logical sector numbers (75 a second) counted from
// the start of the disc's program area; a disc's positions run from its first track's start to
// its lead-out.
namespace platform::cdaudio {

// "mm:ss:ff": minutes, seconds and frames (sectors) of a length.
QString formatMsf(qint64 sectors);
// "tt:mm:ss:ff": the track holding `sector` and the time into it.
QString formatTmsf(const cdrom::DiscToc& toc, qint32 sector);
// Milliseconds from the start of the first track, and back (rounded down to a whole sector).
qint64 sectorsToMs(const cdrom::DiscToc& toc, qint32 sector);
qint32 msToSector(const cdrom::DiscToc& toc, qint64 ms);

// The track that holds `sector`: the last track starting at or before it.
const cdrom::TrackEntry* trackAt(const cdrom::DiscToc& toc, qint32 sector);

// A position given as "tt[:mm[:ss[:ff]]]" (a bare track number is that track's start).
// Empty when the text is no such position or lies outside the disc; `allowEnd` also accepts the
// lead-out itself (the end of a range).
std::optional<qint32> parseTmsf(const cdrom::DiscToc& toc, const QString& text, bool allowEnd = false);
// A position given in milliseconds from the start of the first track.
std::optional<qint32> parseMs(const cdrom::DiscToc& toc, const QString& text, bool allowEnd = false);

} // namespace platform::cdaudio
