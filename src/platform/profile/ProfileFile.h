#pragma once

#include <QString>

// Private-profile (INI) files: "[Section]" headers and "key=value" lines, as the old profile
// calls read and wrote them. Sections and keys compare without regard to case; a rewrite keeps
// every other line of the file byte for byte.
namespace platform::profile {

// system.ini in the settings folder (the folder of the registry files).
QString systemIniPath();

// The value of `key` in `section`, or `defaultValue` when the file, the section or the key is
// missing. Surrounding blanks of the value are dropped; at most `maxLength` characters come back
// (the old calls read into a fixed buffer).
QString readString(
    const QString& file, const QString& section, const QString& key, const QString& defaultValue, int maxLength = 254);

// Sets `key` = `value` in `section`, creating the file, the section or the key when missing.
// The file is written whole to a temporary file that replaces it, so a failure leaves the old
// file as it was. Returns false when the file could not be written.
bool writeString(const QString& file, const QString& section, const QString& key, const QString& value);

} // namespace platform::profile
