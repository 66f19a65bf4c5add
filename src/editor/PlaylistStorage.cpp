/*
 * Loads one playlist's header and entries from the data file and writes them back, all over the
 * single shared connection that db() hands out. Save settles the header first, because the entries
 * need its identifier, then replaces the whole entry list rather than comparing old with new. Its
 * early returns all leave before the commit has succeeded, with ok still false and an error text
 * set.
 */
#include "PlaylistStorage.h"

#include "library/DatabaseOperations.h"

namespace PlaylistStorage {

namespace {

DbAccess::Connection& db()
{
    return DatabaseOperations::DbConnection;
}

// Call it directly after the failed call: it reads the connection's last error, which a later
// statement could replace. When the connection gives no text, the message is `what` alone.
QString failure(const QString& what)
{
    const QString why = db().lastError().text;
    return why.isEmpty() ? what : what + QStringLiteral(": ") + why;
}

} // namespace

std::optional<Header> ReadHeader(qint64 playlistId)
{
    DbAccess::Rows rows = db().rows(
        QStringLiteral("SELECT PlaylistID, PlaylistName, PlaylistPreventDuplicates, PlaylistSortAlphabetically "
                       "FROM PlaylistHeader WHERE PlaylistID = ?"),
        {playlistId});
    if (!rows.next())
        return std::nullopt;
    Header header;
    // A header identifier that reads as no value falls back to the one asked for.
    header.playlistId = rows.int64(0).value_or(playlistId);
    header.name = rows.text(1);
    header.preventDuplicates = rows.boolean(2);
    header.sortAlphabetically = rows.boolean(3);
    return header;
}

Rows ReadRows(qint64 playlistId)
{
    Rows result;
    DbAccess::Rows rows
        = db().rows(QStringLiteral("SELECT PlaylistFile, PlaylistSelected FROM PlaylistFiles WHERE PlaylistID = ? "
                                   "ORDER BY PlaylistRow"),
            {playlistId});
    while (rows.next()) {
        // Skipped rows close up the list, so an index in paths need not match PlaylistRow: with
        // rows 1, 2 and 3 and an empty path in row 2, two paths come back, and Save would store
        // them as rows 1 and 2.
        if (rows.isNull(0))
            continue;
        const QString path = rows.text(0);
        if (path.isEmpty())
            continue;
        result.paths.append(path);
        if (rows.boolean(1))
            result.selectedPaths.append(path);
    }
    return result;
}

qint64 SelectedPlaylist()
{
    DbAccess::Rows rows = db().rows(QStringLiteral("SELECT AudioPlaylistSelected FROM ControlRecord"));
    if (!rows.next())
        return 0;
    // A missing control record and a NULL column both end as 0, the value that SaveRequest takes
    // for a new playlist.
    return rows.int64(0).value_or(0);
}

SaveResult Save(const SaveRequest& request)
{
    SaveResult result;
    const QString name = request.name.trimmed();
    DbAccess::Transaction transaction(db());
    if (!transaction.active()) {
        result.error = failure(QStringLiteral("The data file could not start the change"));
        return result;
    }

    qint64 playlistId = request.playlistId;
    if (playlistId != 0) {
        if (!db().execute(QStringLiteral("UPDATE PlaylistHeader SET PlaylistName = ?, PlaylistPreventDuplicates = ?, "
                                         "PlaylistSortAlphabetically = ? WHERE PlaylistID = ?"),
                {name, request.preventDuplicates, request.sortAlphabetically, playlistId})) {
            result.error = failure(QStringLiteral("The playlist's header could not be written"));
            return result;
        }
        // Deleted elsewhere while the editor had it open: the user's list is kept as a new one.
        if (db().rowsAffected() == 0)
            playlistId = 0;
    }
    // Tested afresh instead of with an else, since the update above may just have reset the
    // identifier to 0.
    if (playlistId == 0) {
        if (!db().execute(
                QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName, PlaylistType, PlaylistSequence, "
                               "PlaylistPreventDuplicates, PlaylistSortAlphabetically) VALUES (?, 'A', 0, ?, ?)"),
                {name, request.preventDuplicates, request.sortAlphabetically})) {
            result.error = failure(QStringLiteral("The playlist's header could not be added"));
            return result;
        }
        // Taken before the entries go in, because their inserts could change the connection's last
        // identifier.
        playlistId = db().lastInsertId();
    }

    // Clearing all rows first keeps a shortened list right: going from five entries to three would
    // otherwise leave old rows 4 and 5 behind.
    if (!db().execute(QStringLiteral("DELETE FROM PlaylistFiles WHERE PlaylistID = ?"), {playlistId})) {
        result.error = failure(QStringLiteral("The playlist's old entries could not be removed"));
        return result;
    }
    DbAccess::Statement insert = db().prepare(QStringLiteral(
        "INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) VALUES (?, ?, ?, ?)"));
    for (int i = 0; i < request.paths.size(); ++i) {
        const QString& path = request.paths.at(i);
        // The tick is looked up by path, not by row, so the same path listed twice is asked about
        // in the same way. Without a callback every entry is stored unticked; calling an empty
        // std::function would throw.
        const bool selected = request.wasSelected && request.wasSelected(path);
        // Rows are numbered from 1 in list order, which is the order ReadRows sorts by.
        if (!insert.execute({playlistId, i + 1, selected, path})) {
            // The prepared statement carries its own error, so failure(), which asks the
            // connection, is not used here.
            result.error = insert.error().text.isEmpty()
                ? QStringLiteral("An entry of the playlist could not be written")
                : insert.error().text;
            return result;
        }
    }
    if (!transaction.commit()) {
        result.error = failure(QStringLiteral("The data file did not keep the change"));
        return result;
    }
    result.ok = true;
    result.playlistId = playlistId;
    return result;
}

} // namespace PlaylistStorage
