#include "PlaylistRows.h"

#include <cmath>

#include "PlayOrder.h"
#include "library/DbAccess.h"
#include "platform/ui/Units.h"

namespace PlaylistRows {

Content Read(DbAccess::Connection& db, qint64 playlistId)
{
    Content content;
    {
        DbAccess::Rows header
            = db.rows(QStringLiteral("SELECT PlaylistName, PlaylistSequence FROM PlaylistHeader WHERE PlaylistID = ?"),
                {playlistId});
        if (!header.ok())
            return content;
        if (header.next()) {
            content.headerFound = true;
            content.name = header.text(0);
            content.sequence = PlayOrder::ClampSequence(header.int64(1).value_or(0));
        }
        if (!header.ok())
            return content;
    }
    DbAccess::Rows files
        = db.rows(QStringLiteral("SELECT PlaylistSelected, PlaylistFile, PlaylistRow FROM PlaylistFiles "
                                 "WHERE PlaylistID = ? ORDER BY PlaylistRow"),
            {playlistId});
    while (files.next()) {
        QString path = files.text(1);
        if (path.isEmpty())
            continue;
        content.entries.push_back({std::move(path), files.boolean(0), files.int64(2).value_or(0)});
    }
    content.ok = files.ok();
    if (!content.ok)
        content.entries.clear();
    return content;
}

bool StoreTick(DbAccess::Connection& db, qint64 playlistId, qint64 storedRow, bool ticked)
{
    return db.execute(
        QStringLiteral("UPDATE PlaylistFiles SET PlaylistSelected = ? WHERE PlaylistID = ? AND PlaylistRow = ?"),
        {ticked, playlistId, storedRow});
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
