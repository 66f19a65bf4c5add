#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Changes a user's file where it lies, as other programs that edit such files do, so that it
// stays the same file: its inode, owner, group, mode, extended attributes and ACLs, and every
// hard link to it; a folder the user cannot write does not matter. The file may grow at its
// start (its old bytes move up) and then takes the new bytes at given offsets.
//
// A process killed at any moment of an edit leaves a record of it in the journal folder (the
// program's own, never beside the file); the next edit of the same file, or
// finishInterruptedEdits() at the next start, completes the edit from that record, and the
// record goes. The record holds what recognises the state the edit left the file in: its
// identity and size, the bytes each write puts and the bytes it puts them over, and, where the
// file grows at its start, a fingerprint of its old content. An edit is completed only on a
// file in exactly such a state; a file restored, replaced, shortened or changed by another
// program meanwhile is left as it is, and stderr says so.
namespace platform::files {

// Bytes that take the place of the file's bytes at `offset` (of the file once grown); a write
// that reaches past the end makes the file longer.
struct EditWrite {
    qint64 offset = 0;
    QByteArray bytes;
};

struct InPlaceEdit {
    // The size the caller planned the edit for; another size fails the edit. -1: any.
    qint64 expectedSize = -1;
    // Bytes the file grows by at its start: the old bytes move up by this many.
    qint64 growAtStart = 0;
    // Applied in this order, after the growth; no two of them may overlap.
    QList<EditWrite> writes;
};

struct InPlaceEditOptions {
    // Where the record of an edit in progress is kept; it must be on no other condition than
    // being the program's own folder.
    QString journalFolder;
    // The room at the start is made by the file system at once where it can (a multiple of its
    // block size); off, the bytes are always moved up by reads and writes (tests of that way).
    bool allowInsertRange = true;
    // For tests of what a killed edit leaves: the process kills itself (SIGKILL) once this many
    // bytes were written into the file, in the middle of the write that reaches that count.
    // -1: never.
    qint64 killAfterBytes = -1;
};

struct InPlaceEditResult {
    bool ok = false;
    // Why it failed, in words for a log; empty on success.
    QString reason;
    // The system's error number of the failure (EACCES for a file that cannot be written).
    int error = 0;
    // Bytes written into the file itself, to show that an edit that fits writes only its bytes.
    qint64 bytesWritten = 0;
    // How long the file was not whole: from the moment its bytes began to move up (or the file
    // system inserted the room) to the end of the first write into the room. 0 when nothing
    // moved.
    qint64 notWholeNanoseconds = 0;

    explicit operator bool() const { return ok; }
};

InPlaceEditResult editInPlace(const QString& path, const InPlaceEdit& edit, const InPlaceEditOptions& options);

// Completes the edits that a process which died left in `journalFolder` (all of them, or with
// `path`, only that file's) and removes their records; also removes records that were never
// finished being written. Returns the number of files completed.
int finishInterruptedEdits(const QString& journalFolder, const QString& path = {});

} // namespace platform::files
