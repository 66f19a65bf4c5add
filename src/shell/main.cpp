#include <QApplication>
#include <QFile>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>

#include "Menu.h"
#include "OrvalenMain.h"
#include "Termination.h"
#include "controls/folders/BackgroundReads.h"
#include "library/DatabaseOperations.h"
#include "library/TagFileIo.h"
#include "platform/instance/SingleInstance.h"
#include "platform/mci/Mci.h"
#include "platform/media/MediaModule.h"
#include "platform/memory/HeapPolicy.h"
#include "platform/process/ProcessStart.h"
#include "platform/registry/RegistryStore.h"
#include "platform/session/DesktopSession.h"
#include "platform/ui/UiFont.h"
#include "services/StartTrace.h"
#include "widgets/AltChords.h"

namespace {

// How long the end waits for the song opened ahead to stop once it is told to: its waits look
// for that every 20 ms.
constexpr auto kThreadStopBound = std::chrono::milliseconds(200);

// Once the closing steps are done, a thread of the media module that is held by a step nothing
// can cut short (GStreamer building its plug-in registry, which takes seconds and far longer on
// a busy machine) would hold the end as long, and the objects it uses would be destroyed under
// it: the process ends here instead, with what it wrote on its way out. So too for a folder read
// held by a slow or hung mount.
void endWithoutHeldThreads(int code)
{
    // A song's open under way is given up; one held by a step that cannot look at that (a
    // decoder's start) is left behind with what it owns.
    const bool opensEnded = platform::mci::endOpens(kThreadStopBound);
    const bool mediaEnded = opensEnded && platform::media::endThreads(kThreadStopBound);
    if (mediaEnded && folders::waitForReads(kThreadStopBound))
        return;
    StartTrace::Mark(!opensEnded ? "ended without waiting for a song's open"
            : mediaEnded         ? "ended without waiting for a folder read"
                                 : "ended without waiting for the media module's thread");
    std::fflush(nullptr);
    std::_Exit(code);
}

// Qt ends the process with exit() when the display goes away (and a library may do the same).
// The closing steps still run then, while the application object lives; after main() has
// returned there is no application object and nothing is left to do.
void closeOnUnexpectedExit(int code, void*)
{
    OrvalenModule::StopServing();
    if (!QCoreApplication::instance())
        return;
    if (Menu* menu = Menu::existing()) {
        if (!menu->Closed())
            StartTrace::Mark("closing road: exit() called while running");
        menu->CloseWithoutQuestions();
    }
    DatabaseOperations::EndDataFileCheck();
    StartTrace::Mark("exit handler done");
    endWithoutHeldThreads(code);
}

// Qt reports a broken display connection with this warning and calls exit() right after it. By
// then static objects made after the exit handler above was registered (the tray state, the
// mixer, Qt's own caches) are destroyed before that handler runs, and the closing steps would
// use them. So the closing steps run here, on the main thread, while everything still lives;
// the exit handler then finds them done.
constexpr char kDisplayLostWarning[] = "The X11 connection broke";
QtMessageHandler g_previousMessageHandler = nullptr;

void closeBeforeDisplayLossExit(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, message);
    if (type != QtWarningMsg || !message.startsWith(QLatin1String(kDisplayLostWarning)))
        return;
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    StartTrace::Mark("closing road: display lost");
    Termination::DisplayLost();
    // The session's programs are expected to end at once when its display goes: the data file
    // is closed as it is, and its compaction waits for the next normal end.
    DatabaseOperations::CloseDatabaseWithoutCompacting();
    if (Menu* menu = Menu::existing())
        menu->CloseWithoutQuestions();
    StartTrace::Mark("closing steps done");
}

// A request to quit (the session manager's word that the session ends) runs the closing steps,
// rather than Qt's own closing of every window, which a window that stays shown turns down.
class QuitRequests : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit)
            return false;
        Menu* menu = Menu::existing();
        if (!menu)
            return false;
        if (!menu->Closed())
            StartTrace::Mark("closing road: quit request (session manager)");
        menu->Form_QueryUnload();
        return true;
    }
};

// The threads of the process now.
int threadCount()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks))
        count += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(tasks);
    return count;
}

// The first of the program's own code, before any static object of it is made (the priority puts
// it ahead of every other constructor of the program), in this order: the allocator's policy
// holds only for threads made after it; then every child a fork makes gets the default signals;
// then the end signals are blocked and their threads started, so that a request that comes while
// the libraries start is not lost.
[[gnu::constructor(101)]] void prepareProcess()
{
    platform::keepFreedHeapForReuse();
    if (std::getenv("ORVALEN_START_TRACE")) {
        char line[64];
        std::snprintf(line, sizeof line, "allocator policy set, threads: %d", threadCount());
        StartTrace::Mark(line);
    }
    platform::process::resetSignalsInForkedChildren();
    Termination::InstallSignalHandlers();
}

} // namespace

