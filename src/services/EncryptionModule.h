#pragma once

#include <QString>

#include <optional>

// The repeating-XOR cipher that keeps a stored password from being read at a glance.
// Texts are taken one byte per character (Latin-1); a character outside it is stored as "?".
namespace EncryptionModule {

// Two upper-case hexadecimal digits per character. An empty key becomes the plain text
// reversed, and the caller's variable receives it.
QString EncryptString(const QString& plain, QString& key);

// The plain text back, or nothing when a pair is not a hexadecimal number (or a digit is
// left over). An empty key becomes the cipher text reversed.
std::optional<QString> DecryptString(const QString& cipher, QString& key);

} // namespace EncryptionModule
