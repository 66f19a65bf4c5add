/*
 * Keeps the proxy password in the keyring, or enciphered in the settings when the keyring does not
 * take it. Loading asks in the same order, so a password found in the keyring is returned without
 * reading the setting.
 */
#include "StoredPassword.h"

#include "EncryptionModule.h"
#include "Settings.h"
#include "platform/secrets/SecretStore.h"

namespace StoredPassword {

namespace {
const QString kSecretName = QStringLiteral("CddbPassword");
}

bool SaveCddbPassword(const QString& password)
{
    if (platform::SecretStore::store(kSecretName, password)) {
        // The keyring holds it now; no enciphered copy stays behind in the settings file.
        Settings::TryWrite(Settings::CddbPassword, QString());
        return true;
    }
    QString key = Settings::Read(Settings::CddbCipherKey);
    return Settings::TryWrite(Settings::CddbPassword, EncryptionModule::EncryptString(password, key));
}

QString LoadCddbPassword()
{
    if (const auto fromKeyring = platform::SecretStore::lookup(kSecretName))
        return *fromKeyring;
    const QString stored = Settings::Read(Settings::CddbPassword);
    if (stored.isEmpty())
        return QString();
    // Deciphering needs the key that was in effect at saving; text that fails to decipher gives an
    // empty password.
    QString key = Settings::Read(Settings::CddbCipherKey);
    return EncryptionModule::DecryptString(stored, key).value_or(QString());
}

} // namespace StoredPassword
