/*
 * Keeps a tree of folders that is filled one folder at a time by reads on background threads, with
 * drives as childless rows after the root "/". An index points straight at its node. fetchMore()
 * or readChain() starts a read, whose listing comes back through the mailbox as a queued call to
 * apply(), which turns it into row removals and insertions and then emits folderRead. Only the
 * model's own thread touches the nodes, so they need no lock. Numbers from one rising counter, the
 * tickets, decide whether a listing is still new enough to use.
 */
#include "FolderModel.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QCollator>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <mutex>
#include <utility>

#include "BackgroundReads.h"
#include "FolderListing.h"

namespace {

const QString kRoot = QStringLiteral("/");

// "/music/rock" gives "rock"; the root gives an empty string.
QString lastName(const QString& folder)
{
    return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

// The icon theme's icon when the desktop has one that shows; otherwise the one the widget style
// carries within itself, so that the rows have their icons under every desktop, a bare one too.
QIcon shownIcon(const QIcon& themed, QStyle::StandardPixmap builtIn)
{
    // An icon object can be non-null and still have no picture to draw, so a pixmap is asked for
    // as well.
    if (!themed.isNull() && !themed.pixmap(16, 16).isNull())
        return themed;
    return QApplication::style()->standardIcon(builtIn);
}

} // namespace

// One row of the tree, owning the rows below it. Children are held by pointer, so a node keeps its
// address when its neighbours move, which the node pointers inside model indexes rely on.
struct FolderModel::Node {
    enum class State { Unread, Reading, Read };

    QString name; // the root's is "/"; a drive's is its device or image path
    Node* parent = nullptr;
    // Must equal the node's position in its parent's children, since indexOf() builds indexes from
    // it; every insertion, removal or sort there has to be followed by renumber().
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;
    State state = State::Unread;
    bool drive = false;
    // The read whose rows it holds; a read asked for before it (or before a refresh) comes too late.
    quint64 ticket = 0;

    // Leaves the row number at 0, so the caller renumbers from `at` once its nodes are in.
    Node* add(int at, QString childName, bool isDrive = false)
    {
        auto child = std::make_unique<Node>();
        child->name = std::move(childName);
        child->parent = this;
        child->drive = isDrive;
        Node* added = child.get();
        children.insert(children.begin() + at, std::move(child));
        return added;
    }
    void renumber(int from)
    {
        for (auto at = std::size_t(from); at < children.size(); ++at)
            children[at]->row = int(at);
    }
    Node* child(const QString& childName) const
    {
        for (const auto& each : children) {
            if (each->name == childName)
                return each.get();
        }
        return nullptr;
    }
};

// Where the reading threads hand their listings in: a model gone meanwhile takes none.
struct FolderModel::Mailbox {
    // Held by a reading thread from its look at `model` until its call is posted, and by the
    // destructor while it clears `model`, so the model cannot go away between the two.
    std::mutex lock;
    FolderModel* model = nullptr;
};

FolderModel::FolderModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_top(std::make_unique<Node>())
    , m_mailbox(std::make_shared<Mailbox>())
{
    // The top node stands for the invalid index and is never read from disk: its children are the
    // root and the drives.
    m_top->state = Node::State::Read;
    m_root = m_top->add(0, kRoot);
    m_mailbox->model = this;
}

FolderModel::~FolderModel()
{
    // Waits for a thread that is just posting. Calls posted but not yet delivered are dropped by
    // Qt together with the model.
    std::lock_guard<std::mutex> held(m_mailbox->lock);
    m_mailbox->model = nullptr;
}

FolderModel::Node* FolderModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_top.get();
}

