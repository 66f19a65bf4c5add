#pragma once

#include <QString>

// Files only their owner may read, made so from their first byte: a mode changed after the
// file was written would leave a moment in which another local user could open it.
namespace platform::files {

// The mode of every file that holds the user's library or settings.
constexpr unsigned kPrivateFileMode = 0600;

// Makes an empty file at `path` with the private mode, whatever the process's umask gives; a
// file already there (or a link) is left alone and the answer is false.
bool createPrivateFile(const QString& path);

// Copies `from` to a new private file `to` (which must not exist); on failure nothing is left
// at `to`.
bool copyToPrivateFile(const QString& from, const QString& to);

} // namespace platform::files
