#pragma once

#include <QListWidget>

#include "services/CommonPaths.h"

class QMimeData;

// The two lists of the playlist editor: extended selection (click, Shift, Ctrl), key releases
// and right presses reported to the window, and the drag between them. The result list drags
// its selected rows under a type of our own; the playlist takes that drag and file lists from
// file managers, as a copy only, and refuses anything else.
class EditorList : public QListWidget {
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

    // Rows that show a full path shortened to the list: its width in twips less `margin`, with
    // the first `keep` characters kept (CommonRoutines::FitPathToWidthEx), measured with
    // `measure`. Set before such rows are added.
    void setPathFitting(CommonRoutines::TextWidthMeasure measure, int margin, int keep);
    // Adds a row for `path`. Its text is fitted when it is first painted or read, and again
    // once the list's width has changed: of thousands of rows only the few in sight are measured,
    // and every reader (the painting, text(), the model) gets what the list shows. A text set on
    // the row afterwards is shown instead.
    void addPath(const QString& path);
    // Rows added while one of these lives reach the view together when it ends: a view told of
    // each of tens of thousands of rows would lay out the whole list again at every turn of the
    // event loop meanwhile. The view shows the rows it had until then.
    class Batch {
    public:
        explicit Batch(EditorList& list);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        EditorList& m_list;
        bool m_blocked;
    };
    // The selected rows, ascending, from the selection's ranges: asking every row whether it is
    // selected costs a look-up in the selection for each of thousands of rows.
    QList<int> SelectedRows() const;

    // The width in twips the rows' paths are fitted into now, and a path fitted into it.
    int FittedWidth() const;
    QString FittedPath(const QString& path) const;

Q_SIGNALS:
    void KeyUp(int KeyCode, int Shift);
    void RightMouseDown(const QPoint& position);
    void Dropped(const QMimeData* dropped);

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void offerCopy(QDropEvent* event);

    CommonRoutines::TextWidthMeasure m_measure;
    int m_fitMargin = 0;
    int m_fitKeep = 0;
};
