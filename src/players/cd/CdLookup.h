#pragma once

#include <QString>
#include <QStringList>

// The CD-information look-up of the loaded disc (LookupCDOnline), called by the disc look-ups
// while the setting CddbAccess is on and the disc's data are not complete.
//
// The network wait runs on a thread of its own: the user-interface thread waits in a local
// event loop, so windows keep painting, timers keep firing (playback, an alarm, the sleep timer)
// and the program answers. A second look-up while one waits does nothing; a close of the CD
// player or the program's exit meanwhile drops the answer and nothing is written. A failed
// look-up writes one line on stderr and nothing else: it runs unasked at every load of such a
// disc, often with no network.
namespace modCDAudio {

// The server host that CddbServerAddress defaults to (the options' Restore Defaults too).
inline constexpr char kDefaultCddbServer[] = "gnudb.gnudb.org";
// The look-up's time-out, seconds, and the wait's outer bound (the time-out and a margin for
// the answer's transfer), milliseconds.
inline constexpr int kCddbTimeoutSeconds = 10;
inline constexpr int kCddbWaitLimitMs = 11500;

void LookupCDOnline();

// Drops the answer of a look-up that is waiting (the CD player closes).
void AbandonCDLookup();
// A look-up is waiting for its answer.
bool CDLookupRunning();

} // namespace modCDAudio

namespace CdTitles {

// A match as the look-up stores it.
struct LookedUpDisc {
    QString title;
    QString artist;
    QString category;
    int year = 0;
    QStringList tracks;
};

// Stores the first match of the disc `mediaId` with `discTracks` tracks: the disc variables
// still empty are filled (title and artist cut to 50 characters, the category to 30 with a
// capital first letter when longer than one character, the year), the song rows rewritten with
// the match's titles (cut to 50) and the marks the old rows had by position, and the disc's row
// given the variables and MediaDownloaded = (match tracks = disc tracks). The rows change in one
// transaction: a failure leaves the old rows and marks and MediaDownloaded as they were, and
// answers false.
bool StoreLookedUpDisc(qint64 mediaId, int discTracks, const LookedUpDisc& match);

} // namespace CdTitles
