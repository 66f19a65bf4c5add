#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <sys/stat.h>

// Replaces a file in one step: the new contents go to a temporary file in the same folder,
// are flushed to the disk, and the temporary file is renamed over the old one. Afterwards the
// old or the new file is there, never a mixture, even after a crash or a power cut. Every
// program file that must not be half-written goes through here (settings files, profile files,
// the test report). The user's own files are changed in place instead (InPlaceEdit.h).
namespace platform::files {

// How the contents are produced: the producer calls `write` with each piece and answers false
// (after setting `reason` when it knows one) to give up; the old file then stays as it was.
using WritePiece = std::function<bool(const char* data, qsizetype size)>;
using Producer = std::function<bool(const WritePiece& write, QString& reason)>;

struct AtomicWriteOptions {
    // Permission bits of a file made new, before the process's umask (as a plain open gives).
    mode_t newFileMode = 0666;
    // A file that is replaced keeps its own permission bits; off: it gets `newFileMode` too.
    bool keepPermissions = true;
    // A file that is replaced keeps its owner and group, as far as the system lets this
    // process give them (its own group memberships; any owner only with the privilege).
    bool keepOwner = false;
    // The temporary file's full path when the caller needs a name it can recognise (it must
    // then make sure no two writers share it, and clean up after a writer that died). Empty:
    // a unique name beside the file.
    QString temporaryPath;
    // A symbolic link in the file's place is followed, so the file it names is replaced and
    // the link stays. Off: the link itself is replaced by the new file.
    bool followLinks = true;
    // Waits for the contents to reach the disk before the rename. Off only for files that are
    // worthless after a crash (a test report), where the wait on a busy disk only adds delay;
    // the replacement is still all-or-nothing for a reader.
    bool syncToDisk = true;
};

struct AtomicWriteResult {
    bool ok = false;
    // Why it failed, in words for a message or a log; empty on success.
    QString reason;
    // The new file's identity and times, as they were when it was put in place.
    struct stat written { };

    explicit operator bool() const { return ok; }
};

AtomicWriteResult writeAtomically(const QString& path, const Producer& produce, const AtomicWriteOptions& options = {});
AtomicWriteResult writeAtomically(const QString& path, QByteArrayView contents, const AtomicWriteOptions& options = {});

} // namespace platform::files
