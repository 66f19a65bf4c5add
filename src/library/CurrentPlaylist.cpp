/*
 * Resolves which audio playlist is selected and deletes playlists, keeping the database and the
 * stored setting in step. The selection comes from the ControlRecord row if there is one, else
 * from the setting, else from the first audio playlist by name. A choice taken from the setting is
 * copied into ControlRecord, so later lookups find it there. Deletion asks first, removes the rows
 * in one transaction, and only then updates the shared playlist state and calls the hooks.
 */
#include "CurrentPlaylist.h"

#include "library/DatabaseOperations.h"
#include "library/LibraryMessages.h"
#include "services/Settings.h"

using DatabaseOperations::DbConnection;

namespace OrvalenModule {

namespace {

// The setting's "no stored choice".
constexpr qint64 kNoChoice = 1;
const QString kDeleteTitle = QStringLiteral("Delete Playlist");
constexpr int kYesNoQuestionNoDefault = 292;
constexpr int kCritical = 16;
constexpr int kAnswerYes = 6;
// Our own message for a deletion the database refused; nothing was changed.
const QString kDeleteFailedText = QStringLiteral("The playlist could not be deleted.");

} // namespace

// With no audio playlist, or a null ID, the result is 1, the same value that marks "no stored
// choice", so callers cannot tell it from a real playlist 1.
qint64 FirstAudioPlaylistID()
{
    DbAccess::Reader reader = DbConnection.read(QStringLiteral(
        "SELECT PlaylistID, PlaylistName FROM PlaylistHeader WHERE PlaylistType = 'A' ORDER BY PlaylistName"));
    if (reader.eof())
        return kNoChoice;
    return reader.int64(QStringLiteral("PlaylistID")).value_or(kNoChoice);
}

qint64 GetSelectedAudioPlaylist()
{
    std::optional<qint64> toStore;
    const qint64 chosen = GetSelectedAudioPlaylist(&toStore);
    if (toStore && !StoreSelectedAudioPlaylist(*toStore))
        return FirstAudioPlaylistID();
    return chosen;
}

// Writes nothing itself: `toStore` is filled only when ControlRecord has no row and the setting
// holds a number, and the caller decides whether to insert it.
qint64 GetSelectedAudioPlaylist(std::optional<qint64>* toStore)
{
    toStore->reset();
    std::optional<qint64> stored;
    bool hasRow = false;
    {
        DbAccess::Reader reader = DbConnection.read(QStringLiteral("SELECT AudioPlaylistSelected FROM ControlRecord"));
        // A failed read must not pass for an empty table, or the setting would be offered for
        // storing.
        if (!reader.ok())
            return FirstAudioPlaylistID();
        hasRow = !reader.eof();
        if (hasRow)
            stored = reader.int64(QStringLiteral("AudioPlaylistSelected"));
    }
    // An existing row wins even when its value is null; a stored 0 is returned as it is.
    if (hasRow)
        return stored ? *stored : FirstAudioPlaylistID();

    std::optional<qint64> chosen = DbAccess::toInt64(Settings::Read(Settings::AudioPlaylistSelected));
    if (!chosen)
        return FirstAudioPlaylistID();
    if (*chosen == kNoChoice)
        chosen = FirstAudioPlaylistID();
    *toStore = chosen;
    return *chosen;
}

bool StoreSelectedAudioPlaylist(qint64 playlistId)
{
    return DbConnection.execute(QStringLiteral("INSERT INTO ControlRecord (AudioPlaylistSelected) SELECT ? "
                                               "WHERE NOT EXISTS (SELECT 1 FROM ControlRecord)"),
        {playlistId});
}

bool SetSelectedAudioPlaylist(qint64 playlistId)
{
    return DbConnection.execute(QStringLiteral("UPDATE ControlRecord SET AudioPlaylistSelected = ?"), {playlistId});
}

void DeletePlaylist(qint64 playlistId, const QString& playlistName)
{
    if (playlistId == 0)
        return;
    const QString prompt
        = QStringLiteral("Are you sure you wish to delete the\r\n'") + playlistName + QStringLiteral("' playlist?");
    if (LibraryMessages::Tell(prompt, kYesNoQuestionNoDefault, kDeleteTitle) != kAnswerYes) {
        PlaylistDeleting = false;
        return;
    }

    // The entries and the header go together or not at all: a half-done deletion would leave
    // entries without a header, or a header that lost its entries.
    bool deleted = false;
    {
        DbAccess::Transaction transaction(DbConnection);
        // The chain stops at the first failure, so commit is reached only after both deletes
        // succeeded.
        deleted = transaction.active()
            && DbConnection.execute(QStringLiteral("DELETE FROM PlaylistFiles WHERE PlaylistID = ?"), {playlistId})
            && DbConnection.execute(QStringLiteral("DELETE FROM PlaylistHeader WHERE PlaylistID = ?"), {playlistId})
            && transaction.commit();
    }
    if (!deleted) {
        PlaylistDeleting = false;
        LibraryMessages::Tell(kDeleteFailedText, kCritical, kDeleteTitle);
        return;
    }
    PlaylistDeleting = true;

    if (CurrentPlaylistID == playlistId)
        CurrentPlaylistID = 0;
    if (LoadPlaylistsHook)
        LoadPlaylistsHook();
    // Read after the hook, so a selection the hook changes is the one stored. Deleting 7 while 3
    // is current stores 3 again; deleting 3 stores 0, unless the hook picks another.
    Settings::Write(Settings::AudioPlaylistSelected, QString::number(CurrentPlaylistID));
    SetSelectedAudioPlaylist(CurrentPlaylistID);
    if (AudioPlayerActive && AudioPlayerPlaylistHook && UnloadAudioPlayerHook
        && AudioPlayerPlaylistHook() == playlistId)
        UnloadAudioPlayerHook();
}

} // namespace OrvalenModule
