#pragma once

#include <QItemSelectionModel>
#include <QListView>
#include <QStringList>

#include "services/CommonPaths.h"
#include "services/FoundPaths.h"

class PathListModel;

// A list box whose rows show full paths shortened to its width, for the search results of the
// playlist editor and of the file search window and for the playlist. The rows are read from
// where the paths are kept, a search's found paths or a list of texts, when they are painted or
// read: a row has no object and no text of its own, and of thousands of rows only the few in
// sight are measured, at the width the list has then. Rows given as texts (a notice in the list,
// CD titles) are shown as they are, before the rows of paths.
class PathList : public QListView {
    Q_OBJECT

public:
    explicit PathList(QWidget* parent = nullptr);
    ~PathList() override;

    // Rows fitted into the list's width in twips less `margin`, with the first `keep` characters
    // kept (CommonRoutines::FitPathToWidthEx), measured with `measure`.
    void setPathFitting(CommonRoutines::TextWidthMeasure measure, int margin, int keep);

    int count() const;
    // Takes every row out.
    void clear();
    // Rows shown as they are.
    void addItems(const QStringList& texts);
    // A row for `path`, after the others.
    void addPath(const QString& path);
    // Every row replaced by one for each of `paths`, in their order.
    void setFoundPaths(CommonRoutines::FoundPaths&& paths);
    // Every row taken out, and the found paths they showed handed back emptied, with their memory
    // kept for the next search to write into.
    CommonRoutines::FoundPaths takeFoundPaths();
    // Takes out the rows at `rows` (ascending), with their paths.
    void removeRows(const QList<int>& rows);
    void removeRow(int row) { removeRows({row}); }

    // A row's full path (none for a row given as a text), and what it shows; every row's path.
    QString rowPath(int row) const;
    QString rowText(int row) const;
    QStringList paths() const;
    // A row shown with `text` instead of its path until the rows change (a null text: its path
    // again), as in a picture of the window with the paths of another machine.
    void showTextInstead(int row, const QString& text);

    int currentRow() const;
    void setCurrentRow(int row, QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect);
    bool isRowSelected(int row) const;
    void setRowSelected(int row, bool selected);
    bool hasSelectedRows() const;
    // The row under a point of the viewport, or -1; a row's place in the viewport.
    int rowAt(const QPoint& at) const;
    QRect rowRect(int row) const;
    void scrollToRow(int row);

    // Rows added while one of these lives reach the view together when it ends: a view told of
    // each of tens of thousands of rows would lay out the whole list again at every turn of the
    // event loop meanwhile. The view shows the rows it had until then.
    class Batch {
    public:
        explicit Batch(PathList& list);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        PathList& m_list;
    };

    // The width in twips the rows' paths are fitted into now, and a path fitted into it.
    int FittedWidth() const;
    QString FittedPath(const QString& path) const;

Q_SIGNALS:
    // A click and a double click on a row, and any change of which rows are selected.
    void rowClicked(int row);
    void rowDoubleClicked(int row);
    void rowSelectionChanged();

private:
    PathListModel* m_model = nullptr;
    CommonRoutines::TextWidthMeasure m_measure;
    int m_fitMargin = 0;
    int m_fitKeep = 0;
    int m_batches = 0;
    QStringList m_batched;
};
