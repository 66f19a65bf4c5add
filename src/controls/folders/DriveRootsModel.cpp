/*
 * Appends a list of drives to the root rows of a source model and passes the rest through to that
 * model. A drive's index carries a tag as its internal id where a source row carries the source's
 * own node. The overrides look for that tag before they call the base class, which would otherwise
 * hand the tag to the source as if it were a node. Drive rows are counted from the source's root
 * row count, so with one source root the second drive is row 2.
 */
#include "DriveRootsModel.h"

namespace {

// Tells a drive row from a row of the file-system model, whose indexes carry its own nodes.
const char kDriveTag = 0;

quintptr driveTag()
{
    return reinterpret_cast<quintptr>(&kDriveTag);
}

} // namespace

DriveRootsModel::DriveRootsModel(QObject* parent)
    : QIdentityProxyModel(parent)
{
}

void DriveRootsModel::setDriveRoots(const QStringList& drives)
{
    if (drives == m_drives)
        return;
    const int first = sourceRootRows();
    // The old drives go and the new ones come as two separate changes, and m_drives changes inside
    // each begin/end pair because rowCount() reads it. With one source root and two old drives,
    // rows 1 to 2 are removed.
    if (!m_drives.isEmpty()) {
        beginRemoveRows({}, first, first + int(m_drives.size()) - 1);
        m_drives.clear();
        endRemoveRows();
    }
    if (!drives.isEmpty()) {
        beginInsertRows({}, first, first + int(drives.size()) - 1);
        m_drives = drives;
        endInsertRows();
    }
}

bool DriveRootsModel::isDrive(const QModelIndex& index) const
{
    // An internal id has meaning only within the model that made the index, so the model is
    // compared as well.
    return index.isValid() && index.model() == this && index.internalId() == driveTag();
}

int DriveRootsModel::sourceRootRows() const
{
    return sourceModel() ? sourceModel()->rowCount() : 0;
}

QString DriveRootsModel::drivePath(const QModelIndex& index) const
{
    if (!isDrive(index))
        return {};
    return m_drives.value(index.row() - sourceRootRows());
}

QModelIndex DriveRootsModel::driveIndex(const QString& drive) const
{
    const qsizetype at = m_drives.indexOf(drive);
    return at < 0 ? QModelIndex() : createIndex(sourceRootRows() + int(at), 0, driveTag());
}

QModelIndex DriveRootsModel::index(int row, int column, const QModelIndex& parent) const
{
    // With one source root and two drives, rows 1 and 2 are drives and row 3 is refused; row 0
    // goes to the source.
    if (!parent.isValid() && row >= sourceRootRows()) {
        if (row - sourceRootRows() >= m_drives.size() || column < 0 || column >= columnCount())
            return {};
        return createIndex(row, column, driveTag());
    }
    if (isDrive(parent))
        return {};
    return QIdentityProxyModel::index(row, column, parent);
}

QModelIndex DriveRootsModel::parent(const QModelIndex& child) const
{
    return isDrive(child) ? QModelIndex() : QIdentityProxyModel::parent(child);
}

QModelIndex DriveRootsModel::sibling(int row, int column, const QModelIndex& index) const
{
    // A drive's siblings are the root rows, source rows among them, so index() is asked without a
    // parent.
    if (isDrive(index))
        return this->index(row, column, {});
    return QIdentityProxyModel::sibling(row, column, index);
}

int DriveRootsModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return sourceRootRows() + int(m_drives.size());
    return isDrive(parent) ? 0 : QIdentityProxyModel::rowCount(parent);
}

bool DriveRootsModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    return !isDrive(parent) && QIdentityProxyModel::hasChildren(parent);
}

bool DriveRootsModel::canFetchMore(const QModelIndex& parent) const
{
    return !isDrive(parent) && QIdentityProxyModel::canFetchMore(parent);
}

void DriveRootsModel::fetchMore(const QModelIndex& parent)
{
    if (!isDrive(parent))
        QIdentityProxyModel::fetchMore(parent);
}

QVariant DriveRootsModel::data(const QModelIndex& index, int role) const
{
    if (!isDrive(index))
        return QIdentityProxyModel::data(index, role);
    if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return drivePath(index);
    return {};
}

Qt::ItemFlags DriveRootsModel::flags(const QModelIndex& index) const
{
    if (isDrive(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    return QIdentityProxyModel::flags(index);
}

QModelIndex DriveRootsModel::mapToSource(const QModelIndex& proxyIndex) const
{
    return isDrive(proxyIndex) ? QModelIndex() : QIdentityProxyModel::mapToSource(proxyIndex);
}