QModelIndex FolderModel::indexOf(const Node* node) const
{
    if (node == nullptr || node == m_top.get())
        return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

// Climbs to the root, so the node must be the root or lie below it; a drive or the top node has no
// path.
QString FolderModel::pathOf(const Node* node) const
{
    if (node == m_root)
        return kRoot;
    return folders::subfolder(pathOf(node->parent), node->name);
}

// Finds only folders that already have a row: null can mean that a folder above has not been read
// yet. Empty parts are skipped, so "/music//rock/" finds the same node as "/music/rock".
FolderModel::Node* FolderModel::findFolder(const QString& folder) const
{
    if (!folder.startsWith(kRoot))
        return nullptr;
    Node* node = m_root;
    for (const QString& name : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        node = node->child(name);
        if (node == nullptr)
            return nullptr;
    }
    return node;
}

void FolderModel::setDriveRoots(const QStringList& drives)
{
    if (drives == m_drives)
        return;
    const int first = m_root->row + 1;
    if (!m_drives.isEmpty()) {
        beginRemoveRows({}, first, first + int(m_drives.size()) - 1);
        // The root stays as row 0 and the drive nodes are destroyed here, between the begin and
        // end calls.
        m_top->children.resize(std::size_t(first));
        m_drives.clear();
        endRemoveRows();
    }
    if (!drives.isEmpty()) {
        beginInsertRows({}, first, first + int(drives.size()) - 1);
        m_drives = drives;
        for (const QString& drive : drives)
            m_top->add(int(m_top->children.size()), drive, true);
        m_top->renumber(first);
        endInsertRows();
    }
}

QString FolderModel::drivePath(const QModelIndex& index) const
{
    const Node* node = index.isValid() && index.model() == this ? nodeOf(index) : nullptr;
    return node != nullptr && node->drive ? node->name : QString();
}

QModelIndex FolderModel::driveIndex(const QString& drive) const
{
    for (const auto& node : m_top->children) {
        if (node->drive && node->name == drive)
            return indexOf(node.get());
    }
    return {};
}

QString FolderModel::folderPath(const QModelIndex& index) const
{
    const Node* node = index.isValid() && index.model() == this ? nodeOf(index) : nullptr;
    return node != nullptr && !node->drive ? pathOf(node) : QString();
}

QModelIndex FolderModel::folderIndex(const QString& folder) const
{
    return indexOf(findFolder(folder));
}

bool FolderModel::isRead(const QModelIndex& index) const
{
    return index.isValid() && nodeOf(index)->state == Node::State::Read;
}

// Expects each folder to be a direct subfolder of the one before it. Those that have a row and are
// unread are marked as being read first, so that a view's fetchMore() does not start a second read
// of them.
void FolderModel::readChain(const QStringList& folders)
{
    for (const QString& folder : folders) {
        Node* node = findFolder(folder);
        if (node != nullptr && node->state == Node::State::Unread)
            node->state = Node::State::Reading;
    }
    read(folders);
}

void FolderModel::read(const QStringList& folders)
{
    // Taken when the read is asked for, not when it ends, and shared by all folders of the chain.
    // The job holds the mailbox itself, which therefore outlives the model if need be.
    const quint64 ticket = ++m_tickets;
    folders::runInBackground([mailbox = m_mailbox, folders, ticket] {
        const QCollator order = folders::displayOrder();
        for (qsizetype at = 0; at < folders.size(); ++at) {
            folders::FolderListing listing = folders::listFolders(folders[at], order);
            // Worked out before the listing is moved away below. For "/", "/music", "/music/rock",
            // the second is read only if "/" lists "music", and the third only if "/music" lists
            // "rock".
            const bool goesOn = at + 1 < folders.size() && listing.names.contains(lastName(folders[at + 1]));
            {
                std::lock_guard<std::mutex> held(mailbox->lock);
                if (mailbox->model == nullptr)
                    return;
                // Queued calls arrive in the order posted, so the rows of a folder are in place
                // before the listing of its subfolder looks for its node.
                QMetaObject::invokeMethod(
                    mailbox->model,
                    [model = mailbox->model, listing = std::move(listing), ticket] { model->apply(listing, ticket); },
                    Qt::QueuedConnection);
            }
            if (!goesOn)
                return;
        }
    });
}

// Marks the folders read so far as unread and at once reads again those for which `shown` is true.
// The others keep their old rows until they are fetched.
void FolderModel::refresh(const std::function<bool(const QModelIndex&)>& shown)
{
    std::vector<Node*> open;
    std::vector<Node*> pending {m_root};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        // Never read and without rows: there is nothing old to renew.
        if (node->state == Node::State::Unread && node->children.empty())
            continue;
        // A read on its way was asked for before the refresh: what it brings may be older.
        node->ticket = ++m_tickets;
        node->state = Node::State::Unread;
        if (shown(indexOf(node)))
            open.push_back(node);
        for (const auto& child : node->children)
            pending.push_back(child.get());
    }
    for (Node* node : open)
        fetchMore(indexOf(node));
}

