#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace folders {
struct FolderListing;
}

// The rows of the folder tree: "/" with the disk's folders below it, then the CD drives (device
// or image paths, no folders on the disk) as further roots without children.
//
// Only folders are rows. A folder is read when it is opened (fetchMore) or asked for
// (readChain), by a background thread, so a slow or hung mount never holds the window; until
// then it is taken to have subfolders, and afterwards it has what its read found, its rows
// inserted at once in the tree's order. The files beside the folders are passed over as the
// directory entries name them: a folder of 50,000 songs costs its read, and no row, node, look-up
// or icon a file.
class FolderModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit FolderModel(QObject* parent = nullptr);
    ~FolderModel() override;
    FolderModel(const FolderModel&) = delete;
    FolderModel& operator=(const FolderModel&) = delete;

    void setDriveRoots(const QStringList& drives);
    const QStringList& driveRoots() const { return m_drives; }
    // The drive a row stands for; empty for a folder's row.
    QString drivePath(const QModelIndex& index) const;
    // The row of a drive; invalid when it is not one of the roots.
    QModelIndex driveIndex(const QString& drive) const;

    // The whole path of a folder's row ("/" for the root); empty for a drive's row.
    QString folderPath(const QModelIndex& index) const;
    // The row of `folder` (a clean whole path) among the rows read so far; invalid when the
    // reads have not brought it (yet).
    QModelIndex folderIndex(const QString& folder) const;
    // Whether the folder of `index` holds the rows of a read made since it was last refreshed.
    bool isRead(const QModelIndex& index) const;
    // True while the rows change for a read that arrived: a current row moved by it was not moved
    // by the user.
    bool updating() const { return m_updating; }

    // Reads `folders` one after another in the background, each an existing row's subfolder or
    // the one read before it, and stops at the first whose read did not bring the next.
    void readChain(const QStringList& folders);
    // Every folder read so far is to be read again: those `shown` says are open at once, the
    // others when they are opened next.
    void refresh(const std::function<bool(const QModelIndex&)>& shown);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // The rows of `folder` were brought up to date by a read (or found it could not be read).
    void folderRead(const QString& folder);

private:
    struct Node;
    struct Mailbox;

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    Node* findFolder(const QString& folder) const;
    QString pathOf(const Node* node) const;
    void read(const QStringList& folders);
    void apply(const folders::FolderListing& listing, quint64 ticket);
    void removeGone(Node* node, const folders::FolderListing& listing);
    void keepOrder(Node* node, const folders::FolderListing& listing);
    void insertNew(Node* node, const folders::FolderListing& listing);

    const QIcon& rootIcon() const;
    const QIcon& folderIcon() const;

    std::unique_ptr<Node> m_top; // holds the rows of the top level
    Node* m_root = nullptr; // "/"
    QStringList m_drives;
    std::shared_ptr<Mailbox> m_mailbox;
    quint64 m_tickets = 0;
    bool m_updating = false;
    // Taken from the style when first drawn and kept by the model, not for the whole process: a
    // style's icon that outlived the application object took the process down at its very end.
    mutable QIcon m_rootIcon;
    mutable QIcon m_folderIcon;
};
