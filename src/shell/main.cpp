#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "Menu.h"
#include "OrvalenMain.h"
#include "Termination.h"
#include "platform/instance/SingleInstance.h"
#include "platform/memory/HeapPolicy.h"
#include "platform/registry/RegistryStore.h"
#include "services/StartTrace.h"

namespace {

// Qt ends the process with exit() when the display goes away (and a library may do the same).
// The closing steps still run then, while the application object lives; after main() has
// returned there is no application object and nothing is left to do.
void closeOnUnexpectedExit()
{
    if (!QCoreApplication::instance())
        return;
    if (Menu* menu = Menu::existing())
        menu->CloseWithoutQuestions();
}

// Runs as soon as the program's own code runs at all, before any static object of it is made:
// a request that comes while the libraries load and start is not lost either.
[[gnu::constructor]] void installSignalHandlersEarly()
{
    Termination::InstallSignalHandlers();
}

} // namespace

int main(int argc, char* argv[])
{
    platform::keepFreedHeapForReuse();
    StartTrace::Mark("main");
    Termination::InstallSignalHandlers();

    // `orvalen --inspect` asks the running copy for its window report (tests).
    if (argc == 2 && qstrcmp(argv[1], "--inspect") == 0) {
        QCoreApplication app(argc, argv);
        QString why;
        const auto answer = platform::SingleInstance::send(
            platform::RegistryStore::defaultFolder(), OrvalenModule::kInspectRequest, 5000, &why);
        std::printf("%s\n", answer ? answer->constData() : qPrintable(why));
        return answer && *answer == "ok" ? 0 : 1;
    }

    QApplication app(argc, argv);
    StartTrace::Mark("application object, display connection");
    QApplication::setApplicationName(QStringLiteral("Orvalen"));
    QApplication::setQuitOnLastWindowClosed(false);
    Termination::WatchForRequests();
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [] {
        if (Menu* menu = Menu::existing())
            menu->CloseWithoutQuestions();
    });

    const int early = OrvalenModule::Main(QApplication::arguments().mid(1));
    if (early >= 0)
        return early;
    // Registered only now: what the closing steps use exists by now, so it is destroyed after
    // this runs.
    std::atexit(&closeOnUnexpectedExit);
    int code = 0;
    if (!Termination::Requested())
        code = QApplication::exec();
    if (Menu* menu = Menu::existing())
        menu->CloseWithoutQuestions();
    return code;
}
