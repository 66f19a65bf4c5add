#include "FolderTree.h"

#include <QDir>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

#include "FolderListing.h"
#include "FolderModel.h"

namespace {

const QString kRoot = QStringLiteral("/");

QString cleanFolder(const QString& path)
{
    QString folder = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// A folder many levels down is indented past the pane's width: the view's one column is as wide
// as the rows in view need, so that the horizontal scroll bar reaches every name, and showing a
// row scrolls sideways only as far as its name needs, which keeps the most of the folders above
// it in sight.
class FolderView : public QTreeView {
public:
    using QTreeView::QTreeView;

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override
    {
        // The base class scrolls a column wider than the view back to its start.
        const int sideways = horizontalScrollBar()->value();
        QTreeView::scrollTo(index, hint);
        if (!index.isValid())
            return;
        fitColumn(true);
        // The places sideways that show the row whole, from its own open mark to the end of its
        // name (a row longer than the view from its start), narrowed for each folder above it in
        // sight, nearest first, as long as that one fits beside it too.
        const int width = viewport()->width();
        const auto [start, end] = extent(index);
        int low = std::min(end - width, start);
        int high = start;
        for (QModelIndex above = index.parent(); above.isValid() && visualRect(above).top() >= 0;
             above = above.parent()) {
            const auto [aboveStart, aboveEnd] = extent(above);
            const int narrowedLow = std::max(low, aboveEnd - width);
            const int narrowedHigh = std::min(high, aboveStart);
            if (narrowedLow <= narrowedHigh) {
                low = narrowedLow;
                high = narrowedHigh;
            }
        }
        horizontalScrollBar()->setValue(std::clamp(sideways, low, high));
    }

protected:
    void updateGeometries() override
    {
        QTreeView::updateGeometries();
        fitColumn(false);
    }

    void scrollContentsBy(int dx, int dy) override
    {
        QTreeView::scrollContentsBy(dx, dy);
        // Deeper rows scrolled into view widen the column; shallower ones leave it as it is, so
        // that the view does not jump sideways under the user's scrolling, unless the rows now in
        // view would show no name where it stands.
        if (dy != 0) {
            fitColumn(true);
            followRowsInView();
        }
    }

    void resizeEvent(QResizeEvent* event) override
    {
        // The horizontal scroll bar, come with a column grown wider than the view, takes the
        // view's bottom line, where the current row may just have been put; the vertical one
        // takes its right edge, where the current row's name may just have been put: a current
        // row that was in sight stays in sight, its name whole.
        const QModelIndex current = currentIndex();
        const QRect before = current.isValid() ? visualRect(current) : QRect();
        const bool wasInSight = before.isValid() && before.top() >= 0 && before.bottom() < event->oldSize().height()
            && before.left() >= 0 && before.left() < event->oldSize().width();
        QTreeView::resizeEvent(event);
        if (!wasInSight)
            return;
        const QRect after = visualRect(current);
        if (after.bottom() >= viewport()->height()
            || after.left() + sizeHintForIndex(current).width() > viewport()->width())
            scrollTo(current);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Left closes an open folder wherever the view stands sideways: the base class closes
        // it only at the scroll bar's start and otherwise scrolls.
        const QModelIndex current = currentIndex();
        if (event->key() == Qt::Key_Left && current.isValid() && isExpanded(current) && itemsExpandable()) {
            collapse(current);
            event->accept();
            return;
        }
        QTreeView::keyPressEvent(event);
    }

private:
    // Where a row lies sideways in the column, from its open mark to the end of its name.
    std::pair<int, int> extent(const QModelIndex& row) const
    {
        const int left = visualRect(row).left() + horizontalScrollBar()->value();
        return {std::max(0, left - indentation()), left + sizeHintForIndex(row).width()};
    }

    // Moves the view sideways, as little as it takes, so that every row in view shows the start
    // of its name: a view left sideways where a deep row needed it would show the shallower rows
    // scrolled into view as blank lines. Where the rows in view lie too far apart for that, the
    // current row keeps its place, or else the shallowest rows show theirs.
    void followRowsInView()
    {
        const int width = viewport()->width();
        const int sideways = horizontalScrollBar()->value();
        // The first letters of a name, or the whole of a short one, must be in sight.
        const int letters = 2 * fontMetrics().averageCharWidth();
        int low = 0;
        int high = std::numeric_limits<int>::max();
        bool any = false;
        for (QModelIndex row = indexAt(QPoint(1, 1)); row.isValid(); row = indexBelow(row)) {
            const QRect place = visualRect(row);
            if (place.top() >= viewport()->height())
                break;
            any = true;
            const int start = place.left() + sideways;
            const int shown = std::min(sizeHintForIndex(row).width(), letters);
            low = std::max(low, start + shown - width);
            high = std::min(high, start);
        }
        if (!any)
            return;
        int wanted = std::clamp(sideways, low, std::max(low, high));
        if (low > high) {
            const QModelIndex current = currentIndex();
            const QRect place = current.isValid() ? visualRect(current) : QRect();
            const bool currentInView = place.isValid() && place.top() >= 0 && place.top() < viewport()->height()
                && place.left() >= 0 && place.left() < width;
            wanted = currentInView ? sideways : high;
        }
        if (wanted != sideways)
            horizontalScrollBar()->setValue(wanted);
    }

    // Sizes the column to the rows in view, never narrower than the view.
    void fitColumn(bool growOnly)
    {
        if (m_fitting)
            return;
        m_fitting = true;
        int wanted = std::max(sizeHintForColumn(0), viewport()->width());
        if (growOnly)
            wanted = std::max(wanted, header()->sectionSize(0));
        if (header()->sectionSize(0) != wanted) {
            header()->resizeSection(0, wanted);
            // The scroll bar's range follows at once, not at the view's next layout: the row
            // about to be shown may lie in the part just added.
            QTreeView::updateGeometries();
        }
        m_fitting = false;
    }

    bool m_fitting = false;
};

} // namespace

FolderTree::FolderTree(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FolderTree"));
    // Folders only, and no folder whose name begins with "."; a link to a folder is one row, read
    // only when the user opens it. The tree is read again by Refresh (F5): watching every folder
    // it has shown would make it redo its rows for each file any program writes there, a music
    // search's folders included.
    m_model = new FolderModel(this);

    m_view = new FolderView(this);
    m_view->setObjectName(QStringLiteral("FolderTreeView"));
    m_view->setModel(m_model);
    m_view->setHeaderHidden(true);
    m_view->header()->setStretchLastSection(false);
    // The column's width is taken from the rows in view only. By default the view measures up to
    // a thousand rows around them, and it measures at every layout and scroll: a folder of a
    // thousand albums would have every name laid out again each time the rows change.
    m_view->header()->setResizeContentsPrecision(0);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
        connect(m_model, changed, this, &FolderTree::keepCurrentInView);
    connect(m_model, &FolderModel::folderRead, this, &FolderTree::folderRead);
    connect(m_view, &QTreeView::doubleClicked, this, [this] { Q_EMIT DblClick(); });
    // Ready once the event loop runs: the host connects its handlers after making the tree.
    QTimer::singleShot(0, this, [this] { Q_EMIT Initialized(); });
}

void FolderTree::setPath(const QString& path)
{
    const QModelIndex drive = m_model->driveIndex(path);
    if (drive.isValid()) {
        m_pending.clear();
        select(drive, path);
        return;
    }
    if (path.isEmpty())
        return;
    const QString folder = cleanFolder(path);
    // The tree has no row for a folder whose name begins with ".", nor for one inside it.
    for (const QString& name : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name.startsWith(QLatin1Char('.')))
            return;
    }
    m_pending = folder;
    m_awaited.clear();
    goToPending(true);
}

