/*
 * Turns text into hexadecimal and back by XOR with a repeating stream of digits made from the key.
 * Both directions build that stream through digitString, so decrypting needs the same key that
 * encrypting used or handed back. No state is kept between calls.
 */
#include "EncryptionModule.h"

#include <algorithm>

namespace EncryptionModule {

namespace {

// One byte per character, as the text would be in a single-byte code page.
unsigned char byteOf(QChar c)
{
    return c.unicode() <= 0xff ? static_cast<unsigned char>(c.unicode()) : static_cast<unsigned char>('?');
}

// The decimal codes of the key's characters, one after the other ("Ab" gives "6598").
QByteArray digitString(const QString& key)
{
    QByteArray digits;
    for (QChar c : key)
        digits += QByteArray::number(byteOf(c));
    return digits;
}

QString reversed(const QString& s)
{
    QString r = s;
    std::reverse(r.begin(), r.end());
    return r;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    // Negative, so DecryptString can tell a bad character from the values 0 to 15.
    return -1;
}

} // namespace

QString EncryptString(const QString& plain, QString& key)
{
    if (key.isEmpty())
        key = reversed(plain);
    const QByteArray digits = digitString(key);
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(plain.size() * 2);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        // The digit's character code is used, not its value: "A" with key "Ab" gives 0x41 ^ 0x36 =
        // 0x77, written "77". The stream is empty only when the text is too, so the remainder
        // never divides by zero.
        const unsigned char k = static_cast<unsigned char>(digits[i % digits.size()]);
        const unsigned char v = byteOf(plain[i]) ^ k;
        out += QLatin1Char(hex[v >> 4]);
        out += QLatin1Char(hex[v & 15]);
    }
    return out;
}

std::optional<QString> DecryptString(const QString& cipher, QString& key)
{
    // Runs before the length check, so the caller's key is filled in even when nothing is
    // returned.
    if (key.isEmpty())
        key = reversed(cipher);
    if (cipher.size() % 2 != 0)
        return std::nullopt;
    const QByteArray digits = digitString(key);
    QString out;
    out.reserve(cipher.size() / 2);
    for (qsizetype i = 0; i < cipher.size() / 2; ++i) {
        const int hi = hexValue(cipher[2 * i]);
        const int lo = hexValue(cipher[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        const unsigned char k = static_cast<unsigned char>(digits[i % digits.size()]);
        out += QChar(char16_t(((hi << 4) | lo) ^ k));
    }
    return out;
}

} // namespace EncryptionModule
