#include "PathList.h"

#include <utility>

#include "platform/ui/Units.h"

namespace {

// A row added by addPath: the path, and the text it showed at the width it was fitted to.
class PathRow : public QListWidgetItem {
public:
    explicit PathRow(QString path)
        : QListWidgetItem(nullptr, UserType)
        , m_path(std::move(path))
    {
    }

    QVariant data(int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QListWidgetItem::data(role);
        QVariant set = QListWidgetItem::data(role);
        if (set.isValid())
            return set;
        const auto* list = qobject_cast<const PathList*>(listWidget());
        if (!list)
            return m_path;
        const int width = list->FittedWidth();
        if (width != m_width) {
            m_text = list->FittedPath(m_path);
            m_width = width;
        }
        return m_text;
    }

private:
    QString m_path;
    mutable QString m_text;
    mutable int m_width = -1;
};

} // namespace

PathList::PathList(QWidget* parent)
    : QListWidget(parent)
{
}

void PathList::setPathFitting(CommonRoutines::TextWidthMeasure measure, int margin, int keep)
{
    m_measure = std::move(measure);
    m_fitMargin = margin;
    m_fitKeep = keep;
}

void PathList::addPath(const QString& path)
{
    addItem(new PathRow(path));
}

PathList::Batch::Batch(PathList& list)
    : m_list(list)
    , m_blocked(list.model()->blockSignals(true))
{
}

PathList::Batch::~Batch()
{
    m_list.model()->blockSignals(m_blocked);
    if (!m_blocked)
        m_list.reset();
}

int PathList::FittedWidth() const
{
    return int(platform::ui::PixelsToTwips(width())) - m_fitMargin;
}

QString PathList::FittedPath(const QString& path) const
{
    if (!m_measure)
        return path;
    return CommonRoutines::FitPathToWidthEx(m_measure, path, FittedWidth(), m_fitKeep);
}
