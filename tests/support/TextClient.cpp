// Another program's window for end-to-end tests: a window titled by the first argument that is
// one text box, and writes the box's text to the file named by the second argument each time it
// changes, so that a test reads back what reached it.

#include <QApplication>
#include <QLineEdit>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3)
        return 2;
    const QString& file = args.at(2);
    QWidget window;
    window.setWindowTitle(args.at(1));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QLineEdit(&window);
    box->setMinimumSize(320, 100);
    layout->addWidget(box);
    QObject::connect(box, &QLineEdit::textChanged, [&file](const QString& text) {
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(text.toUtf8());
            out.commit();
        }
    });
    window.show();
    return QApplication::exec();
}
