#pragma once

#include <QByteArray>

// The public half of the key that signs the program's installers (Ed25519, 32 raw bytes). The
// private half stays with whoever publishes releases; an installer whose detached signature
// does not verify against this key is never started. Publishing from another key means
// replacing these bytes in a new version of the program.
namespace UpdateKey {

inline QByteArray PublicKey()
{
    static constexpr unsigned char kKey[]
        = {0xb2, 0xd5, 0x3c, 0x68, 0x64, 0xae, 0x43, 0xbf, 0xcc, 0xa9, 0xaa, 0xad, 0x7d, 0x81, 0x29, 0x3e, 0x8e, 0xbe,
            0x1b, 0xf5, 0xa9, 0x22, 0x21, 0xfd, 0x83, 0xc3, 0x7a, 0xb5, 0x64, 0xc0, 0x2a, 0x32};
    return QByteArray(reinterpret_cast<const char*>(kKey), sizeof kKey);
}

} // namespace UpdateKey
