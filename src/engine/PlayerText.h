#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// The texts the media player control shows that come from plain rules, not from the window:
// its times and the lyric table read from a lyrics file. Kept apart from the control so that
// tests reach them without building it.
namespace PlayerText {

// The lyric table is counted in 16 bits; a longer file ends the reading.
constexpr int kMaxLyrics = 32767;
// Of a longer line only this many bytes are kept, so a file without line ends cannot grow one
// line without bound.
constexpr qsizetype kMaxLyricLine = 64 * 1024;

// "mm:ss" under an hour, "h:mm:ss" from an hour on.
QString FormatTime(qint64 seconds);

// The lyrics file beside a media file: same folder, same name, ".lrc".
QString LyricsFileFor(const QString& mediaFile);

// A lyrics table: each key ("mm:ss", the hundredths dropped) with the text that follows its
// time stamp, in the file's order.
struct LyricTable {
    QStringList keys;
    QStringList texts;
    // False when the file could not be read whole or held more entries than kMaxLyrics; the
    // entries read until then stay in the table.
    bool complete = true;
};

// Reads the time-stamped lines of a lyrics file: "[mm:ss]text" or "[mm:ss.xx]text", several
// stamps on a line each taking the text up to the next one. Lines without a stamp at their
// start are passed over; only the characters of codes 32 to 125 are kept.
LyricTable ReadLyrics(QIODevice& device);
// The same from a file; a missing file, a folder or anything but a regular file is incomplete.
LyricTable ReadLyricsFile(const QString& lyricsFile);

} // namespace PlayerText