void FolderTree::goToPending(bool mayRead)
{
    QString at = kRoot;
    QModelIndex index = m_model->folderIndex(kRoot);
    const QStringList names = m_pending.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype step = 0; step < names.size(); ++step) {
        const QString next = folders::subfolder(at, names[step]);
        const QModelIndex below = m_model->folderIndex(next);
        if (below.isValid()) {
            at = next;
            index = below;
            continue;
        }
        if (m_awaited.contains(at))
            return;
        if (!mayRead) {
            // Read, and the folder was not there.
            m_pending.clear();
            return;
        }
        // Read from here down to the folder's own parent; the folder itself is read when it is
        // opened, as it is once chosen.
        m_awaited = {at};
        for (qsizetype down = step; down + 1 < names.size(); ++down)
            m_awaited.append(folders::subfolder(m_awaited.constLast(), names[down]));
        m_model->readChain(m_awaited);
        return;
    }
    const QString folder = m_pending;
    m_pending.clear();
    m_awaited.clear();
    select(index, folder);
}

void FolderTree::folderRead(const QString& folder)
{
    if (!m_pending.isEmpty()) {
        m_awaited.removeOne(folder);
        goToPending(false);
        return;
    }
    // A read that took away the current folder moved the current row to another: the tree
    // shows the nearest folder above it that is still there and names it as its folder, so that
    // the host's search and its folder name agree with the row shown (PathGone), without a
    // search of a folder the user never chose.
    const QModelIndex current = m_view->currentIndex();
    if (m_path.isEmpty() || m_model->driveIndex(m_path).isValid() || m_model->folderPath(current) == m_path)
        return;
    QString above = m_path;
    QModelIndex still;
    while (!still.isValid() && above != kRoot) {
        above = QDir::cleanPath(above + QStringLiteral("/.."));
        still = m_model->folderIndex(above);
    }
    if (still.isValid()) {
        const QString gone = m_path;
        select(still, above);
        Q_EMIT PathGone(gone);
    }
}

void FolderTree::select(const QModelIndex& index, const QString& path)
{
    m_settingPath = true;
    m_path = path;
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
    m_model->refresh([this](const QModelIndex& index) { return m_view->isExpanded(index); });
}

void FolderTree::setDriveRoots(const QStringList& drives)
{
    m_model->setDriveRoots(drives);
}

void FolderTree::currentChanged()
{
    if (m_settingPath || m_model->updating())
        return;
    const QModelIndex current = m_view->currentIndex();
    const QString drive = m_model->drivePath(current);
    const QString folder = drive.isEmpty() ? m_model->folderPath(current) : drive;
    if (folder.isEmpty() || folder == m_path)
        return;
    // The user takes over from a folder set that was still on its way.
    m_pending.clear();
    m_awaited.clear();
    m_keepInView = false;
    m_path = folder;
    Q_EMIT PathChange(m_path);
}

bool FolderTree::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::FocusIn) {
        // A view without a current row takes its first as current when the keyboard brings the
        // focus; that is no folder the user chose, and the folder set may still be on its way.
        if (!m_view->currentIndex().isValid() && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
            m_settingPath = true;
            m_view->selectionModel()->setCurrentIndex(m_model->index(0, 0), QItemSelectionModel::NoUpdate);
            m_settingPath = false;
        }
        Q_EMIT GotFocus();
    }
    // The user scrolls or clicks: the tree stays where the user puts it.
    if (watched == m_view->viewport() && (event->type() == QEvent::Wheel || event->type() == QEvent::MouseButtonPress))
        m_keepInView = false;
    return QWidget::eventFilter(watched, event);
}
