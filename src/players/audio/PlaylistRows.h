#pragma once

#include <QFontMetricsF>
#include <QString>

#include <functional>
#include <vector>

namespace DbAccess {
class Connection;
}

// One audio playlist as the player's grid shows it: its name and play order from the header,
// and its files in row order. Rows without a path are left out, so a grid row's number can
// differ from its stored row number.
namespace PlaylistRows {

struct Entry {
    QString path;
    // The stored tick; a missing (NULL) tick is no tick.
    bool ticked = false;
    // The row's own PlaylistRow: ticks are stored back under it, not under the grid's row.
    qint64 storedRow = 0;
};

struct Content {
    // The header row exists.
    bool headerFound = false;
    QString name;
    // Already within the orders' range.
    int sequence = 0;
    std::vector<Entry> entries;
    // Both reads ran; false leaves an empty list.
    bool ok = false;
};

// Reads the playlist `playlistId` (any identifier, bound as a value).
Content Read(DbAccess::Connection& db, qint64 playlistId);

// Stores the tick of one stored row; false (nothing stored) when the update failed.
bool StoreTick(DbAccess::Connection& db, qint64 playlistId, qint64 storedRow, bool ticked);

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
