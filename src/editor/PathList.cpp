/*
 * Keeps a flat list model and the view over it, where a path row's shortened text is made when the
 * row is read, not when it is added. The view's methods check row numbers where the model would
 * index without checking, then pass the call on. For the text of a path row the model calls back
 * into the view, which holds the width measure, the margin and the prefix length, and caches the
 * answer by row number. Because that cache and the replacement texts are keyed by row number,
 * resets and removals have to empty both. Paths added while a batch is open wait in the view and
 * reach the model in one insertion.
 */
#include "PathList.h"

#include <QAbstractListModel>
#include <QHash>

#include <algorithm>
#include <utility>

#include "platform/ui/Units.h"

// The rows of a path list: the texts shown as they are, then the paths given one by one, then a
// search's found paths, each row read from where it is kept.
class PathListModel : public QAbstractListModel {
public:
    explicit PathListModel(const PathList& list)
        : m_list(list)
    {
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_texts.size() + m_paths.size() + m_found.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() || index.row() >= rowCount())
            return {};
        return text(index.row());
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    }

    // The path of a row; none for a row given as a text.
    QString path(qsizetype row) const
    {
        // Row numbers run on through the three stores, so each step subtracts the size of the
        // store it passed. With 2 texts and 3 paths, row 6 becomes 4, which is past the paths, and
        // reads found path 1. The caller has to pass a row that exists.
        if (row < m_texts.size())
            return {};
        row -= m_texts.size();
        if (row < m_paths.size())
            return m_paths.at(row);
        return m_found.at(row - m_paths.size());
    }

    QString text(qsizetype row) const
    {
        // A replacement text wins over both kinds of row and is returned unfitted, so it never
        // enters the cache.
        if (const auto instead = m_shownInstead.constFind(row); instead != m_shownInstead.cend())
            return *instead;
        if (row < m_texts.size())
            return m_texts.at(row);
        // A row read again at the same width (painted again, or read by a report of the window)
        // is not measured again: the rows read are few, those in sight.
        const int width = m_list.FittedWidth();
        // The cache holds texts for one width only and is emptied as a whole. Once it holds 1024
        // texts, the next path row read empties it, even if that row was in it, which bounds the
        // memory while a long list is scrolled.
        if (width != m_fittedWidth || m_fitted.size() >= kFittedRowsKept) {
            m_fitted.clear();
            m_fittedWidth = width;
        }
        if (const auto fitted = m_fitted.constFind(row); fitted != m_fitted.cend())
            return *fitted;
        return *m_fitted.insert(row, m_list.FittedPath(path(row)));
    }

    // The rows' places or their measure changed: every row is fitted anew when it is read.
    void forgetFitted() const { m_fitted.clear(); }

    void showInstead(int row, const QString& text)
    {
        // Null and empty differ here: a null text restores the row's own text, while an empty one
        // that is not null is stored and shows a blank row.
        if (text.isNull())
            m_shownInstead.remove(row);
        else
            m_shownInstead.insert(row, text);
        Q_EMIT dataChanged(index(row, 0), index(row, 0));
    }

    qsizetype textRows() const { return m_texts.size(); }

    void clear()
    {
        beginResetModel();
        m_texts.clear();
        m_paths.clear();
        m_found.clear();
        m_shownInstead.clear();
        forgetFitted();
        endResetModel();
    }

    void appendTexts(const QStringList& texts, bool fitted)
    {
        // An insertion names its last row inclusively, so zero rows would give a last row before
        // the first, a range the model base class does not accept.
        if (texts.isEmpty())
            return;
        const int first = rowCount();
        beginInsertRows(QModelIndex(), first, first + int(texts.size()) - 1);
        // Texts shown as they are come before every path, and are only given to an empty list.
        (fitted || !m_paths.isEmpty() || !m_found.isEmpty() ? m_paths : m_texts).append(texts);
        endInsertRows();
    }

    void setFound(CommonRoutines::FoundPaths&& found)
    {
        beginResetModel();
        m_texts.clear();
        m_paths.clear();
        m_found = std::move(found);
        m_shownInstead.clear();
        forgetFitted();
        endResetModel();
    }

    CommonRoutines::FoundPaths takeFound()
    {
        beginResetModel();
        m_texts.clear();
        m_paths.clear();
        m_shownInstead.clear();
        forgetFitted();
        // Moved out before the reset ends, so that a view asking for the row count then finds no
        // rows.
        CommonRoutines::FoundPaths found = std::move(m_found);
        endResetModel();
        found.reuse();
        return found;
    }

    // Rows first to last, where they are kept, with the rows after them closing the gap.
    void remove(qsizetype first, qsizetype last)
    {
        beginRemoveRows(QModelIndex(), int(first), int(last));
        // Row numbers after the gap shift down, so replacements and cached texts would otherwise
        // show on the wrong rows.
        m_shownInstead.clear();
        forgetFitted();
        const qsizetype texts = m_texts.size();
        const qsizetype paths = m_paths.size();
        // Cuts the removed range down to one store, which starts at row `from`. With no texts, 3
        // paths and 5 found, removing rows 2 to 4 gives found begin 0, count 2, and paths begin 2,
        // count 1. A store outside the range gets count 0.
        const auto part = [&](qsizetype from, qsizetype size) {
            const qsizetype begin = std::clamp(first - from, qsizetype(0), size);
            const qsizetype end = std::clamp(last + 1 - from, qsizetype(0), size);
            return std::pair {begin, end - begin};
        };
        if (const auto [begin, count] = part(texts + paths, m_found.size()); count > 0)
            m_found.remove(begin, count);
        if (const auto [begin, count] = part(texts, paths); count > 0)
            m_paths.remove(begin, count);
        if (const auto [begin, count] = part(0, texts); count > 0)
            m_texts.remove(begin, count);
        endRemoveRows();
    }

