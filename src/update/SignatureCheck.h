#pragma once

#include <QByteArrayView>

#include "platform/net/NetModule.h"

// Checks a detached Ed25519 signature (64 bytes) over a message's exact bytes against a raw
// 32-byte public key, through OpenSSL's libcrypto in the network module (platform/net).
namespace SignatureCheck {

inline constexpr qsizetype kPublicKeySize = platform::net::kEd25519PublicKeySize;
inline constexpr qsizetype kSignatureSize = platform::net::kEd25519SignatureSize;

// True only when the key and signature have their sizes and the signature verifies.
inline bool VerifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    return platform::net::verifyEd25519(publicKey, message, signature);
}

} // namespace SignatureCheck
