#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The CD commands of the program: each routine sends fixed command strings to the one cdaudio
// device, opened under the alias "cd" from the current CD drive (CommonRoutines::DriveItem) and
// kept in the tmsf time format. Commands are sent and forgotten: a device that refuses one (no
// disc, door open, not open) changes nothing and nobody is told.
namespace modCDAudio {

// Set by the drive-choice dialog when the user cancels it.
inline bool DriveSelectCancelled = false;

// The disc looked up last, by the CD player or the file search: its CD_Titles row (0 = none),
// the identity the CD player loaded, and the disc's fields ("" and 0 when not set).
inline qint64 CurrentMediaID = 0;
inline QString DiscIdentity;
inline QString DiscTitle;
inline QString DiscArtist;
inline QString DiscStyle;
inline int DiscYear = 0;
// The song titles the file search's look-up found: elements 1..SongTitleCount, element 0 empty.
inline int SongTitleCount = 0;
inline QStringList CdSongTitles {QString()};

void CDPlay();
void CDStop();
void CDPause();
void CDOpenDoor();
void CDCloseDoor();
// Closes every device of the program, a media file of the player included.
void MciCloseAll();
void CDOpenDevice();
void CDSetTimeFormatTmsf();
void CDSetTimeFormatMs();

// The number at the start of the answer; empty when the device gave none.
std::optional<int> CDGetTrackCount();
// The disc's length in the current format ("mm:ss:ff" in tmsf); "" when the device gave none.
QString CDGetLength();
// "mm:ss:ff" of a track.
QString CDGetTrackLength(int track);
// "tt:mm:ss" in tmsf: track, minutes and seconds.
QString CDGetPosition();
bool CDIsPlaying();
// "Playing", "Stopped", or "" (paused, seeking, open, not ready).
QString CDGetMode();

// Moves to a position (in tmsf a bare number is the start of that track): plays from there when
// the disc is playing, else only moves there.
void CDSeekTo(int position);
void CDPlayFrom(int position);
// Closes every device, opens the current CD drive and sets tmsf.
void CDReopen();

// Move the playing or paused position by milliseconds, unchecked against the disc's ends (the
// device refuses a target off the disc). False when the position could not be read; the
// device is back in tmsf whatever happened.
bool CDSkipForward(qint64 milliseconds);
bool CDSkipBackward(qint64 milliseconds);

} // namespace modCDAudio
