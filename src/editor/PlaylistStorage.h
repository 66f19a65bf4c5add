#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Reading and writing one audio playlist of the data file for the playlist editor. Every value
// is a bound parameter; a save is one transaction, so it stores the whole playlist or nothing.
namespace PlaylistStorage {

struct Header {
    qint64 playlistId = 0;
    QString name;
    bool preventDuplicates = false;
    bool sortAlphabetically = false;
};

// The header of the playlist; nothing when there is none (or the read failed).
std::optional<Header> ReadHeader(qint64 playlistId);

struct Rows {
    // The paths in row order; rows with an empty or NULL path are left out.
    QStringList paths;
    // The paths of the rows ticked for play.
    QStringList selectedPaths;
};
Rows ReadRows(qint64 playlistId);

struct SaveRequest {
    // 0 for a new playlist.
    qint64 playlistId = 0;
    // Stored without leading and trailing blanks.
    QString name;
    bool preventDuplicates = false;
    bool sortAlphabetically = false;
    QStringList paths;
    // Whether an entry keeps its tick for play.
    std::function<bool(const QString& path)> wasSelected;
};

struct SaveResult {
    bool ok = false;
    // The playlist's identifier after the save: a new playlist's new one, and a new one too
    // when the header had been deleted meanwhile.
    qint64 playlistId = 0;
    // Why the save failed.
    QString error;
};

// The playlist named in the data file's control record; 0 when none is.
qint64 SelectedPlaylist();

// Writes the header and every row in one transaction; a failure rolls everything back.
SaveResult Save(const SaveRequest& request);

} // namespace PlaylistStorage