// Brings a folder's rows in line with a listing, unless the folder has no row any more or the
// listing is too old. A folder that could not be listed brings no names and ends up read and
// without rows.
void FolderModel::apply(const folders::FolderListing& listing, quint64 ticket)
{
    Node* node = findFolder(listing.folder);
    if (node != nullptr && ticket > node->ticket) {
        node->ticket = ticket;
        node->state = Node::State::Read;
        const bool hadRows = !node->children.empty();
        m_updating = true;
        // Rows that are gone must leave first: insertNew() takes each remaining row to be in the
        // listing, and a stale one would never match a name and would hold up its walk.
        removeGone(node, listing);
        insertNew(node, listing);
        m_updating = false;
        // The view drew the mark of a folder with subfolders before it knew.
        if (!hadRows && node->children.empty())
            Q_EMIT dataChanged(indexOf(node), indexOf(node));
    }
    // Sent for a dropped listing too, so it does not promise that the rows changed.
    Q_EMIT folderRead(listing.folder);
}

// Works from the last row to the first, so a removal leaves the positions still to be checked
// unchanged, and takes neighbouring rows out together. With rows a, b, c, d and a listing of a and
// d, rows 1 to 2 go in one removal.
void FolderModel::removeGone(Node* node, const folders::FolderListing& listing)
{
    if (node->children.empty())
        return;
    const QSet<QString> kept(listing.names.cbegin(), listing.names.cend());
    auto& children = node->children;
    int end = int(children.size());
    while (end > 0) {
        if (kept.contains(children[std::size_t(end) - 1]->name)) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && !kept.contains(children[std::size_t(first) - 1]->name))
            --first;
        beginRemoveRows(indexOf(node), first, end - 1);
        children.erase(children.begin() + first, children.begin() + end);
        node->renumber(first);
        endRemoveRows();
        end = first;
    }
}

void FolderModel::keepOrder(Node* node, const folders::FolderListing& listing)
{
    // The rows kept come in the listing's order unless the order itself changed since the last
    // read (the user's locale): then they are put in the new order, each row keeping its own
    // subfolders and the view its open folders and current row.
    auto& children = node->children;
    if (children.size() < 2)
        return;
    // Each name's position in the listing, looked up by hash so that sorting does not search the
    // list for every comparison.
    QHash<QString, qsizetype> place;
    place.reserve(listing.names.size());
    for (qsizetype at = 0; at < listing.names.size(); ++at)
        place.insert(listing.names[at], at);
    const auto before = [&place](const std::unique_ptr<Node>& left, const std::unique_ptr<Node>& right) {
        return place.value(left->name) < place.value(right->name);
    };
    if (std::is_sorted(children.begin(), children.end(), before))
        return;
    const QModelIndex parent = indexOf(node);
    Q_EMIT layoutAboutToBeChanged({QPersistentModelIndex(parent)});
    std::stable_sort(children.begin(), children.end(), before);
    // Has to come before the loop below, where indexOf() reads the new row numbers.
    node->renumber(0);
    const QModelIndexList held = persistentIndexList();
    for (const QModelIndex& index : held) {
        const Node* row = nodeOf(index);
        // Only direct children of this node changed their row; indexes deeper down hold the same
        // row and node as before.
        if (row->parent == node)
            changePersistentIndex(index, indexOf(row));
    }
    Q_EMIT layoutChanged({QPersistentModelIndex(parent)});
}

