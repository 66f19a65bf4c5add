#pragma once

#include <QIdentityProxyModel>
#include <QStringList>

// The disk's folders as the file-system model has them, with CD drives as further roots after
// them. A CD drive is named by its device or image path, which is no folder on the disk, so the
// file-system model cannot show it; its row here has no children, as its tracks are files.
class DriveRootsModel : public QIdentityProxyModel {
    Q_OBJECT

public:
    explicit DriveRootsModel(QObject* parent = nullptr);

    void setDriveRoots(const QStringList& drives);
    const QStringList& driveRoots() const { return m_drives; }

    // The drive a row stands for; empty for a row of the file-system model.
    QString drivePath(const QModelIndex& index) const;
    // The row of a drive; invalid when it is not one of the roots.
    QModelIndex driveIndex(const QString& drive) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;

private:
    bool isDrive(const QModelIndex& index) const;
    int sourceRootRows() const;

    QStringList m_drives;
};
