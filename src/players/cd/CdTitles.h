#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The CD title tables of the data file: one CD_Titles row per disc, found by its identity text
// (MediaNumber), and CD_Songs rows per track. Every value reaches SQLite bound, never inside a
// statement's text. Database failures are skipped, as the CD player plays on without its data
// file; the one failure a caller hears of is a mark that could not be saved.
namespace CdTitles {

// The identity of the disc in the open "cd" device, reduced; empty when it gives none.
QString DeviceIdentity();

// The disc's row: found, or made with the creation values (no data, play order 0) and
// `trackCount`. Fills modCDAudio's disc variables (the identity included) and answers the
// stored play order; calls the online look-up when the row is new or incomplete and the
// setting CddbAccess is on (modCDAudio::LookupCDOnline, CdLookup.h). An empty identity names no disc: nothing is read
// or stored and the variables stay cleared.
struct DiscRow {
    int playSequence = 0;
    bool lookedUpOnline = false;
};
DiscRow LookupDisc(const QString& identity, int trackCount);

// When the disc has no CD_Songs rows, makes rows 1..`tracks` with the default titles, unmarked.
void EnsureSongRows(qint64 mediaId, int tracks);

struct Song {
    bool selected = false;
    QString title;
};
// The stored mark and title of one track; none when the row is missing or unreadable.
std::optional<Song> ReadSong(qint64 mediaId, int track);

// Stores the play order of the disc's row; a disc without identity (none loaded) changes no row.
void StoreSequence(const QString& identity, int sequence);

// Rewrites the track count of the disc's row.
void UpdateTrackCount(const QString& identity, int tracks);

// Saves a track's mark, making a missing row with the default title. False when it could not
// be written (the mark then lives only in the list); the reason goes to the log.
bool SaveMark(qint64 mediaId, int track, bool selected);

// What the title editor saves: the disc's fields and the titles of tracks 1..n.
struct DiscEdit {
    QString title;
    QString artist;
    QString style;
    int year = 0;
    QStringList songTitles; // element i is track i + 1
};
// Writes the disc's row (found by `identity`, made with `trackCount` when missing) with the
// fields and MediaDownloaded = True, and each track's song row (made unmarked when missing), in
// one transaction. The disc's MediaID, or none with `error` saying why nothing was written.
std::optional<qint64> SaveDiscTitles(
    const QString& identity, int trackCount, const DiscEdit& edit, QString* error = nullptr);

} // namespace CdTitles

namespace modCDAudio {

// The file search's look-up of the disc in the current CD drive: opens the drive's device
// itself (a device the CD player holds already answers instead), finds or makes the disc's row
// as the CD player does and fills CdSongTitles and SongTitleCount from its CD_Songs rows. True
// when the disc has at least one. The CD player's identity and play order are left alone.
bool LoadCDInfo();

} // namespace modCDAudio
