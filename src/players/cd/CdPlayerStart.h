#pragma once

// How the CD player is opened from outside: the tray's "Start CD Player" and a command line that
// names a CD drive or one of its track files. The shell connects them at start-up.
namespace CdPlayerStart {

// "Start CD Player": shows the open player, or opens it on the drive that holds an audio CD
// (the first such drive when there are several). Nothing opens without such a drive, or while
// a CD plays. Without a sound device the user is told so.
void StartFromTray();

// Acts on CommonRoutines::CommandLine when it names a CD drive root or a track file
// ".../TrackNN.cda" of a disc that is in a drive: opens the player on it and answers true.
// Any other command line is left for the other handlers (false).
bool OpenCommandLine();

} // namespace CdPlayerStart
