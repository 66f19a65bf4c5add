#pragma once

#include <QByteArrayView>

// Checks a detached Ed25519 signature (64 bytes) over a message's exact bytes against a raw
// 32-byte public key, through OpenSSL's libcrypto.
namespace SignatureCheck {

inline constexpr qsizetype kPublicKeySize = 32;
inline constexpr qsizetype kSignatureSize = 64;

// True only when the key and signature have their sizes and the signature verifies.
bool VerifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

} // namespace SignatureCheck
