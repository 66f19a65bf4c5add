#include "CdTitles.h"

#include <QDebug>

#include "CdLookup.h"
#include "CdPlayRules.h"
#include "engine/modCDAudio.h"
#include "library/DatabaseOperations.h"
#include "platform/mci/Mci.h"
#include "services/CdDrives.h"
#include "services/Settings.h"

namespace CdTitles {

namespace {

DbAccess::Connection& db()
{
    return DatabaseOperations::DbConnection;
}

void clearDiscFields()
{
    modCDAudio::CurrentMediaID = 0;
    modCDAudio::DiscTitle.clear();
    modCDAudio::DiscArtist.clear();
    modCDAudio::DiscStyle.clear();
    modCDAudio::DiscYear = 0;
}

// Finds or makes the row of `identity`; true when the online look-up is due (a new row, or one
// whose data the look-up has not completed).
bool findOrAddRow(const QString& identity, int trackCount, int* playSequence)
{
    bool lookUp = false;
    if (!db().isOpen())
        return false;
    DbAccess::Reader row = db().read(QStringLiteral("SELECT * FROM CD_Titles WHERE MediaNumber = ?"), {identity});
    if (row.ok() && !row.eof()) {
        modCDAudio::CurrentMediaID = row.int64(QStringLiteral("MediaID")).value_or(0);
        modCDAudio::DiscTitle = row.text(QStringLiteral("MediaTitle"));
        modCDAudio::DiscArtist = row.text(QStringLiteral("MediaArtist"));
        modCDAudio::DiscStyle = row.text(QStringLiteral("MediaStyle"));
        modCDAudio::DiscYear = int(row.int64(QStringLiteral("MediaYear")).value_or(0));
        if (playSequence)
            *playSequence = int(row.int64(QStringLiteral("MediaSequence")).value_or(0));
        lookUp = !row.boolean(QStringLiteral("MediaDownloaded"));
    } else if (row.ok()) {
        db().execute(
            QStringLiteral("INSERT INTO CD_Titles (MediaNumber, MediaDownloaded, MediaTitle, MediaArtist, "
                           "MediaStyle, MediaYear, MediaTracks, MediaSequence) VALUES (?, 0, '', '', '', 0, ?, 0)"),
            {identity, trackCount});
        lookUp = true;
    }
    if (modCDAudio::CurrentMediaID == 0) {
        DbAccess::Reader id
            = db().read(QStringLiteral("SELECT MediaID FROM CD_Titles WHERE MediaNumber = ?"), {identity});
        if (id.ok() && !id.eof())
            modCDAudio::CurrentMediaID = id.int64(QStringLiteral("MediaID")).value_or(0);
    }
    return lookUp;
}

bool lookUpOnlineWhenDue(bool due)
{
    if (!due || !Settings::IsOn(Settings::Read(Settings::CddbAccess)))
        return false;
    modCDAudio::LookupCDOnline();
    return true;
}

} // namespace

QString DeviceIdentity()
{
    QString answer;
    if (platform::mci::sendString(QStringLiteral("info cd identity"), &answer) != platform::mci::kOk)
        return {};
    return CdPlayRules::ReduceIdentity(answer.left(64));
}

DiscRow LookupDisc(const QString& identity, int trackCount)
{
    DiscRow result;
    clearDiscFields();
    modCDAudio::DiscIdentity = identity;
    // Every disc whose device gives no identity would otherwise share one row, and its titles
    // and marks would show on every such disc.
    if (identity.isEmpty())
        return result;
    const bool due = findOrAddRow(identity, trackCount, &result.playSequence);
    result.lookedUpOnline = lookUpOnlineWhenDue(due);
    return result;
}

void EnsureSongRows(qint64 mediaId, int tracks)
{
    if (mediaId <= 0 || !db().isOpen())
        return;
    const std::optional<qint64> existing
        = db().recordCount(QStringLiteral("SELECT SongTrack FROM CD_Songs WHERE MediaID = ?"), {mediaId});
    if (!existing || *existing > 0)
        return;
    DbAccess::Transaction transaction(db());
    if (!transaction.active())
        return;
    DbAccess::Statement insert = db().prepare(QStringLiteral(
        "INSERT INTO CD_Songs (MediaID, SongTrack, SongNumber, SongSelected, SongTitle) VALUES (?, ?, '', 0, ?)"));
    for (int track = 1; track <= tracks; ++track) {
        if (!insert.execute({mediaId, track, CdPlayRules::DefaultTrackTitle(track)}))
            return;
    }
    transaction.commit();
}

std::optional<Song> ReadSong(qint64 mediaId, int track)
{
    if (mediaId <= 0 || !db().isOpen())
        return std::nullopt;
    DbAccess::Reader row = db().read(
        QStringLiteral("SELECT SongSelected, SongTitle FROM CD_Songs WHERE (MediaID = ?) And (SongTrack = ?)"),
        {mediaId, track});
    if (!row.ok() || row.eof())
        return std::nullopt;
    return Song {row.boolean(QStringLiteral("SongSelected")), row.text(QStringLiteral("SongTitle"))};
}

void StoreSequence(const QString& identity, int sequence)
{
    if (!db().isOpen())
        return;
    if (!db().execute(
            QStringLiteral("UPDATE CD_Titles SET MediaSequence = ? WHERE MediaNumber = ?"), {sequence, identity}))
        qWarning().noquote() << "CD player: the play order could not be stored:" << db().lastError().text;
}

void UpdateTrackCount(const QString& identity, int tracks)
{
    if (identity.isEmpty() || !db().isOpen())
        return;
    db().execute(QStringLiteral("UPDATE CD_Titles SET MediaTracks = ? WHERE MediaNumber = ?"), {tracks, identity});
}

bool SaveMark(qint64 mediaId, int track, bool selected)
{
    if (mediaId <= 0)
        return true;
    bool saved = db().isOpen();
    if (saved) {
        const std::optional<qint64> existing = db().recordCount(
            QStringLiteral("SELECT SongTrack FROM CD_Songs WHERE (MediaID = ?) And (SongTrack = ?)"), {mediaId, track});
        if (!existing)
            saved = false;
        else if (*existing == 0)
            saved = db().execute(QStringLiteral("INSERT INTO CD_Songs (MediaID, SongTrack, SongNumber, SongSelected, "
                                                "SongTitle) VALUES (?, ?, '', ?, ?)"),
                {mediaId, track, selected, CdPlayRules::DefaultTrackTitle(track)});
        else
            saved = db().execute(
                QStringLiteral("UPDATE CD_Songs SET SongSelected = ? WHERE (MediaID = ?) And (SongTrack = ?)"),
                {selected, mediaId, track});
    }
    if (!saved)
        qWarning().noquote() << "CD player: the mark of track" << track << "could not be saved:"
                             << (db().isOpen() ? db().lastError().text : QStringLiteral("no data file"));
    return saved;
}

std::optional<qint64> SaveDiscTitles(const QString& identity, int trackCount, const DiscEdit& edit, QString* error)
{
    auto fail = [&](const QString& reason) -> std::optional<qint64> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (identity.isEmpty())
        return fail(QStringLiteral("no disc is loaded"));
    if (!db().isOpen())
        return fail(QStringLiteral("the data file is not open"));
    DbAccess::Transaction transaction(db());
    if (!transaction.active())
        return fail(db().lastError().text);
    qint64 mediaId = 0;
    {
        DbAccess::Reader row
            = db().read(QStringLiteral("SELECT MediaID FROM CD_Titles WHERE MediaNumber = ?"), {identity});
        if (!row.ok())
            return fail(db().lastError().text);
        if (!row.eof())
            mediaId = row.int64(QStringLiteral("MediaID")).value_or(0);
    }
    if (mediaId == 0) {
        if (!db().execute(QStringLiteral("INSERT INTO CD_Titles (MediaNumber, MediaDownloaded, MediaTitle, "
                                         "MediaArtist, MediaStyle, MediaYear, MediaTracks, MediaSequence) VALUES "
                                         "(?, 0, '', '', '', 0, ?, 0)"),
                {identity, trackCount}))
            return fail(db().lastError().text);
        DbAccess::Reader row
            = db().read(QStringLiteral("SELECT MediaID FROM CD_Titles WHERE MediaNumber = ?"), {identity});
        if (!row.ok() || row.eof())
            return fail(db().lastError().text);
        mediaId = row.int64(QStringLiteral("MediaID")).value_or(0);
    }
    if (!db().execute(QStringLiteral("UPDATE CD_Titles SET MediaTitle = ?, MediaArtist = ?, MediaYear = ?, "
                                     "MediaStyle = ?, MediaDownloaded = 1 WHERE MediaID = ?"),
            {edit.title, edit.artist, edit.year, edit.style, mediaId}))
        return fail(db().lastError().text);
    for (int track = 1; track <= edit.songTitles.size(); ++track) {
        const std::optional<qint64> existing = db().recordCount(
            QStringLiteral("SELECT SongTrack FROM CD_Songs WHERE (MediaID = ?) And (SongTrack = ?)"), {mediaId, track});
        if (!existing)
            return fail(db().lastError().text);
        const QString& title = edit.songTitles[track - 1];
        const bool written = *existing > 0
            ? db().execute(QStringLiteral("UPDATE CD_Songs SET SongTitle = ? WHERE (MediaID = ?) And (SongTrack = ?)"),
                {title, mediaId, track})
            : db().execute(QStringLiteral("INSERT INTO CD_Songs (MediaID, SongTrack, SongNumber, SongSelected, "
                                          "SongTitle) VALUES (?, ?, '', 0, ?)"),
                {mediaId, track, title});
        if (!written)
            return fail(db().lastError().text);
    }
    if (!transaction.commit())
        return fail(db().lastError().text);
    return mediaId;
}

} // namespace CdTitles

namespace modCDAudio {

bool LoadCDInfo()
{
    SongTitleCount = 0;
    CdSongTitles = QStringList {QString()};
    // The CD player may hold the device already; then that one answers.
    platform::mci::sendString(QStringLiteral("open \"") + CommonRoutines::DriveItem.Path
        + QStringLiteral("/\" type cdaudio alias cd wait shareable"));
    CdTitles::clearDiscFields();
    const QString identity = CdTitles::DeviceIdentity();
    if (identity.isEmpty())
        return false;
    const bool due = CdTitles::findOrAddRow(identity, CDGetTrackCount().value_or(0), nullptr);
    CdTitles::lookUpOnlineWhenDue(due);
    if (CurrentMediaID <= 0 || !CdTitles::db().isOpen())
        return false;
    DbAccess::Rows rows = CdTitles::db().rows(
        QStringLiteral("SELECT SongTitle FROM CD_Songs WHERE MediaID = ? ORDER BY SongTrack"), {CurrentMediaID});
    while (rows.next()) {
        CdSongTitles << rows.text(0);
        ++SongTitleCount;
    }
    return SongTitleCount > 0;
}

} // namespace modCDAudio
