#include "PlaylistRows.h"

#include <algorithm>
#include <cmath>

#include "PlayOrder.h"
#include "library/DbAccess.h"
#include "platform/ui/Units.h"

namespace PlaylistRows {

namespace {

// The rows the grid shows, in its order: every reader of the rows takes the same.
constexpr char kShownRows[] = "FROM PlaylistFiles WHERE PlaylistID = ? AND length(PlaylistFile) > 0 ";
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
    DbAccess::Rows rows = db.rows(QStringLiteral("SELECT rowid, PlaylistRow, PlaylistSelected ")
            + QLatin1String(kShownRows) + QLatin1String(kRowOrder) + QStringLiteral(" LIMIT ?"),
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
    DbAccess::Rows rows = db.rows(QStringLiteral("SELECT rowid, PlaylistFile ") + QLatin1String(kShownRows)
            + QStringLiteral("AND (PlaylistRow, rowid) >= (?, ?) ") + QLatin1String(kRowOrder)
            + QStringLiteral(" LIMIT ?"),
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
    DbAccess::Statement update = db.prepare(
        QStringLiteral("UPDATE PlaylistFiles SET PlaylistSelected = ? WHERE PlaylistID = ? AND PlaylistRow = ?"));
    for (size_t i = 0; i < ticks.size(); ++i) {
        if (ticks[i].storedRow <= 0) {
            failed(QStringLiteral("the row has no stored row"));
            continue;
        }
        if (update.execute({ticks[i].ticked, playlistId, ticks[i].storedRow})) {
            stored[i] = 1;
            continue;
        }
        failed(update.error().text);
        // SQLite gave the whole transaction up: the updates already made went with it.
        if (!db.inTransaction())
            break;
    }
    if (!transaction.commit()) {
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
