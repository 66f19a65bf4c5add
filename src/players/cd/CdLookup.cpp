#include "CdLookup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/modCDAudio.h"
#include "library/DatabaseOperations.h"
#include "platform/cdrom/CddbLookup.h"
#include "platform/media/MediaModule.h"
#include "services/CdDrives.h"
#include "services/CommonRoutines.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "services/StoredPassword.h"

namespace {

constexpr int kTitleLength = 50;
constexpr int kStyleLength = 30;

// What the waiting thread and the look-up's thread share.
struct Pending {
    std::mutex mutex;
    bool finished = false;
    platform::cdrom::CddbResult result;
    QPointer<QEventLoop> loop; // read and written on the user-interface thread only
};

bool g_running = false;
int g_generation = 0;
// The loop a look-up waits in, so that an abandon ends the wait at once.
QPointer<QEventLoop> g_waiting;

int settingNumber(const Settings::Setting& setting)
{
    bool ok = false;
    const int value = Settings::Read(setting).trimmed().toInt(&ok);
    return ok ? value : 0;
}

platform::cdrom::CddbRequest makeRequest()
{
    platform::cdrom::CddbRequest request;
    request.host = Settings::Read(Settings::CddbServerAddress, QLatin1String(modCDAudio::kDefaultCddbServer));
    request.port = settingNumber(Settings::CddbServerPort);
    request.timeoutSeconds = modCDAudio::kCddbTimeoutSeconds;
    if (Settings::IsOn(Settings::Read(Settings::CddbProxyServer))) {
        request.proxyHost = Settings::Read(Settings::CddbProxyAddress);
        request.proxyPort = settingNumber(Settings::CddbProxyPort);
        request.proxyUser = Settings::Read(Settings::CddbUserName);
        request.proxyPassword = StoredPassword::LoadCddbPassword();
    }
    return request;
}

void reportFailure(const platform::cdrom::CddbRequest& request, const QString& reason)
{
    // The reason is the library's or ours, never the request's credentials.
    std::fprintf(stderr, "orvalen: CD titles could not be looked up from %s:%d (%s)\n", qPrintable(request.host),
        request.port, qPrintable(reason));
}

// Runs the look-up on a thread of its own and waits for it in a local event loop, at most the
// wait limit. None when the wait was given up or abandoned.
std::optional<platform::cdrom::CddbResult> runOffThread(const platform::cdrom::CddbRequest& request)
{
    auto pending = std::make_shared<Pending>();
    QEventLoop loop;
    pending->loop = &loop;
    // The module is loaded here, on this thread, before the look-up's thread uses it.
    if (!platform::media::entries()) {
        platform::cdrom::CddbResult failed;
        failed.error = QStringLiteral("the media module cannot be loaded");
        return failed;
    }
    std::thread([pending, request] {
        platform::cdrom::CddbResult result = platform::media::lookUpDisc(request);
        {
            std::lock_guard<std::mutex> lock(pending->mutex);
            pending->result = std::move(result);
            pending->finished = true;
        }
        // Wakes the waiting loop on its own thread; a loop already gone is left alone.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [pending] {
                    if (pending->loop)
                        pending->loop->quit();
                },
                Qt::QueuedConnection);
    }).detach();

    const int generation = g_generation;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(modCDAudio::kCddbWaitLimitMs);
    QMetaObject::Connection quitting
        = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    {
        std::unique_lock<std::mutex> lock(pending->mutex);
        if (!pending->finished) {
            lock.unlock();
            g_waiting = &loop;
            // The player's load waits here: a hotkey or a hand-over acts after the look-up.
            const OutsideCommands::Wait wait;
            loop.exec();
            g_waiting = nullptr;
        }
    }
    QObject::disconnect(quitting);
    pending->loop = nullptr;
    if (generation != g_generation || CommonRoutines::ExitInProgress)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(pending->mutex);
    if (!pending->finished) {
        platform::cdrom::CddbResult late;
        late.error = QStringLiteral("no answer within %1 seconds").arg(modCDAudio::kCddbTimeoutSeconds);
        return late;
    }
    return pending->result;
}

QString styleOf(const QString& category)
{
    QString style = category.left(kStyleLength);
    if (style.size() > 1)
        style[0] = style[0].toUpper();
    return style;
}

} // namespace

