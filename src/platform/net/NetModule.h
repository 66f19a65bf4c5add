#pragma once

#include <QByteArray>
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

// Raised whenever Entries changes, so a module of another build is refused, not misread.
constexpr int kModuleVersion = 1;

struct Entries {
    int version;
    FetchResult (*fetch)(const QString& address, const FetchOptions& options);
};

// Loads the module at the first call; a module that cannot be loaded fails the transfer with
// the reason.
FetchResult fetch(const QString& address, const FetchOptions& options);

} // namespace platform::net

// The module's one exported symbol, found with dlsym.
extern "C" const platform::net::Entries* orvalen_net_entries();
