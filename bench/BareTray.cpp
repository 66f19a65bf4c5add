// The smallest Qt program that shows a tray icon: the yardstick for the program's start-up.
// Prints "main" when its own code starts, "application" once the application object has its
// display, and "shown" once the icon is in the tray, each line as it happens.

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    say("main");
    QApplication app(argc, argv);
    say("application");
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
