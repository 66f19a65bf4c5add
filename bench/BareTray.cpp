// The smallest Qt program that shows a tray icon: the yardstick for the program's start-up.
// Prints "shown" once the icon is in the tray.

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QPixmap pm(32, 32);
    pm.fill(Qt::blue);
    QSystemTrayIcon tray {QIcon(pm)};
    tray.setToolTip(QStringLiteral("bare"));
    tray.show();
    QTimer::singleShot(0, [&] {
        std::printf("shown %d\n", tray.isVisible());
        std::fflush(stdout);
    });
    return app.exec();
}
