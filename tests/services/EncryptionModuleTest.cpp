/*
 * Checks the password cipher, and the saving and loading of a password built on it. EncryptString
 * joins the decimal character codes of the key into a string of digits, XORs each character of the
 * text with the next digit's character code, starting over when the digits run out, and writes
 * every result as two hex digits. DecryptString undoes this with the same key, or returns no value
 * for malformed text. Both write to the caller's key when it is empty. The StoredPassword tests
 * work on a settings folder of their own.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport.h"
#include "platform/registry/RegistryStore.h"
#include "services/EncryptionModule.h"
#include "services/Settings.h"
#include "services/StoredPassword.h"

using EncryptionModule::DecryptString;
using EncryptionModule::EncryptString;

TEST(EncryptString, KnownCipherTexts)
{
    // Key "abc" has the codes 97, 98 and 99, hence the digits "979899". For "Hi!" that gives 0x48
    // ^ 0x39 = 0x71, 0x69 ^ 0x37 = 0x5E and 0x21 ^ 0x39 = 0x18.
    const struct {
        const char* plain;
        const char* key;
        const char* cipher;
    } cases[] = {
        {"Hi!", "abc", "715E18"}, {"", "abc", ""}, {"A", "A", "77"}, // 0x41 ^ 0x36: key "A" gives the digits "65"
        {"AAA", "A", "777477"}, // the digit string "65" starts again at the third character
        {"\xff", "p", "CE"}, // 0xff ^ '1' (key "p" gives "112")
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.plain);
        QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(EncryptString(QString::fromLatin1(c.plain), key), QString::fromLatin1(c.cipher)) << c.plain;
    }
}

TEST(EncryptString, RoundTripsEveryCharacterWithTheSameKey)
{
    const QString key0 = QString::fromLatin1(Settings::CddbCipherKey.defaultText);
    const QString texts[] = {
        QStringLiteral("secret"), QStringLiteral(" blanks and punctuation: !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ "),
        QString::fromLatin1("Latin-1 \xe6\xf8\xe5 \xff"),
        QString(200, QLatin1Char('x')), // far longer than the digit string
    };
    for (const QString& plain : texts) {
        // A fresh copy for each text, because the functions can change the key they are given.
        QString key = key0;
        const QString cipher = EncryptString(plain, key);
        EXPECT_EQ(cipher.size(), plain.size() * 2);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(cipher).hasMatch());
        // The fallback text turns a refused decryption into a readable mismatch instead of an
        // exception.
        EXPECT_EQ(DecryptString(cipher, key).value_or("<error>"), plain);
    }
}

TEST(EncryptString, SameCharacterGivesDifferentPairsWhereTheDigitsDiffer)
{
    QString key = QStringLiteral("ab"); // digits "9798"
    // 'z' is 0x7A: with '9' (0x39) it becomes 43, with '7' (0x37) it becomes 4D.
    const QString cipher = EncryptString(QStringLiteral("zz"), key);
    EXPECT_NE(cipher.left(2), cipher.mid(2, 2));
}

TEST(EncryptString, AnEmptyKeyBecomesTheReversedText)
{
    QString key;
    const QString cipher = EncryptString(QStringLiteral("abc"), key);
    EXPECT_EQ(key, "cba");
    QString key2;
    // Only the effect on the key matters here. Decryption reverses the text it is given, which is
    // the cipher text, so it ends with another key than encryption did; to decrypt, a caller has
    // to keep the key that EncryptString filled in.
    DecryptString(cipher, key2);
    QString reversedCipher = cipher;
    std::reverse(reversedCipher.begin(), reversedCipher.end());
    EXPECT_EQ(key2, reversedCipher);
}

TEST(DecryptString, RejectsTextThatIsNotPairsOfHexDigits)
{
    // These cover a wrong digit, an even length with a blank inside, an odd length, no hex digit
    // at all, and a sign that a lenient number parser might accept.
    for (const char* bad : {"7G", "71 5", "715", "zz", "71-E"}) {
        QString key = QStringLiteral("abc");
        EXPECT_FALSE(DecryptString(QString::fromLatin1(bad), key).has_value()) << bad;
    }
    QString key = QStringLiteral("abc");
    // Empty text is valid and decrypts to empty text, which is distinct from the missing value of
    // a failure. Lower-case digits are accepted although encryption writes capitals.
    EXPECT_EQ(DecryptString(QString(), key).value_or("<error>"), QString());
    EXPECT_EQ(DecryptString(QStringLiteral("715e18"), key).value_or("<error>"), "Hi!");
}

TEST(StoredPassword, WithoutAKeyringTheSettingHoldsTheCipherText)
{
    testsupport::ScopedConfigDir config; // the test main disables the session bus
    StoredPassword::SaveCddbPassword(QStringLiteral("p@ss word"));
    const QString stored = Settings::Read(Settings::CddbPassword);
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QStringLiteral("p@ss")));
    QString key = QString::fromLatin1(Settings::CddbCipherKey.defaultText);
    EXPECT_EQ(stored, EncryptionModule::EncryptString(QStringLiteral("p@ss word"), key));
    EXPECT_EQ(StoredPassword::LoadCddbPassword(), "p@ss word");

    // A damaged stored text reads as no password at all.
    Settings::Write(Settings::CddbPassword, QStringLiteral("XYZ"));
    // "XYZ" has an odd length and no hex digits, so decryption yields no value and loading turns
    // that into an empty string.
    EXPECT_EQ(StoredPassword::LoadCddbPassword(), QString());

    // A key changed in the settings is used both ways.
    Settings::Write(Settings::CddbCipherKey, QStringLiteral("otherkey"));
    // The password is saved again after the key changed, because the setting still holds the
    // damaged text from the step before.
    StoredPassword::SaveCddbPassword(QStringLiteral("pw"));
    key = QStringLiteral("otherkey");
    EXPECT_EQ(Settings::Read(Settings::CddbPassword), EncryptionModule::EncryptString(QStringLiteral("pw"), key));
    EXPECT_EQ(StoredPassword::LoadCddbPassword(), "pw");
}

TEST(StoredPassword, APasswordTheSettingsRefuseIsReportedAsNotSaved)
{
    testsupport::ScopedConfigDir config; // no keyring: the setting is the only place
    // The first save shows that saving works here, so the later failure can only come from the
    // obstacle put in its way.
    EXPECT_TRUE(StoredPassword::SaveCddbPassword(QStringLiteral("first")));
    // The user's settings file cannot be replaced: a folder stands where it goes.
    const QString user = platform::RegistryStore::instance().fileName(platform::Hive::CurrentUser);
    // The file has to go first, as a folder cannot be created under a name that a file already
    // holds.
    QFile::remove(user);
    ASSERT_TRUE(QDir().mkpath(user));
    EXPECT_FALSE(StoredPassword::SaveCddbPassword(QStringLiteral("second")));
    // Frees the path again, so that a settings file can be written there.
    QDir(user).removeRecursively();
}
