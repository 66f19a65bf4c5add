#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class QIODevice;

// The network module: Qt Network, with the TLS, proxy and Kerberos libraries it pulls in, lives
// in a module of our own (orvalen-net.so). The program loads it the first time something is
// fetched over the internet (the update check), so a start maps none of those libraries.
namespace platform::net {

// One HTTPS transfer that the caller waits for in a local event loop: windows keep painting
// meanwhile, and the caller guards against what the user may start in the meantime.
//
// Only https addresses are fetched; the server's certificate must chain to one of the trust
// anchors and name the host; a redirect may lead only to another https address. A reply larger
// than its limit, a status outside 2xx and a server silent for the timeout all fail.
struct FetchOptions {
    // Certificate authorities in PEM form.
    QList<QByteArray> trustAnchors;
    // The system's own certificate authorities are trusted as well.
    bool systemAnchors = false;
    qint64 maxBytes = 64 * 1024;
    // Longest time without any data from the server.
    int idleTimeoutMs = 30000;
    // Where the body goes; nullptr keeps it in FetchResult::data.
    QIODevice* sink = nullptr;
};

struct FetchResult {
    bool ok = false;
    // The event loop was told to end (the program is closing): the caller says nothing.
    bool abandoned = false;
    QByteArray data;
    qint64 size = 0;
    QString error;
};

inline constexpr qsizetype kEd25519PublicKeySize = 32;
inline constexpr qsizetype kEd25519SignatureSize = 64;

// Raised whenever Entries changes, so a module of another build is refused, not misread.
constexpr int kModuleVersion = 2;

struct Entries {
    int version;
    FetchResult (*fetch)(const QString& address, const FetchOptions& options);
    bool (*verifyEd25519)(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);
};

// Both load the module at the first call. A module that cannot be loaded fails the transfer
// with the reason, and no signature verifies.
FetchResult fetch(const QString& address, const FetchOptions& options);
// A detached Ed25519 signature (64 bytes) over a message's exact bytes, checked against a raw
// 32-byte public key through OpenSSL's libcrypto: true only when both have their sizes and the
// signature verifies.
bool verifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

// The module's own implementation of verifyEd25519 (module/SignatureEntry.cpp).
bool moduleVerifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

} // namespace platform::net

// The module's one exported symbol, found with dlsym.
extern "C" const platform::net::Entries* orvalen_net_entries();
