// A drag source in a process of its own, for end-to-end drop tests: a small window at the top
// left of the screen that starts dragging the files named on its command line (as a file manager
// does, text/uri-list) when the left button is pressed on it. It ends a while after the drag has
// ended, with 0 when the drop was taken as a copy.

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {

constexpr int kStayAfterDropMs = 3000;

class Source : public QLabel {
public:
    explicit Source(QList<QUrl> urls)
        : QLabel(QStringLiteral("drag"))
        , m_urls(std::move(urls))
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(0, 0, 120, 80);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* offered = new QMimeData;
        offered->setUrls(m_urls);
        drag->setMimeData(offered);
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        // The drop target fetches the files only after the drop: the source has to stay to
        // hand them over.
        const int code = done == Qt::CopyAction ? 0 : 1;
        QTimer::singleShot(kStayAfterDropMs, qApp, [code] { QCoreApplication::exit(code); });
    }

private:
    QList<QUrl> m_urls;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString& path : QCoreApplication::arguments().mid(1))
        urls << QUrl::fromLocalFile(path);
    Source source(urls);
    source.show();
    return QApplication::exec();
}
