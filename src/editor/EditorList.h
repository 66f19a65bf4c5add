#pragma once

#include "PathList.h"

class QMimeData;

// The two lists of the playlist editor: extended selection (click, Shift, Ctrl), key releases
// and right presses reported to the window, and the drag between them. The result list drags
// its selected rows under a type of our own; the playlist takes that drag and file lists from
// file managers, as a copy only, and refuses anything else.
class EditorList : public PathList {
    Q_OBJECT

public:
    // The type our own drag carries; its content is only a marker, the rows are the selection.
    static const QString kInternalMime;

    explicit EditorList(QWidget* parent = nullptr);

    // The result list: rows can be dragged. The playlist: drops are taken.
    void setDragSource(bool on);
    void setDropTarget(bool on);

    // Whether a drop can be taken at all: our own drag, or local files.
    static bool IsAcceptable(const QMimeData* offered);

    // The selected rows, ascending, from the selection's ranges: asking every row whether it is
    // selected costs a look-up in the selection for each of thousands of rows.
    QList<int> SelectedRows() const;

Q_SIGNALS:
    void KeyUp(int KeyCode, int Shift);
    void RightMouseDown(const QPoint& position);
    void Dropped(const QMimeData* dropped);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void offerCopy(QDropEvent* event);
};
