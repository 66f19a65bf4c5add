#pragma once

#include <QListWidget>

#include "services/CommonPaths.h"

// A list box whose rows show full paths shortened to its width, for the search results of the
// playlist editor and of the file search window. A row is fitted when it is first painted or
// read, and again once the list's width has changed: of thousands of rows only the few in sight
// are measured, and every reader (the painting, text(), the model) gets what the list shows.
class PathList : public QListWidget {
    Q_OBJECT

public:
    explicit PathList(QWidget* parent = nullptr);

    // Rows fitted into the list's width in twips less `margin`, with the first `keep` characters
    // kept (CommonRoutines::FitPathToWidthEx), measured with `measure`. Set before such rows are
    // added.
    void setPathFitting(CommonRoutines::TextWidthMeasure measure, int margin, int keep);
    // Adds a row for `path`. A text set on the row afterwards is shown instead.
    void addPath(const QString& path);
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
        bool m_blocked;
    };

    // The width in twips the rows' paths are fitted into now, and a path fitted into it.
    int FittedWidth() const;
    QString FittedPath(const QString& path) const;

private:
    CommonRoutines::TextWidthMeasure m_measure;
    int m_fitMargin = 0;
    int m_fitKeep = 0;
};
