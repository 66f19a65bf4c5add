#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "Menu.h"
#include "OrvalenMain.h"
#include "platform/instance/SingleInstance.h"
#include "platform/memory/HeapPolicy.h"
#include "platform/registry/RegistryStore.h"
#include "services/StartTrace.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the program as its own closing does, without questions: the signal
// handler only writes a byte; the event loop does the work.
void installSignalHandlers(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        if (Menu* menu = Menu::existing())
            menu->CloseWithoutQuestions();
        else
            QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    platform::keepFreedHeapForReuse();
    StartTrace::Mark("main");
    // `orvalen --inspect` asks the running copy for its window report (tests).
    if (argc == 2 && qstrcmp(argv[1], "--inspect") == 0) {
        QCoreApplication app(argc, argv);
        const auto answer = platform::SingleInstance::send(platform::RegistryStore::defaultFolder(),
                                                           OrvalenModule::kInspectRequest, 5000);
        std::printf("%s\n", answer ? answer->constData() : "no running copy");
        return answer && *answer == "ok" ? 0 : 1;
    }

    QApplication app(argc, argv);
    StartTrace::Mark("application object, display connection");
    QApplication::setApplicationName(QStringLiteral("Orvalen"));
    QApplication::setQuitOnLastWindowClosed(false);
    installSignalHandlers(app);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [] {
        if (Menu* menu = Menu::existing())
            menu->CloseWithoutQuestions();
    });

    const int early = OrvalenModule::Main(QApplication::arguments().mid(1));
    if (early >= 0)
        return early;
    return app.exec();
}
