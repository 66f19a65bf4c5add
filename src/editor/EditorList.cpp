#include "EditorList.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <algorithm>

#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/OutsideCommands.h"

const QString EditorList::kInternalMime = QStringLiteral("application/x-orvalen-search-results");

EditorList::EditorList(QWidget* parent)
    : PathList(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragDropMode(QAbstractItemView::NoDragDrop);
}

void EditorList::setDragSource(bool on)
{
    setDragEnabled(on);
    setDragDropMode(on ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

void EditorList::setDropTarget(bool on)
{
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDragDropMode(on ? QAbstractItemView::DropOnly : QAbstractItemView::NoDragDrop);
    setDropIndicatorShown(false);
}

QList<int> EditorList::SelectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    // Every row of these lists can be selected, so the ranges hold only selected rows.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = std::max(range.top(), 0); row <= std::min(range.bottom(), count() - 1); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool EditorList::IsAcceptable(const QMimeData* offered)
{
    if (!offered)
        return false;
    if (offered->hasFormat(kInternalMime))
        return true;
    if (!offered->hasUrls())
        return false;
    const QList<QUrl> urls = offered->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

void EditorList::startDrag(Qt::DropActions supportedActions)
{
    // The drag carries a marker only: the rows are the selection, which is read at the drop. A
    // drag of every one of a long list's rows is told nothing of them.
    if (!hasSelectedRows() || !(supportedActions & Qt::CopyAction))
        return;
    auto* marker = new QMimeData;
    marker->setData(kInternalMime, QByteArrayLiteral("internal"));
    auto* drag = new QDrag(this);
    drag->setMimeData(marker);
    // The drag's own loop: commands from outside act once the rows are dropped.
    const OutsideCommands::Wait wait;
    drag->exec(supportedActions, Qt::CopyAction);
}

void EditorList::offerCopy(QDropEvent* event)
{
    // A drag over the playlist never moves: the offer is reduced to a copy.
    if (acceptDrops() && IsAcceptable(event->mimeData()) && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void EditorList::dragEnterEvent(QDragEnterEvent* event)
{
    offerCopy(event);
}

void EditorList::dragMoveEvent(QDragMoveEvent* event)
{
    offerCopy(event);
}

void EditorList::dropEvent(QDropEvent* event)
{
    if (!acceptDrops() || !IsAcceptable(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    Q_EMIT Dropped(event->mimeData());
}

void EditorList::keyReleaseEvent(QKeyEvent* event)
{
    PathList::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        Q_EMIT KeyUp(platform::ui::VirtualKeyCode(*event), platform::ui::ShiftState(event->modifiers()));
}

void EditorList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        Q_EMIT RightMouseDown(event->position().toPoint());
        return;
    }
    PathList::mousePressEvent(event);
}
