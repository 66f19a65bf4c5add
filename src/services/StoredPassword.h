#pragma once

#include <QString>

// Where the CD-information proxy password is kept: in the desktop's keyring when one answers,
// otherwise enciphered in the setting CddbPassword with the key of the setting CddbCipherKey.
// The password is never logged or shown.
namespace StoredPassword {

// True when the password is stored where LoadCddbPassword finds it: in the keyring, or (without
// one) in the setting; false when neither took it.
bool SaveCddbPassword(const QString& password);
// The stored password; empty when none is stored or the stored text cannot be deciphered.
QString LoadCddbPassword();

} // namespace StoredPassword