int main(int argc, char* argv[])
{
    platform::mapStartHeapAtOnce();
    // Before any thread of the program reads the environment.
    platform::media::guardHelperProcesses();
    StartTrace::Mark("main");
    // Every line the program writes on stderr begins with its name, Qt's warnings and those of
    // its own windows too; a pattern the user sets in QT_MESSAGE_PATTERN still wins.
    qSetMessagePattern(QStringLiteral("orvalen: %{if-category}%{category}: %{endif}%{message}"));

    // `orvalen --inspect` asks the running copy for its window report (tests).
    if (argc == 2 && qstrcmp(argv[1], "--inspect") == 0) {
        QCoreApplication app(argc, argv);
        QString why;
        const auto answer = platform::SingleInstance::send(
            platform::RegistryStore::defaultFolder(), OrvalenModule::kInspectRequest, 5000, &why);
        std::printf("%s\n", answer ? answer->constData() : qPrintable(why));
        return answer && *answer == "ok" ? 0 : 1;
    }

    // The arguments as the process got them, byte for byte: they are the program's, not Qt's (a
    // song named "-reverse" or "-display" is a song), and a file name need not be UTF-8.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    int qtArgc = 1;

    // Which start is the running copy is settled first of all: a start that is not never takes
    // the data folder, and one that is answers second starts from here on, while its own start
    // goes on.
    const bool running = OrvalenModule::ClaimRunningCopy();
    // The settings file is read on a thread of its own from here on (a large one takes long). A
    // start that hands its command over uses nothing of it and does not wait for it.
    if (running)
        OrvalenModule::ReadSettingsAhead();
    // The data file is checked on a thread of its own while the display connection is made,
    // which leaves a core waiting; the data file step takes the answer when the file is still
    // as it was checked. The song of the command line starts opening in the same way, once the
    // display connection is made (below). A second start hands both over and never reads either.
    const bool ownsDataFolder = running && OrvalenModule::TakeDataFolder();
    if (ownsDataFolder) {
        // A tag save killed in its middle is completed before any song can be opened.
        tagio::finishInterruptedSaves();
        DatabaseOperations::CheckDataFileAhead();
    }
    // A player's picture frame gets a window of the display's own for the video; without this
    // every control of that player would get one too, made all at once as its first file opens
    // (dozens of round trips to the display before the sound starts).
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    // X11 wherever an X display is there, also in a Wayland session (through XWayland).
    platform::session::choosePlatform(qtArgc, argv);
    QApplication app(qtArgc, argv);
    StartTrace::Mark("application object, display connection");
    platform::session::platformChosen(ownsDataFolder);
    // Alt and a letter that no enabled control takes must not type the letter into a text box.
    AltChords::Install();
    // Not sooner: the media module's libraries load under the dynamic linker's lock, and the
    // display connection waited for them to load its own plug-in (some 50 ms). From here the
    // song is open and paused by the time the process timer plays it.
    if (ownsDataFolder) {
        QStringList decoded;
        for (const QByteArray& argument : arguments)
            decoded << QFile::decodeName(argument);
        OrvalenModule::PrepareSongOfCommandLine(decoded);
    }
    QApplication::setApplicationName(QStringLiteral("Orvalen"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The windows' sizes hold their texts only in the font they were laid out for, not in the
    // desktop's default.
    QApplication::setFont(platform::ui::UiFont());
    Termination::WatchForRequests();
    // The session ending closes as Exit does, without its question: the session manager's word
    // to end comes as a request to quit, which runs the closing steps. Its request to save
    // (commitDataRequest) is no end: a desktop saves its session whenever it likes, at a
    // checkpoint as before a log-out, and the program has nothing of its own to save then.
    QuitRequests quitRequests;
    app.installEventFilter(&quitRequests);
    // The program lives in the tray: no window closing and no finished job ends it by itself.
    QCoreApplication::setQuitLockEnabled(false);

    const int early = OrvalenModule::Main(arguments);
    if (early >= 0) {
        OrvalenModule::StopServing();
        DatabaseOperations::EndDataFileCheck();
        endWithoutHeldThreads(early);
        platform::session::releaseFontConfiguration();
        return early;
    }
    // Registered only now: what the closing steps use exists by now, so it is destroyed after
    // this runs. The exit's code goes with it, for an end that cannot wait for a held thread.
    ::on_exit(&closeOnUnexpectedExit, nullptr);
    g_previousMessageHandler = qInstallMessageHandler(&closeBeforeDisplayLossExit);
    int code = 0;
    if (!Termination::Requested())
        code = QApplication::exec();
    // The main loop's end lets later loops wait again: a question a window asks as the closing
    // steps close it (the options window's unsaved changes) would hold the end for good.
    if (Termination::Requested())
        Termination::Request();
    // After Exit the steps have run; after a termination signal they run now, without the question.
    if (Menu* menu = Menu::existing()) {
        // Every road that ends the run on purpose has named itself; this one is whatever else
        // left the main loop.
        if (!menu->Closed() && !Termination::Requested())
            StartTrace::Mark("closing road: main loop left by another quit");
        menu->Form_QueryUnload();
    }
    OrvalenModule::StopServing();
    DatabaseOperations::EndDataFileCheck();
    endWithoutHeldThreads(code);
    // The application object goes next: its end sets up no fonts that nothing will draw with.
    platform::session::releaseFontConfiguration();
    // What is left is the objects' own end: the trace tells that time from the steps'.
    StartTrace::Mark("the program's objects go");
    return code;
}