namespace modCDAudio {

void AbandonCDLookup()
{
    ++g_generation;
    if (g_waiting)
        g_waiting->quit();
}

bool CDLookupRunning()
{
    return g_running;
}

void LookupCDOnline()
{
    if (g_running || CurrentMediaID <= 0)
        return;
    g_running = true;
    struct Done {
        ~Done() { g_running = false; }
    } done;

    const qint64 mediaId = CurrentMediaID;
    const QString identity = DiscIdentity;
    platform::cdrom::CddbRequest request = makeRequest();
    const std::optional<platform::cdrom::DiscToc> toc = platform::media::readToc(CommonRoutines::DriveItem.Path);
    if (!toc || toc->tracks.isEmpty()) {
        reportFailure(request, QStringLiteral("the disc's table of contents cannot be read"));
        return;
    }
    request.toc = *toc;
    const std::optional<platform::cdrom::CddbResult> result = runOffThread(request);
    // Closed or exiting meanwhile, or another disc came: the answer is not this load's.
    if (!result || CurrentMediaID != mediaId || DiscIdentity != identity)
        return;
    if (!result->ok) {
        reportFailure(request, result->error);
        return;
    }
    if (!result->match)
        return;
    CdTitles::LookedUpDisc match;
    match.title = result->match->title;
    match.artist = result->match->artist;
    match.category = result->match->category;
    match.year = result->match->year;
    match.tracks = result->match->tracks;
    CdTitles::StoreLookedUpDisc(mediaId, toc->trackCount(), match);
}

} // namespace modCDAudio

namespace CdTitles {

bool StoreLookedUpDisc(qint64 mediaId, int discTracks, const LookedUpDisc& match)
{
    if (modCDAudio::DiscTitle.isEmpty())
        modCDAudio::DiscTitle = match.title.left(kTitleLength);
    if (modCDAudio::DiscArtist.isEmpty())
        modCDAudio::DiscArtist = match.artist.left(kTitleLength);
    if (modCDAudio::DiscStyle.isEmpty())
        modCDAudio::DiscStyle = styleOf(match.category);
    // A year that is no positive whole number stays unknown (0); the rest of the match is kept.
    if (modCDAudio::DiscYear == 0 && match.year > 0 && match.year <= 32767)
        modCDAudio::DiscYear = match.year;

    DbAccess::Connection& db = DatabaseOperations::DbConnection;
    if (mediaId <= 0 || !db.isOpen())
        return false;
    DbAccess::Transaction transaction(db);
    if (!transaction.active())
        return false;
    QList<bool> marks;
    {
        DbAccess::Rows rows = db.rows(
            QStringLiteral("SELECT SongSelected FROM CD_Songs WHERE MediaID = ? ORDER BY SongTrack"), {mediaId});
        while (rows.next())
            marks << rows.boolean(0);
    }
    const bool anyMark = marks.contains(true);
    bool ok = db.execute(QStringLiteral("DELETE FROM CD_Songs WHERE MediaID = ?"), {mediaId});
    if (ok) {
        DbAccess::Statement insert = db.prepare(QStringLiteral(
            "INSERT INTO CD_Songs (MediaID, SongTrack, SongNumber, SongSelected, SongTitle) VALUES (?, ?, '', ?, ?)"));
        for (int i = 0; ok && i < match.tracks.size(); ++i) {
            const bool marked = anyMark && i < marks.size() && marks[i];
            ok = insert.execute({mediaId, i + 1, marked, match.tracks[i].left(kTitleLength)});
        }
    }
    if (ok)
        ok = db.execute(QStringLiteral("UPDATE CD_Titles SET MediaDownloaded = ?, MediaTitle = ?, MediaArtist = ?, "
                                       "MediaStyle = ?, MediaYear = ? WHERE MediaID = ?"),
            {match.tracks.size() == discTracks, modCDAudio::DiscTitle, modCDAudio::DiscArtist, modCDAudio::DiscStyle,
                modCDAudio::DiscYear, mediaId});
    if (ok)
        ok = transaction.commit();
    if (!ok)
        qWarning().noquote() << "CD titles: the looked-up titles could not be stored:" << db.lastError().text;
    return ok;
}

} // namespace CdTitles
