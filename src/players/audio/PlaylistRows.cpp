#include "PlaylistRows.h"

#include <algorithm>
#include <cmath>

#include "PlayOrder.h"
#include "library/DbAccess.h"
#include "platform/ui/Units.h"

namespace PlaylistRows {

namespace {

// The rows the grid shows, in its order: every reader and writer of the rows takes the same.
constexpr char kShownCondition[] = "WHERE PlaylistID = ? AND length(PlaylistFile) > 0 ";
constexpr char kRowOrder[] = "ORDER BY PlaylistRow, rowid";

} // namespace

Header ReadHeader(DbAccess::Connection& db, qint64 playlistId)
{
    Header header;
    DbAccess::Rows row = db.rows(
        QStringLiteral("SELECT PlaylistName, PlaylistSequence FROM PlaylistHeader WHERE PlaylistID = ?"), {playlistId});
    if (row.next()) {
        header.found = true;
        header.name = row.text(0);
        header.sequence = PlayOrder::ClampSequence(row.int64(1).value_or(0));
    }
    header.ok = row.ok();
    return header;
}

Keys ReadKeys(DbAccess::Connection& db, qint64 playlistId, int limit)
{
    Keys keys;
    // A negative limit is none.
    DbAccess::Rows rows = db.rows(QStringLiteral("SELECT rowid, PlaylistRow, PlaylistSelected FROM PlaylistFiles ")
            + QLatin1String(kShownCondition) + QLatin1String(kRowOrder) + QStringLiteral(" LIMIT ?"),
        {playlistId, limit});
    while (rows.next()) {
        keys.rowIds.push_back(rows.int64(0).value_or(0));
        keys.storedRows.push_back(rows.int64(1).value_or(0));
        keys.ticked.push_back(rows.boolean(2) ? 1 : 0);
    }
    keys.ok = rows.ok();
    if (!keys.ok)
        keys = Keys();
    return keys;
}

std::vector<Path> ReadPaths(DbAccess::Connection& db, qint64 playlistId, qint64 storedRow, qint64 rowId, int limit)
{
    std::vector<Path> paths;
    DbAccess::Rows rows = db.rows(QStringLiteral("SELECT rowid, PlaylistFile FROM PlaylistFiles ")
            + QLatin1String(kShownCondition) + QStringLiteral("AND (PlaylistRow, rowid) >= (?, ?) ")
            + QLatin1String(kRowOrder) + QStringLiteral(" LIMIT ?"),
        {playlistId, storedRow, rowId, limit});
    while (rows.next())
        paths.push_back({rows.int64(0).value_or(0), rows.text(1)});
    return paths;
}

QString ReadPath(DbAccess::Connection& db, qint64 rowId)
{
    DbAccess::Rows rows = db.rows(QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles WHERE rowid = ?"), {rowId});
    return rows.next() ? rows.text(0) : QString();
}

std::vector<char> StoreTicks(DbAccess::Connection& db, qint64 playlistId, const std::vector<Tick>& ticks, QString* why)
{
    std::vector<char> stored(ticks.size(), 0);
    const auto failed = [why](const QString& text) {
        if (why && why->isEmpty())
            *why = text;
    };
    if (ticks.empty())
        return stored;
    DbAccess::Transaction transaction(db);
    if (!transaction.active()) {
        failed(db.lastError().text);
        return stored;
    }
    // The shown rows whose PlaylistRow lies in a range: those of neighbouring grid rows, since
    // the grid holds the shown rows in the order of PlaylistRow.
    DbAccess::Statement update = db.prepare(QStringLiteral("UPDATE PlaylistFiles SET PlaylistSelected = ? ")
        + QLatin1String(kShownCondition) + QStringLiteral("AND PlaylistRow BETWEEN ? AND ?"));
    const auto store = [&](size_t first, size_t last) {
        if (ticks[first].storedRow <= 0 || ticks[last].storedRow < ticks[first].storedRow) {
            failed(QStringLiteral("the row has no stored row"));
            return false;
        }
        if (update.execute({ticks[first].ticked, playlistId, ticks[first].storedRow, ticks[last].storedRow}))
            return true;
        failed(update.error().text);
        return false;
    };
    for (size_t first = 0; first < ticks.size() && db.inTransaction();) {
        size_t last = first;
        while (last + 1 < ticks.size() && ticks[last + 1].gridRow == ticks[last].gridRow + 1
            && ticks[last + 1].ticked == ticks[first].ticked && ticks[last + 1].storedRow > ticks[last].storedRow)
            ++last;
        if (store(first, last)) {
            std::fill(stored.begin() + qsizetype(first), stored.begin() + qsizetype(last) + 1, 1);
        } else if (last > first) {
            // One row refused the run: the others are stored on their own. A failure that made
            // SQLite give the whole transaction up stops here, as the updates made went with it.
            for (size_t i = first; i <= last && db.inTransaction(); ++i)
                stored[i] = store(i, i) ? 1 : 0;
        }
        first = last + 1;
    }
    if (!db.inTransaction() || !transaction.commit()) {
        failed(db.lastError().text);
        std::fill(stored.begin(), stored.end(), 0);
    }
    return stored;
}

bool StoreSequence(DbAccess::Connection& db, qint64 playlistId, int sequence)
{
    return db.execute(
        QStringLiteral("UPDATE PlaylistHeader SET PlaylistSequence = ? WHERE PlaylistID = ?"), {sequence, playlistId});
}

QString PadTitle(const QString& title, double gridWidth, const Measure& width)
{
    return PadTitle(title, gridWidth, width(title), width(kTenBlanks));
}

QString PadTitle(const QString& title, double gridWidth, double titleWidth, double blockWidth)
{
    if (gridWidth <= titleWidth || blockWidth <= 0)
        return title;
    const auto blocks = qsizetype(std::ceil((gridWidth - titleWidth) / blockWidth));
    QString padded = title;
    padded.reserve(title.size() + blocks * kTenBlanks.size());
    for (qsizetype i = 0; i < blocks; ++i)
        padded += kTenBlanks;
    return padded;
}

TitlePadding::TitlePadding(const QFont& font, double gridWidth)
    : m_metrics(font)
    , m_gridWidth(gridWidth)
    // The block counted short and the title long (below), so that the padded title is never
    // short of the grid's width in a face whose blanks are not whole pixels wide.
    , m_block(platform::ui::PixelsToTwips(int(std::floor(m_metrics.horizontalAdvance(kTenBlanks)))))
{
}

QString TitlePadding::operator()(const QString& title) const
{
    const double titleWidth = platform::ui::PixelsToTwips(int(std::ceil(m_metrics.horizontalAdvance(title))));
    return PadTitle(title, m_gridWidth, titleWidth, m_block);
}

} // namespace PlaylistRows
