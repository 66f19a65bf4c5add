#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The player's numbers and texts that follow from the media control's values: the position
// slider's range and step, the text of the current-song notice, whether a file's tag can be
// edited, and a stored window position read back.
namespace PlayerFigures {

struct SliderRange {
    int max = 0;
    int largeChange = 2;
};

// Max is the duration rounded to whole seconds (halves to even); the step is a tenth of it from
// 30 s, a fifth from 10 s, a third from 6 s (each rounded the same way), and 2 below that.
SliderRange SliderRangeFor(double durationSeconds);

// What the notice shows of the playing file.
struct StatusInput {
    QString artist;
    QString title;
    // The full path of the file, for its name when it has no tags.
    QString path;
    // The media control's texts: its length, which has already lost one leading "0" ("4:05",
    // "0:12"), and its "mm:ss" time.
    QString length;
    QString currentTime;
    // 0 stopped, 1 paused, 2 playing, anything else says nothing.
    int playState = 3;
    bool muted = false;
};

// "Artist - Title" (or the one that exists, or the file's name), a line break, then
// "(Length - 4:05)   Playing - 1:23" and "   (Muted)" when the speakers are muted. The length
// reads as the control gives it; the time loses one leading "0".
QString BuildStatusText(const StatusInput& input);

// A time text without its first character when that is "0".
QString DropLeadingZero(const QString& time);

// MP3 and WAV files have a tag the tag editor can change (the ending compared in lower case).
bool IsTagEditable(const QString& path);

// A position read from the settings: text that is no number, and a number below `minimum`, give
// `minimum`; anything else is used as it is (also beyond the screen's right or bottom edge).
qint64 StoredPosition(const QString& text, qint64 minimum);

// Where the tag editor opens over the player (screen twips). Large layout: under the media
// control. Small layouts: under the window (60 twips over its bottom edge); when it would pass
// the work area's bottom, beside the window on its right, level with the title; and when that
// passes the work area's right edge, on its left.
struct TagEditorPlaceInput {
    bool largeLayout = true;
    // The media control's left less 15, and its bottom.
    QPoint underMedia;
    // The window as on screen, and the top of its title less 45.
    QRect window;
    int besideTop = 0;
    QRect workArea;
    QSize editor;
};
QPoint TagEditorPlace(const TagEditorPlaceInput& in);

} // namespace PlayerFigures
