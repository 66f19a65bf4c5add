#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

#include <cstdio>

#include "platform/registry/RegistryStore.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvalen"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Open the settings store early so a damaged settings file is reported at start.
    platform::RegistryStore::instance().keyExists(platform::Hive::CurrentUser, QStringLiteral("Software"));

    QSystemTrayIcon tray;
    QMenu menu;
    QObject::connect(menu.addAction(QStringLiteral("Exit")), &QAction::triggered, &app, &QApplication::quit);
    tray.setContextMenu(&menu);
    tray.setIcon(QApplication::style()->standardIcon(QStyle::SP_MediaPlay));
    tray.setToolTip(QStringLiteral("Orvalen"));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray.show();
    else
        std::fprintf(stderr, "orvalen: no system tray is available; running without a tray icon\n");
    return app.exec();
}