private:
    const PathList& m_list;
    QStringList m_texts;
    QStringList m_paths;
    CommonRoutines::FoundPaths m_found;
    QHash<qsizetype, QString> m_shownInstead;
    // The texts of the rows read last, fitted to the width they were read at.
    static constexpr qsizetype kFittedRowsKept = 1024;
    // Mutable because reading a row through the const methods fills it.
    mutable QHash<qsizetype, QString> m_fitted;
    mutable int m_fittedWidth = -1;
};

PathList::PathList(QWidget* parent)
    : QListView(parent)
    , m_model(new PathListModel(*this))
{
    m_model->setParent(this);
    // Must come before the selection connection below, since setting a model gives the view a new
    // selection model.
    setModel(m_model);
    connect(
        this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { Q_EMIT rowClicked(index.row()); });
    connect(this, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex& index) { Q_EMIT rowDoubleClicked(index.row()); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Q_EMIT rowSelectionChanged(); });
}

PathList::~PathList() = default;

void PathList::setPathFitting(CommonRoutines::TextWidthMeasure measure, int margin, int keep)
{
    m_measure = std::move(measure);
    m_fitMargin = margin;
    m_fitKeep = keep;
    m_model->forgetFitted();
    // No model signal tells the view that the texts changed, so the repaint is asked for here.
    viewport()->update();
}

int PathList::count() const
{
    return m_model->rowCount();
}

void PathList::clear()
{
    // Paths still waiting in an open batch go too, or they would appear in the cleared list when
    // it ends.
    m_batched.clear();
    m_model->clear();
}

void PathList::addItems(const QStringList& texts)
{
    m_model->appendTexts(texts, false);
}

void PathList::addPath(const QString& path)
{
    if (m_batches > 0)
        m_batched.append(path);
    else
        m_model->appendTexts({path}, true);
}

void PathList::setFoundPaths(CommonRoutines::FoundPaths&& paths)
{
    m_batched.clear();
    m_model->setFound(std::move(paths));
}

CommonRoutines::FoundPaths PathList::takeFoundPaths()
{
    m_batched.clear();
    return m_model->takeFound();
}

void PathList::removeRows(const QList<int>& rows)
{
    // From the last run of neighbouring rows to the first, so that the rows still to go keep
    // their numbers.
    qsizetype end = rows.size();
    // For rows 1, 2 and 5 this removes 5 first, then 1 to 2 in one call. The numbers must ascend
    // without repeats: a repeated row forms a run of its own and would also take the row that
    // moved into its place.
    while (end > 0) {
        qsizetype begin = end - 1;
        while (begin > 0 && rows.at(begin - 1) == rows.at(begin) - 1)
            --begin;
        const int first = rows.at(begin);
        const int last = rows.at(end - 1);
        // A run that reaches outside the list is skipped whole, not trimmed.
        if (first >= 0 && last < count())
            m_model->remove(first, last);
        end = begin;
    }
}

QString PathList::rowPath(int row) const
{
    return row >= 0 && row < count() ? m_model->path(row) : QString();
}

void PathList::showTextInstead(int row, const QString& text)
{
    if (row >= 0 && row < count())
        m_model->showInstead(row, text);
}

QString PathList::rowText(int row) const
{
    return row >= 0 && row < count() ? m_model->text(row) : QString();
}

QStringList PathList::paths() const
{
    QStringList all;
    all.reserve(count());
    // Starts after the plain texts, which have no path, and collects the full paths, not the
    // fitted ones.
    for (int row = int(m_model->textRows()); row < count(); ++row)
        all.append(m_model->path(row));
    return all;
}

int PathList::currentRow() const
{
    // With no current row the index is invalid and its row is -1.
    return currentIndex().row();
}

void PathList::setCurrentRow(int row, QItemSelectionModel::SelectionFlags flags)
{
    // A row outside the list, such as -1, gives an invalid index; together with the Clear flag
    // this leaves no current row and nothing selected.
    selectionModel()->setCurrentIndex(m_model->index(row, 0), flags);
}

bool PathList::isRowSelected(int row) const
{
    return selectionModel()->isRowSelected(row, QModelIndex());
}

void PathList::setRowSelected(int row, bool selected)
{
    selectionModel()->select(
        m_model->index(row, 0), selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

bool PathList::hasSelectedRows() const
{
    return selectionModel()->hasSelection();
}

int PathList::rowAt(const QPoint& at) const
{
    return indexAt(at).row();
}

QRect PathList::rowRect(int row) const
{
    return visualRect(m_model->index(row, 0));
}

void PathList::scrollToRow(int row)
{
    scrollTo(m_model->index(row, 0));
}

PathList::Batch::Batch(PathList& list)
    : m_list(list)
{
    ++m_list.m_batches;
}

PathList::Batch::~Batch()
{
    // Batches can nest: only the end of the outermost one hands the rows over.
    if (--m_list.m_batches > 0)
        return;
    const QStringList rows = std::exchange(m_list.m_batched, {});
    m_list.m_model->appendTexts(rows, true);
}

int PathList::FittedWidth() const
{
    // Measured from the whole widget, not the viewport, so the margin has to cover the frame and
    // any scroll bar.
    return int(platform::ui::PixelsToTwips(width())) - m_fitMargin;
}

QString PathList::FittedPath(const QString& path) const
{
    // Until a measure is set, paths are shown in full.
    if (!m_measure)
        return path;
    return CommonRoutines::FitPathToWidthEx(m_measure, path, FittedWidth(), m_fitKeep);
}
