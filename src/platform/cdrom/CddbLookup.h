#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "CdDrive.h"

// The CD-information look-up of one disc over the CDDB protocol in HTTP mode (libcddb): the
// disc is named by its table of contents, the server answers its matches and the first one is
// read. Every call opens a fresh connection, with the cache off, and blocks until the answer or
// the time-out: callers run it away from the user-interface thread.
namespace platform::cdrom {

struct CddbRequest {
    QString host;
    int port = 80;
    int timeoutSeconds = 10;
    // With a proxy host the request goes through that HTTP proxy, with its credentials when a
    // user name is given.
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPassword;
    DiscToc toc;
};

struct CddbMatch {
    QString title;
    QString artist;
    QString category; // empty when the server's category is none of the protocol's
    int year = 0; // 0 when the answer gives none
    QStringList tracks; // the track titles in the answer's order
};

struct CddbResult {
    // False when the look-up failed; `error` then says why (never a credential).
    bool ok = false;
    QString error;
    // The first match; none when the server knows no match.
    std::optional<CddbMatch> match;
};

CddbResult lookUpDisc(const CddbRequest& request);

} // namespace platform::cdrom
