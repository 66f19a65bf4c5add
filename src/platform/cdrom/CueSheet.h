#pragma once

#include <QByteArray>
#include <QString>

// The check a cue sheet passes before libcdio reads it. libcdio keeps the tracks of an image in
// a fixed table of 99 entries and the lead-out, writes past it for a sheet with more TRACK
// lines, and writes before it for a sheet without tracks or whose first track is numbered
// above 1; either corrupts the heap of the whole program. A sheet that fails the check is an
// image with no disc.
namespace platform::cdrom {

// No real sheet comes near this: 99 tracks with titles, performers, song writers and ISRC
// codes take some 30 KB.
constexpr qint64 kMaxCueSheetBytes = 256 * 1024;
// libcdio reads a sheet in lines of at most 4095 bytes and takes the rest of a longer line for
// a line of its own; a line never reaches that length here.
constexpr int kMaxCueLineBytes = 4000;
constexpr int kMaxCueTracks = 99;

struct CueSheetCheck {
    bool ok = false;
    int tracks = 0;
    QString why; // for a sheet that fails, in words for a message
};

// Checks the text of a cue sheet: at most kMaxCueSheetBytes, no NUL byte, no line longer than
// kMaxCueLineBytes, 1 to 99 tracks, each TRACK line giving its number and mode, numbered 1, 2,
// 3 ... in order, and FILE, CATALOG and CDTEXTFILE once at most, ISRC once a track at most
// (libcdio reads one data file whatever the sheet names), and FILE before a track. Other lines
// are left to libcdio, which refuses what it cannot read.
CueSheetCheck checkCueSheet(const QByteArray& sheet);

// Reads and checks the sheet at `cuePath` (a regular file of at most kMaxCueSheetBytes is read,
// nothing more) and checks that `dataPath`, the image's data, is a regular file.
CueSheetCheck checkCueImage(const QString& cuePath, const QString& dataPath);

} // namespace platform::cdrom
