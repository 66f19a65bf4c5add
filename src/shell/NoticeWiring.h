#pragma once

// Puts the real notice windows in place of the stand-ins: the shared notice routines, the audio
// player's notice calls and the alarm clock's speaker-volume reminder.
void installNotices();
