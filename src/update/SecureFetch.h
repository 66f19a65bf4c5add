#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

class QIODevice;

// One HTTPS transfer that the caller waits for in a local event loop: windows keep painting
// meanwhile, and the caller guards against what the user may start in the meantime.
//
// Only https addresses are fetched; the server's certificate must chain to one of the given
// trust anchors and name the host; a redirect may lead only to another https address. A reply
// larger than its limit, a status outside 2xx and a server silent for the timeout all fail.
namespace SecureFetch {

struct Options {
    QList<QSslCertificate> trustAnchors;
    qint64 maxBytes = 64 * 1024;
    // Longest time without any data from the server.
    int idleTimeoutMs = 30000;
    // Where the body goes; nullptr keeps it in Result::data.
    QIODevice* sink = nullptr;
};

struct Result {
    bool ok = false;
    // The event loop was told to end (the program is closing): the caller says nothing.
    bool abandoned = false;
    QByteArray data;
    qint64 size = 0;
    QString error;
};

Result Fetch(const QString& address, const Options& options);

} // namespace SecureFetch
