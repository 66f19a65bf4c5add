#pragma once

#include <QFontMetricsF>
#include <QString>

#include <functional>
#include <vector>

namespace DbAccess {
class Connection;
}

// One audio playlist as the player's grid shows it: its name and play order from the header,
// and its files in row order (ties of PlaylistRow in the order they were stored). Rows without a
// path are left out, so a grid row's number can differ from its stored row number.
namespace PlaylistRows {

// The playlist's header row.
struct Header {
    bool found = false;
    QString name;
    // Already within the orders' range.
    int sequence = 0;
    // The read ran; false leaves the defaults.
    bool ok = false;
};

Header ReadHeader(DbAccess::Connection& db, qint64 playlistId);

// What the play orders and the ticks need of every row, read without the paths (the part of a
// row that costs): one entry per grid row, in row order.
struct Keys {
    // The data file's own identity of each row, by which its path is read later.
    std::vector<qint64> rowIds;
    // The row's own PlaylistRow: ticks are stored back under it, not under the grid's row.
    std::vector<qint64> storedRows;
    // The stored tick; a missing (NULL) tick is no tick.
    std::vector<char> ticked;
    // The read ran; false leaves an empty list.
    bool ok = false;
};

// Reads the rows of playlist `playlistId` (any identifier, bound as a value), the first `limit`
// of them when it is not negative.
Keys ReadKeys(DbAccess::Connection& db, qint64 playlistId, int limit = -1);

struct Path {
    qint64 rowId = 0;
    QString path;
};

// Up to `limit` paths of the playlist in row order, from the row (`storedRow`, `rowId`) on.
std::vector<Path> ReadPaths(DbAccess::Connection& db, qint64 playlistId, qint64 storedRow, qint64 rowId, int limit);

// The path of one row; empty when the row is gone.
QString ReadPath(DbAccess::Connection& db, qint64 rowId);

// One tick to store: the grid row it shows in, the row's own PlaylistRow and its new state.
struct Tick {
    int gridRow = 0;
    qint64 storedRow = 0;
    bool ticked = false;
};

// Stores ticks, given in grid order, in one transaction: one update for each run of neighbouring
// grid rows that take the same state, so that Select All on thousands of rows costs one
// statement and one write of the file. A run whose update fails is stored row by row, leaving
// out the rows that fail (and those without a stored row); a transaction that cannot begin or
// commit stores none. Gives, per tick, whether it is stored; `why` receives the first failure.
std::vector<char> StoreTicks(
    DbAccess::Connection& db, qint64 playlistId, const std::vector<Tick>& ticks, QString* why = nullptr);

// Stores a new play order for the playlist; false (nothing stored) when the update failed.
bool StoreSequence(DbAccess::Connection& db, qint64 playlistId, int sequence);

// The width of a text in twips, in the window's font.
using Measure = std::function<double(const QString&)>;

// The title followed by blocks of ten blanks until it is at least `gridWidth` wide, so that the
// grid's highlight runs to its right edge. A font that gives blanks no width adds nothing.
QString PadTitle(const QString& title, double gridWidth, const Measure& width);
// The same, with the widths of the title and of one ten-blank block already measured: the
// blocks add their width each time, so the count is worked out rather than measured again.
QString PadTitle(const QString& title, double gridWidth, double titleWidth, double blockWidth);

inline const QString kTenBlanks = QStringLiteral("          ");

// Pads titles for a grid `gridWidth` twips wide, measured in the window's font. Measuring is
// most of what a row of a long playlist costs (text shaping), so the player pads the rows
// beyond the first screens while the list already plays.
class TitlePadding {
public:
    TitlePadding(const QFont& font, double gridWidth);
    QString operator()(const QString& title) const;

private:
    QFontMetricsF m_metrics;
    double m_gridWidth;
    double m_block;
};

} // namespace PlaylistRows
