#include "FolderTree.h"

#include "DriveRootsModel.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The model learns the kind of every entry of a folder it reads, files included, and gives it
// an icon and a type name from the type database, which for a file without a known extension
// means opening and reading it; the tree shows folders only, so a folder full of songs, or of
// programs, cost the window that much for nothing as it opened, and a file that blocks whoever
// reads it (the kernel log in /proc, for the system administrator) froze the program for good.
// Only folders and drives get an icon and a type here, and those come from what the entry is.
class FolderIcons : public QAbstractFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override
    {
        if (!info.isDir())
            return QIcon();
        if (info.isRoot())
            return QAbstractFileIconProvider::icon(info);
        // Every other folder has the same icon, and a look-up in the icon theme asks the disk
        // whether each of the theme's fall-back files is there: for each of the thousands of
        // folders a music folder can hold side by side, that cost the tree more than listing them.
        static const QIcon folder = QAbstractFileIconProvider::icon(QAbstractFileIconProvider::Folder);
        return folder;
    }
    QString type(const QFileInfo& info) const override
    {
        return info.isDir() ? QAbstractFileIconProvider::type(info) : QString();
    }
};

// Shared by every tree and by the models' reading threads, and kept to the end of the run, as
// a model may ask it until the model itself is gone.
QAbstractFileIconProvider* folderIcons()
{
    static auto* icons = new FolderIcons;
    return icons;
}

QString cleanFolder(const QString& path)
{
    QString folder = QDir::cleanPath(path);
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace

FolderTree::FolderTree(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FolderTree"));
    m_model = new QFileSystemModel(this);
    // Folders only; hidden folders (a leading ".") stay out, as do links' targets' loops: the
    // model lists a link as one entry and reads its folder only when the user opens it.
    m_model->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_model->setReadOnly(true);
    // The tree is read again by Refresh (F5); watching every folder it has shown would make it
    // redo its rows for each file any program writes there, a music search's folders included.
    m_model->setOption(QFileSystemModel::DontWatchForChanges);
    m_model->setOption(QFileSystemModel::DontUseCustomDirectoryIcons);
    m_model->setIconProvider(folderIcons());
    m_model->setRootPath(QStringLiteral("/"));

    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("FolderTreeView"));
    m_roots = new DriveRootsModel(this);
    m_roots->setSourceModel(m_model);
    m_view->setModel(m_roots);
    for (int column = 1; column < m_roots->columnCount(); ++column)
        m_view->hideColumn(column);
    m_view->setHeaderHidden(true);
    m_view->setUniformRowHeights(true);
    m_view->setAnimated(false);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    setFocusProxy(m_view);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &FolderTree::currentChanged);
    // The folders are read in the background: each folder read on the way down to the one set
    // adds rows above it and pushes it out of sight, so the tree keeps it in view until the user
    // takes over.
    for (const auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_roots, changed, this, &FolderTree::keepCurrentInView);
    connect(m_roots, &QAbstractItemModel::layoutChanged, this, &FolderTree::keepCurrentInView);
    connect(m_view, &QTreeView::doubleClicked, this, [this] { Q_EMIT DblClick(); });
    // Ready once the event loop runs: the host connects its handlers after making the tree.
    QTimer::singleShot(0, this, [this] { Q_EMIT Initialized(); });
}

void FolderTree::setPath(const QString& path)
{
    QModelIndex index = m_roots->driveIndex(path);
    const QString folder = index.isValid() ? path : cleanFolder(path);
    if (!index.isValid()) {
        if (!QFileInfo(folder).isDir())
            return;
        index = m_roots->mapFromSource(m_model->index(folder));
    }
    if (!index.isValid())
        return;
    m_settingPath = true;
    m_path = folder;
    m_keepInView = true;
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
    m_view->expand(index);
    m_settingPath = false;
}

void FolderTree::keepCurrentInView()
{
    // After the view has laid out the new rows.
    if (m_keepInView && !m_scrollPending) {
        m_scrollPending = true;
        QTimer::singleShot(0, this, [this] {
            m_scrollPending = false;
            if (m_keepInView)
                m_view->scrollTo(m_view->currentIndex());
        });
    }
}

QString FolderTree::ShownRows() const
{
    QStringList rows;
    const int bottom = m_view->viewport()->height();
    for (QModelIndex index = m_view->indexAt(QPoint(1, 1)); index.isValid(); index = m_view->indexBelow(index)) {
        if (m_view->visualRect(index).top() >= bottom)
            break;
        const QString name = index.data().toString();
        rows << (index == m_view->currentIndex() ? QLatin1Char('*') + name : name);
    }
    return rows.join(QLatin1Char('\n'));
}

void FolderTree::Refresh()
{
    // The model watches the folders it has read; a new root path makes it read them again.
    const QString current = m_path;
    m_model->setRootPath(QString());
    m_model->setRootPath(QStringLiteral("/"));
    if (!current.isEmpty())
        setPath(current);
}

void FolderTree::setDriveRoots(const QStringList& drives)
{
    m_roots->setDriveRoots(drives);
}

void FolderTree::currentChanged()
{
    if (m_settingPath)
        return;
    const QModelIndex current = m_view->currentIndex();
    const QString drive = m_roots->drivePath(current);
    const QString folder = drive.isEmpty() ? cleanFolder(m_model->filePath(m_roots->mapToSource(current))) : drive;
    if (folder.isEmpty() || folder == m_path)
        return;
    m_keepInView = false;
    m_path = folder;
    Q_EMIT PathChange(m_path);
}

bool FolderTree::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::FocusIn)
        Q_EMIT GotFocus();
    // The user scrolls or clicks: the tree stays where the user puts it.
    if (watched == m_view->viewport() && (event->type() == QEvent::Wheel || event->type() == QEvent::MouseButtonPress))
        m_keepInView = false;
    return QWidget::eventFilter(watched, event);
}
