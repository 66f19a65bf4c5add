#include "CddbLookup.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>

#include <cddb/cddb.h>

namespace platform::cdrom {

namespace {

struct ConnectionDeleter {
    void operator()(cddb_conn_t* c) const { cddb_destroy(c); }
};
struct DiscDeleter {
    void operator()(cddb_disc_t* d) const { cddb_disc_destroy(d); }
};

void prepareLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A write to a connection the server has closed would end the process.
        std::signal(SIGPIPE, SIG_IGN);
        // Failures reach the caller as a reason; the library says nothing on its own.
        cddb_log_set_level(CDDB_LOG_NONE);
    });
}

// A disc holds at most 99 tracks: an answer that names more is read no further.
constexpr int kMaxTracks = 99;
// Far more than any field the answer goes into holds; a longer text (a title continued over
// thousands of lines) is cut here.
constexpr size_t kMaxTextBytes = 1024;

// Servers of protocol level 6 answer in UTF-8, which the library hands on unconverted.
QString text(const char* value)
{
    return value ? QString::fromUtf8(value, qsizetype(::strnlen(value, kMaxTextBytes))) : QString();
}

QString reason(const cddb_conn_t* c, const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(cddb_error_str(cddb_errno(c))));
}

} // namespace

CddbResult lookUpDisc(const CddbRequest& request)
{
    prepareLibrary();
    CddbResult result;
    if (request.toc.tracks.isEmpty()) {
        result.error = QStringLiteral("the disc has no tracks");
        return result;
    }
    std::unique_ptr<cddb_conn_t, ConnectionDeleter> conn(cddb_new());
    std::unique_ptr<cddb_disc_t, DiscDeleter> disc(cddb_disc_new());
    if (!conn || !disc) {
        result.error = QStringLiteral("out of memory");
        return result;
    }
    cddb_conn_t* c = conn.get();
    cddb_cache_disable(c);
    cddb_http_enable(c);
    cddb_set_server_name(c, request.host.toUtf8().constData());
    cddb_set_server_port(c, request.port);
    cddb_set_timeout(c, unsigned(std::max(1, request.timeoutSeconds)));
    if (!request.proxyHost.isEmpty()) {
        cddb_http_proxy_enable(c);
        cddb_set_http_proxy_server_name(c, request.proxyHost.toUtf8().constData());
        cddb_set_http_proxy_server_port(c, request.proxyPort);
        if (!request.proxyUser.isEmpty())
            cddb_set_http_proxy_credentials(
                c, request.proxyUser.toUtf8().constData(), request.proxyPassword.toUtf8().constData());
    }

    for (const TrackEntry& t : request.toc.tracks) {
        cddb_track_t* track = cddb_track_new();
        if (!track) {
            result.error = QStringLiteral("out of memory");
            return result;
        }
        cddb_track_set_frame_offset(track, t.startSector + kLeadInSectors);
        cddb_disc_add_track(disc.get(), track); // the disc owns the track from here
    }
    cddb_disc_set_length(disc.get(), unsigned((request.toc.leadOutSector + kLeadInSectors) / kSectorsPerSecond));
    if (!cddb_disc_calc_discid(disc.get())) {
        result.error = QStringLiteral("the disc id could not be computed");
        return result;
    }

    const int matches = cddb_query(c, disc.get());
    if (matches < 0) {
        result.error = reason(c, "query");
        return result;
    }
    result.ok = true;
    if (matches == 0)
        return result;
    // The query left the first match's category and id on the disc: read that one.
    if (!cddb_read(c, disc.get())) {
        result.ok = false;
        result.error = reason(c, "read");
        return result;
    }
    CddbMatch match;
    match.title = text(cddb_disc_get_title(disc.get()));
    match.artist = text(cddb_disc_get_artist(disc.get()));
    const cddb_cat_t category = cddb_disc_get_category(disc.get());
    if (category >= 0 && category < CDDB_CAT_INVALID)
        match.category = text(cddb_disc_get_category_str(disc.get()));
    match.year = int(cddb_disc_get_year(disc.get()));
    // The disc keeps the tracks of our table of contents: the answer's tracks are those it gave
    // a title, up to the last one given.
    const int count = std::min(cddb_disc_get_track_count(disc.get()), kMaxTracks);
    int answered = 0;
    QStringList titles;
    for (int i = 0; i < count; ++i) {
        const cddb_track_t* track = cddb_disc_get_track(disc.get(), i);
        const char* title = track ? cddb_track_get_title(track) : nullptr;
        titles << text(title);
        if (title)
            answered = i + 1;
    }
    // An answer the library could not read (no revision line, no record at all) leaves every
    // field unset: that is a failed look-up, not a match without titles.
    if (answered == 0) {
        result.ok = false;
        result.error = QStringLiteral("read: the answer holds no disc record");
        return result;
    }
    match.tracks = titles.mid(0, answered);
    result.match = match;
    return result;
}

} // namespace platform::cdrom