// With rows b and d and a listing of a, b, c, d, e, it inserts a at row 0, c at row 2 and e at row
// 4, and steps over b and d.
void FolderModel::insertNew(Node* node, const folders::FolderListing& listing)
{
    // The rows kept are in the listing's order, which is the tree's: each run of new names goes
    // in before the next row kept, in one insertion.
    keepOrder(node, listing);
    const QStringList& names = listing.names;
    auto& children = node->children;
    int row = 0;
    qsizetype at = 0;
    while (at < names.size()) {
        // Reads `row` and `at` afresh at each call: while a run of new names is gathered, `at`
        // moves on and `row` stays at the next kept row.
        const auto isKept
            = [&] { return std::size_t(row) < children.size() && children[std::size_t(row)]->name == names[at]; };
        if (isKept()) {
            ++row;
            ++at;
            continue;
        }
        const qsizetype first = at;
        while (at < names.size() && !isKept())
            ++at;
        const int count = int(at - first);
        beginInsertRows(indexOf(node), row, row + count - 1);
        for (qsizetype name = first; name < at; ++name)
            node->add(row + int(name - first), names[name]);
        // Covers the new rows and the ones pushed down behind them, before endInsertRows() lets
        // views ask for their indexes.
        node->renumber(row);
        endInsertRows();
        row += count;
    }
}

QModelIndex FolderModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    if (column != 0 || row < 0 || std::size_t(row) >= node->children.size())
        return {};
    return createIndex(row, column, node->children[std::size_t(row)].get());
}

QModelIndex FolderModel::parent(const QModelIndex& child) const
{
    // The root and the drives lie under the top node, for which indexOf() gives the invalid index
    // that Qt expects as the parent of root rows.
    return child.isValid() ? indexOf(nodeOf(child)->parent) : QModelIndex();
}

int FolderModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only the first column has children.
    if (parent.column() > 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int FolderModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool FolderModel::hasChildren(const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    if (node->drive)
        return false;
    // A folder not read yet is taken to have subfolders: knowing would mean reading it.
    return node->state != Node::State::Read || !node->children.empty();
}

bool FolderModel::canFetchMore(const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    // A folder being read is refused as well, so one read at a time is started from here. The
    // invalid index is refused because its rows come from the constructor and setDriveRoots().
    return parent.isValid() && !node->drive && node->state == Node::State::Unread;
}

void FolderModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    Node* node = nodeOf(parent);
    // Set before the read starts, so that repeated calls stop at the check above. The rows are not
    // there on return; apply() adds them later.
    node->state = Node::State::Reading;
    read({pathOf(node)});
}

const QIcon& FolderModel::rootIcon() const
{
    // Looked up at the first request and then kept, since views ask for it whenever they draw the
    // row.
    if (m_rootIcon.isNull())
        m_rootIcon = shownIcon(QAbstractFileIconProvider().icon(QFileInfo(kRoot)), QStyle::SP_DriveHDIcon);
    return m_rootIcon;
}

const QIcon& FolderModel::folderIcon() const
{
    // Every folder but the root has the same icon: a look-up in the icon theme asks the disk
    // whether each of the theme's fall-back files is there, and a music folder can hold
    // thousands of folders side by side.
    if (m_folderIcon.isNull())
        m_folderIcon
            = shownIcon(QAbstractFileIconProvider().icon(QAbstractFileIconProvider::Folder), QStyle::SP_DirIcon);
    return m_folderIcon;
}

QVariant FolderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* node = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->name;
    case Qt::ToolTipRole:
        return node->drive ? QVariant(node->name) : QVariant();
    case Qt::DecorationRole:
        if (node->drive)
            return {};
        return node == m_root ? rootIcon() : folderIcon();
    default:
        return {};
    }
}

Qt::ItemFlags FolderModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The flag tells views that a drive can never be expanded, in agreement with hasChildren().
    return nodeOf(index)->drive ? flags | Qt::ItemNeverHasChildren : flags;
}
