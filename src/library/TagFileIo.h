#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "platform/files/InPlaceEdit.h"

class QIODevice;

// File and text helpers shared by the tag readers and writers. Tag bytes are Latin-1: one
// character per byte, both ways.
namespace tagio {

// The ID3v1 trailer (128 bytes) and the WAV title block (99 bytes) at the end of a file share
// their first 97 bytes: "TAG", title, artist, album, year; then the trailer has a comment area,
// a track byte and a genre byte, the WAV block only the two bytes.
namespace block {
inline constexpr qint64 kTrailerSize = 128;
inline constexpr qint64 kWavBlockSize = 99;
inline constexpr int kTitle = 3;
inline constexpr int kArtist = 33;
inline constexpr int kAlbum = 63;
inline constexpr int kYear = 93;
inline constexpr int kTextSize = 30;
inline constexpr int kYearSize = 4;
inline constexpr int kTrailerComment = 97;
inline constexpr int kTrailerTrack = 126;
inline constexpr int kTrailerGenre = 127;
inline constexpr int kWavTrack = 97;
inline constexpr int kWavGenre = 98;
// The genre byte of a song without a genre, as written into a trailer: every other program's
// genre list reads 255 as none (126 is a genre name there). 126, written by earlier versions and
// still in the WAV block, reads as none too: only 0 to 125 name a genre.
inline constexpr int kTrailerNoGenre = 255;
inline constexpr int kNoGenre = 126;
} // namespace block

inline QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

// Reads up to `count` bytes at `offset`; fewer at the end of the device, none on an error.
QByteArray readAt(QIODevice& device, qint64 offset, qint64 count);

// Reads a regular file through a window of its bytes, so that the many small reads of a tag
// walk cost one system call and opening costs no more than the open itself. Never reads or
// allocates more than the file holds.
class WindowReader {
public:
    explicit WindowReader(const QString& path);
    ~WindowReader();
    WindowReader(const WindowReader&) = delete;
    WindowReader& operator=(const WindowReader&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The system's error number when the file could not be opened.
    int openError() const { return m_error; }
    qint64 size() const { return m_size; }
    // Up to `count` bytes at `offset`; fewer at the end of the file.
    QByteArray read(qint64 offset, qint64 count);

private:
    int m_fd = -1;
    int m_error = 0;
    qint64 m_size = 0;
    qint64 m_start = 0;
    QByteArray m_window;
};

// The number formed by the leading digits after leading blanks; 0 when there are none.
int leadingNumber(const QString& text);
// The decimal number at the start of a text (blanks skipped, optional sign and fraction),
// rounded to the nearest whole number (halves to even); 0 when there is none.
int roundedNumber(const QString& text);
// Whole-number conversion of a text that must be a number as a whole (blanks around it
// allowed); nothing when it is not one or lies outside the 16-bit range.
std::optional<int> wholeNumber(const QString& text);

QString trimTrailingBlanks(const QString& text);

// One change to an existing file: `bytes` replace the file's bytes from `offset` on.
struct Patch {
    qint64 offset = 0;
    QByteArray bytes;
};

// How tags are saved into the user's files: in place (platform/files/InPlaceEdit.h), with the
// record of a save in progress in the program's own data folder.
struct SaveSettings {
    // Empty: "tag-saves" in the data folder.
    QString journalFolder;
    // Off only in tests of the way that moves the bytes by reads and writes.
    bool allowInsertRange = true;
    // Only in tests of killed saves: the saving process kills itself after this many bytes
    // written into the song (-1: never).
    qint64 killAfterBytes = -1;
};
SaveSettings& saveSettings();
QString saveJournalFolder();

// Writes `edit` into the file in place.
platform::files::InPlaceEditResult editFile(const QString& path, const platform::files::InPlaceEdit& edit);

// Completes the saves that a run killed in the middle of them left unfinished; at start-up.
int finishInterruptedSaves();

} // namespace tagio
