#include "OrvalenMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "Menu.h"
#include "ServiceWiring.h"
#include "Termination.h"
#include "WindowReport.h"
#include "platform/files/UserFolders.h"
#include "platform/instance/DataFolderLock.h"
#include "platform/instance/SingleInstance.h"
#include "platform/media/MediaModule.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/Units.h"
#include "services/CommonPaths.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/RegistryModule.h"
#include "services/Settings.h"
#include "services/StartTrace.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/StartupTables.h"
#include "uiservices/SystemMonitor.h"
#include "uiservices/TrayIcon.h"

namespace OrvalenModule {

namespace {

// A copy of another session that owns the data folder is asked this long.
constexpr int kHandOverTimeoutMs = 10000;
// One try of a second start: the running copy answers at once from the thread that serves its
// socket; a try that gets no answer in this time asks again while that copy is alive.
constexpr int kHandOverTryMs = 2000;
// The running copy's answer to a command while its closing steps run: it will not act on it.
constexpr char kEndingAnswer[] = "ending";
// How often a start asks again whether a copy that is ending has gone.
constexpr int kEndingRetryMs = 20;
// A second start's word that it is one: the running copy answers it from its serving thread.
constexpr int kAnnounceTimeoutMs = 250;
// An OK button and the critical icon.
constexpr int kDataFolderInUseStyle = 16;

// A number read from a setting; a text that is no number leaves the global as it was.
template <typename T>
void readNumber(const Settings::Setting& setting, const QString& defaultValue, T& target)
{
    bool ok = false;
    const qlonglong n = Settings::Read(setting, defaultValue).trimmed().toLongLong(&ok);
    if (ok)
        target = static_cast<T>(n);
}

QString legacyValue(const QString& name)
{
    const QVariant v = RegistryModule::QueryRegistryValue(RegistryModule::HKEY_CURRENT_USER, kLegacySettingsKey, name);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        return s == RegistryModule::kError ? QString() : s;
    }
    return v.isValid() ? QString::number(v.toInt()) : QString();
}

bool localMachineSetting(const QString& name)
{
    for (const Settings::Setting& s : Settings::All()) {
        if (name == QLatin1String(s.name))
            return s.localMachine;
    }
    return false;
}

// The running copy acts on an activation only once its main form has loaded.
bool& mainFormLoaded()
{
    static bool loaded = false;
    return loaded;
}

bool& activationPending()
{
    static bool pending = false;
    return pending;
}

// What second starts hand over, taken on the thread that serves the socket and done on the
// program's own thread.
struct HandedOver {
    enum class Kind { Command, Activation, Inspection, Hold } kind;
    QByteArray command;
    platform::SingleInstance::Reply reply;
    platform::SingleInstance::Starter starter;
};

using Starter = platform::SingleInstance::Starter;

// A second start that has said it is one and not yet sent its command: commands of starts made
// after it wait for it. It is waited for while it runs, and this long at most.
constexpr qint64 kEarlierStartWaitMs = 10000;
// How often a command that waits for an earlier start looks again whether that one is there.
constexpr int kEarlierStartRetryMs = 20;

struct Announced {
    Starter starter;
    QElapsedTimer since;
};

struct HandOverQueue {
    std::mutex mutex;
    std::deque<HandedOver> work;
    std::vector<Announced> announced;
    bool eventLoopReady = false; // the application exists: work is posted to it
    bool wakePosted = false;
};

// Never destroyed: the serving thread may use it up to the process's end.
HandOverQueue& handOverQueue()
{
    static auto* queue = new HandOverQueue;
    return *queue;
}

// A command waiting to be acted on, with the start it came from.
struct WaitingCommand {
    Starter starter;
    QByteArray command;
};

// Commands that came before the main form loaded, or while one is acted on, in the order their
// starts were made; program thread only.
QList<WaitingCommand>& waitingCommands()
{
    static QList<WaitingCommand> commands;
    return commands;
}

platform::SingleInstance& runningCopy()
{
    static auto* instance = new platform::SingleInstance(platform::RegistryStore::defaultFolder());
    return *instance;
}

void runHandedOverWork();

// On the serving thread.
void queueWork(HandedOver work)
{
    HandOverQueue& queue = handOverQueue();
    const std::lock_guard lock(queue.mutex);
    queue.work.push_back(std::move(work));
    if (queue.eventLoopReady && !queue.wakePosted) {
        queue.wakePosted = true;
        QMetaObject::invokeMethod(qApp, &runHandedOverWork, Qt::QueuedConnection);
    }
}

// On the serving thread: a command's data is the mark of the start that sent it, a line break
// and the command line; data without a mark is a command line from a start of unknown age.
HandedOver commandOf(const QByteArray& data)
{
    const qsizetype lineEnd = data.indexOf('\n');
    if (lineEnd >= 0) {
        if (const std::optional<Starter> starter = Starter::fromData(data.left(lineEnd)))
            return {HandedOver::Kind::Command, data.mid(lineEnd + 1), {}, *starter};
    }
    return {HandedOver::Kind::Command, data, {}, {}};
}

// On the serving thread: answered at once, the work done later on the program's thread. A copy
// in its closing steps would never act on a command: the sender waits for it to go instead.
void serveRequest(const QByteArray& request, const QByteArray& data, const platform::SingleInstance::Reply& reply)
{
    const bool command = request == kCommandRequest;
    if (request == kStartingRequest) {
        if (const std::optional<Starter> starter = Starter::fromData(data)) {
            HandOverQueue& queue = handOverQueue();
            const std::lock_guard lock(queue.mutex);
            queue.announced.push_back({*starter, {}});
            queue.announced.back().since.start();
        }
        reply("ok");
    } else if (command || request == kActivateRequest) {
        if (CommonRoutines::ExitInProgress) {
            reply(kEndingAnswer);
            return;
        }
        if (command) {
            HandedOver work = commandOf(data);
            {
                HandOverQueue& queue = handOverQueue();
                const std::lock_guard lock(queue.mutex);
                std::erase_if(queue.announced, [&work](const Announced& a) { return a.starter == work.starter; });
            }
            queueWork(std::move(work));
        } else {
            queueWork({HandedOver::Kind::Activation, {}, {}, {}});
        }
        reply("ok");
    } else if (request == kInspectRequest || request == kHoldRequest) {
        if (!WindowReport::Enabled())
            reply("off");
        else if (request == kHoldRequest)
            queueWork({HandedOver::Kind::Hold, data, reply, {}});
        else
            queueWork({HandedOver::Kind::Inspection, {}, reply, {}});
    } else {
        reply("unknown");
    }
}

// Whether a start made before `starter` has said it is on its way and not yet sent its command
// (nor ended, nor kept us waiting too long).
bool earlierStartOnItsWay(const Starter& starter)
{
    HandOverQueue& queue = handOverQueue();
    const std::lock_guard lock(queue.mutex);
    std::erase_if(queue.announced,
        [](const Announced& a) { return a.since.elapsed() > kEarlierStartWaitMs || !a.starter.alive(); });
    return std::any_of(
        queue.announced.begin(), queue.announced.end(), [&starter](const Announced& a) { return a.starter < starter; });
}

void refreshPopupHelp()
{
    CommonRoutines::ShowPopupHelp = Settings::IsOn(
        Settings::Read(Settings::ShowPopupHelp, QLatin1String(Settings::kShowPopupHelpDefaultAtActivation)));
    if (Menu* menu = Menu::existing(); menu && menu->entry(QStringLiteral("mnuHelp")))
        menu->entry(QStringLiteral("mnuHelp"))->setChecked(CommonRoutines::ShowPopupHelp);
}

// Bytes that are no text: only a file's name can hold them, and no file opens by a name that
// was lost in its reading.
bool readableAsText(const QByteArray& command)
{
    return QFile::encodeName(QFile::decodeName(command)) == command;
}

// A second start's command, as its own activation would act on it.
void actOnHandedOverCommand(const QByteArray& command)
{
    refreshPopupHelp();
    if (!readableAsText(command)) {
        // Its hand-over value is that lost reading: no later activation acts on it either.
        Settings::Write(Settings::CommandLine1, QString());
        Menu::RefuseUnreadableName(command);
        return;
    }
    CommonRoutines::CommandLine = QFile::decodeName(command);
    if (Menu* menu = Menu::existing(); menu && !CommonRoutines::CommandLine.isEmpty())
        menu->TestCommandLine();
}

// Window reports are written at once, also while a command waits for the user; commands join
// the waiting list in the order their starts were made.
void takeHandedOverWork()
{
    std::deque<HandedOver> work;
    {
        HandOverQueue& queue = handOverQueue();
        const std::lock_guard lock(queue.mutex);
        queue.wakePosted = false;
        work.swap(queue.work);
    }
    for (HandedOver& w : work) {
        if (w.kind == HandedOver::Kind::Inspection) {
            w.reply(WindowReport::WriteReport() ? "ok" : "off");
        } else if (w.kind == HandedOver::Kind::Hold) {
            w.reply("ok");
            // A sleep that goes on after a signal's handler has run, as a blocked call would.
            std::this_thread::sleep_for(std::chrono::seconds(w.command.toInt()));
        } else if (w.kind == HandedOver::Kind::Activation) {
            QTimer::singleShot(0, qApp, &OnApplicationActivated);
        } else {
            QList<WaitingCommand>& waiting = waitingCommands();
            const auto at = std::upper_bound(waiting.begin(), waiting.end(), w.starter,
                [](const Starter& s, const WaitingCommand& c) { return s < c.starter; });
            waiting.insert(at, {w.starter, w.command});
        }
    }
}

bool& actingOnCommands()
{
    static bool acting = false;
    return acting;
}

// A command is under way until its file has opened (or been refused, and its message answered).
bool commandUnderWay()
{
    const Menu* menu = Menu::existing();
    return menu && menu->CommandUnderWay();
}

void runHandedOverWork()
{
    // A command may yield to the event loop (and open a message box), and the file it names
    // opens later, from the process timer, maybe with a message of its own: what comes meanwhile
    // waits for all of that. The main form's word that the command is done runs this again.
    takeHandedOverWork();
    bool& acting = actingOnCommands();
    if (acting || !mainFormLoaded())
        return;
    // Under a box, or while a window yields in its work, the commands wait for that to end.
    if (OutsideCommands::Waiting()) {
        static const char key = 0;
        OutsideCommands::RunOnce(&key, &runHandedOverWork);
        return;
    }
    acting = true;
    while (!waitingCommands().isEmpty() && !commandUnderWay()) {
        if (earlierStartOnItsWay(waitingCommands().first().starter)) {
            static bool retryPosted = false;
            if (!retryPosted) {
                retryPosted = true;
                QTimer::singleShot(kEarlierStartRetryMs, qApp, [] {
                    retryPosted = false;
                    runHandedOverWork();
                });
            }
            break;
        }
        actOnHandedOverCommand(waitingCommands().takeFirst().command);
        takeHandedOverWork();
    }
    acting = false;
}

// From here the program's event loop takes the handed-over work.
void serveFromEventLoop()
{
    HandOverQueue& queue = handOverQueue();
    const std::lock_guard lock(queue.mutex);
    queue.eventLoopReady = true;
    if (!queue.work.empty() && !queue.wakePosted) {
        queue.wakePosted = true;
        QMetaObject::invokeMethod(qApp, &runHandedOverWork, Qt::QueuedConnection);
    }
}

bool listen(platform::SingleInstance& instance)
{
    if (instance.claim() != platform::SingleInstance::Claim::Running)
        return false;
    instance.setHandler(&serveRequest);
    return true;
}

void complain(const QString& text)
{
    std::fprintf(stderr, "orvalen: %s\n", qPrintable(text));
}

// The hand-over value reaches the running copy only through the settings file, so a write
// that did not reach the file is a failed hand-over, not a quiet success.
bool saveCommandLine(const QString& line)
{
    const Termination::HoldEndAtOnce whole;
    const QString path = RegistryModule::SettingsKeyPath(Settings::kApp, Settings::kSection);
    RegistryModule::CreateRegistryKey(RegistryModule::HKEY_CURRENT_USER, path);
    return RegistryModule::SetRegistryValue(RegistryModule::HKEY_CURRENT_USER, path,
               QLatin1String(Settings::CommandLine1.name), RegistryModule::REG_SZ, line)
        == RegistryModule::kSuccess;
}

// The second start's side: the exit code says whether the running copy took the command, or
// nothing when this start has become the running copy. The command goes with the request, byte
// for byte, so starts side by side never overwrite each other's. While the running copy holds
// its claim it is alive and is asked again, however long it takes. A start in the moment the
// running copy ends (its closing steps under way, or its socket gone while it still holds the
// claim) would hand its command to a copy that never acts on it and end without an icon: it
// takes the claim once that copy has gone, and starts in its place.
std::optional<int> handOver(
    platform::SingleInstance& instance, const QString& settingsFolder, bool commandLineSaved, const QByteArray& command)
{
    if (!commandLineSaved) {
        complain(QStringLiteral("the command line could not be handed to the running copy: the settings in %1 "
                                "cannot be written")
                     .arg(settingsFolder));
        return 1;
    }
    const auto tookOver = [&instance] { return listen(instance); };
    QElapsedTimer waited;
    waited.start();
    bool toldWaiting = false;
    for (;;) {
        QString why;
        const auto answer = platform::SingleInstance::send(
            settingsFolder, kCommandRequest, kHandOverTryMs, &why, QString(), tookOver, CommandRequestData(command));
        if (answer && *answer == "ok")
            return 0;
        if (instance.isListening() || tookOver()) {
            Termination::EndAtOnceOnRequest(false);
            return std::nullopt;
        }
        if (answer && *answer != kEndingAnswer) {
            complain(QStringLiteral("the running copy could not be reached: it answered \"%1\"")
                         .arg(QString::fromUtf8(*answer)));
            return 1;
        }
        if (!instance.errorString().isEmpty()) {
            complain(QStringLiteral("the running copy could not be reached: %1").arg(instance.errorString()));
            return 1;
        }
        if (!answer && !toldWaiting && waited.elapsed() >= kHandOverTimeoutMs) {
            complain(QStringLiteral("still waiting for the running copy to answer (%1)").arg(why));
            toldWaiting = true;
        }
        QThread::msleep(kEndingRetryMs);
    }
}

// Held until the process ends: never destroyed, so no exit path lets go of it while the
// closing steps still use the data file.
platform::DataFolderLock& dataFolderLock()
{
    static auto* lock = new platform::DataFolderLock;
    return *lock;
}

// A copy that found the data folder owned by a copy of another session: the command goes to
// that copy when it shares our settings (the hand-over's channel) and answers; otherwise the
// user is told, and this copy ends without touching the data file.
int handOverToDataOwner(const QString& settingsFolder, bool commandLineSaved, const QByteArray& command)
{
    // A lock file of another account says so in the lock's error; its record is not ours to follow.
    QString why = dataFolderLock().errorString();
    const std::optional<platform::DataFolderLock::Owner> owner
        = why.isEmpty() ? platform::DataFolderLock::owner(dataFolderLock().folder()) : std::nullopt;
    if (why.isEmpty())
        why = QStringLiteral("it cannot be reached");
    if (owner && owner->key == settingsFolder && commandLineSaved) {
        const auto answer = platform::SingleInstance::send(settingsFolder, kCommandRequest, kHandOverTimeoutMs, &why,
            owner->runtimeFolder, {}, CommandRequestData(command));
        if (answer && *answer == "ok")
            return 0;
    } else if (owner) {
        why = QStringLiteral("it keeps its settings in %1").arg(owner->key);
    }
    complain(
        QStringLiteral("the data folder %1 is used by another running copy (%2)").arg(dataFolderLock().folder(), why));
    MsgDefs::AppMessageBox().MsgBox(kDataFolderInUseText, kDataFolderInUseStyle, QString());
    return 1;
}

// A copy of this session that is ending lets go of its claim a moment before its data folder:
// the start that took the claim then waits for the folder rather than call it in use.
bool waitForEndingOwner(const QString& settingsFolder)
{
    const std::optional<platform::DataFolderLock::Owner> owner
        = platform::DataFolderLock::owner(dataFolderLock().folder());
    if (!owner || owner->key != settingsFolder || owner->runtimeFolder != platform::SingleInstance::runtimeBase())
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kHandOverTimeoutMs) {
        if (TakeDataFolder())
            return true;
        QThread::msleep(kEndingRetryMs);
    }
    return false;
}

} // namespace

bool TakeDataFolder()
{
    platform::DataFolderLock& lock = dataFolderLock();
    const QString folder = platform::files::dataFolder();
    if (lock.state() == platform::DataFolderLock::State::Owned && lock.folder() == folder)
        return true;
    const auto state
        = lock.take(folder, {platform::SingleInstance::runtimeBase(), platform::RegistryStore::defaultFolder()});
    if (state == platform::DataFolderLock::State::Failed)
        complain(QStringLiteral("the data folder cannot be locked for this copy alone: %1").arg(lock.errorString()));
    return state != platform::DataFolderLock::State::Taken;
}

bool ClaimRunningCopy()
{
    // Qt takes the first thread that asks for its thread data as the main thread: this one asks
    // before the serving thread exists.
    QThread::currentThread();
    if (listen(runningCopy()))
        return true;
    // A start that hands its command over holds nothing that needs closing: an end asked for
    // from here on ends it at once, and it never takes the running copy's place after that.
    Termination::EndAtOnceOnRequest(true);
    // A second start says so at once: its command comes only after its settings and display
    // steps, which a start made after it may get through sooner on a busy machine. The running
    // copy keeps that later start's command until this one's has come.
    if (runningCopy().errorString().isEmpty())
        platform::SingleInstance::send(platform::RegistryStore::defaultFolder(), kStartingRequest, kAnnounceTimeoutMs,
            nullptr, QString(), {}, Starter::self().toData());
    return false;
}

void StopServing()
{
    runningCopy().stopServing();
    HandOverQueue& queue = handOverQueue();
    const std::lock_guard lock(queue.mutex);
    queue.eventLoopReady = false;
}

void MigrateRegistrySetting(const QString& name)
{
    const QString value = legacyValue(name);
    if (!value.isEmpty())
        RegistryModule::SaveRegistrySetting(Settings::kApp, Settings::kSection, name, value, localMachineSetting(name));
}

void MigrateRegistrySettings()
{
    for (const QString& name : Settings::LegacyCopyNames())
        MigrateRegistrySetting(name);
}

QString NormaliseCommandLine(const QStringList& arguments)
{
    QString line = arguments.join(QLatin1Char(' '));
    if (line.isEmpty())
        return line;
    if (line.endsWith(QLatin1Char('/')))
        line.chop(1);
    if (line.isEmpty() || line.startsWith(QLatin1String("//")))
        return line;
    // The running copy may have another current folder than this process: hand over the
    // absolute path of what names an existing file or folder.
    const QFileInfo info(line);
    if (info.exists())
        return info.absoluteFilePath();
    return line;
}

QByteArray NormaliseCommandLineBytes(const QList<QByteArray>& arguments)
{
    QByteArray line = arguments.join(' ');
    const QString text = QFile::decodeName(line);
    if (QFile::encodeName(text) == line)
        return QFile::encodeName(NormaliseCommandLine({text}));
    // Bytes that are no text in the system's encoding: only a file's name can hold them, and
    // the running copy may have another current folder than this process.
    if (line.endsWith('/'))
        line.chop(1);
    if (!line.startsWith('/'))
        line = QFile::encodeName(QDir::currentPath()) + '/' + line;
    return line;
}

void PrepareSongOfCommandLine(const QStringList& arguments)
{
    if (const QString line = NormaliseCommandLine(arguments);
        QFileInfo(line).isFile() && CommonRoutines::GetFileCategory(line) == QLatin1String("A"))
        platform::media::prepareFileOpen(line);
}

QByteArray CommandRequestData(const QByteArray& command)
{
    return platform::SingleInstance::Starter::self().toData() + '\n' + command;
}

void OnApplicationActivated()
{
    if (!mainFormLoaded()) {
        activationPending() = true;
        return;
    }
    // A command acted on, or waiting its turn, clears the hand-over value itself: the value read
    // now may be one of theirs, which must not run before the command that is under way.
    if (actingOnCommands() || commandUnderWay() || !waitingCommands().isEmpty())
        return;
    if (OutsideCommands::Waiting()) {
        static const char key = 0;
        OutsideCommands::RunOnce(&key, &OnApplicationActivated);
        return;
    }
    Menu* menu = Menu::existing();
    refreshPopupHelp();
    // Only a second copy's hand-over is acted on here. Without one, a file already waiting for
    // the process timer (the alarm's or the file search's) stays pending: the activation that
    // showing its window brings would otherwise wipe it, and the file would never play.
    const QString handedOver = Settings::Read(Settings::CommandLine1);
    if (handedOver.isEmpty())
        return;
    CommonRoutines::CommandLine = handedOver;
    if (menu)
        menu->TestCommandLine();
}

namespace {
std::future<void>& settingsAhead()
{
    // Waited for by the first reader, or at exit should the start end before that.
    static std::future<void> read;
    return read;
}
} // namespace

void ReadSettingsAhead()
{
    // Qt takes the first thread that asks for its thread data as the main thread: this one
    // asks before the reading thread exists.
    QThread::currentThread();
    // Made here, on the main thread: the store's own lock keeps its users apart from then on.
    platform::RegistryStore& store = platform::RegistryStore::instance();
    settingsAhead()
        = std::async(std::launch::async, [&store] { store.valueNames(platform::Hive::CurrentUser, QString()); });
}

void LoadBuiltInTables()
{
    if (std::future<void>& ahead = settingsAhead(); ahead.valid())
        ahead.get();
    // Settings of an older installation, once.
    if (legacyValue(QStringLiteral("Defined")) == QLatin1String("Yes")
        && Settings::Read(Settings::Defined) == QLatin1String("No"))
        MigrateRegistrySettings();

    FillHotkeyLetters();
    CommonRoutines::DefaultCustomColor1 = platform::ui::Rgb(150, 150, 150);
    CommonRoutines::DefaultCustomColor3 = platform::ui::Rgb(192, 192, 192);
    DefaultCustomColor2 = platform::ui::Rgb(220, 220, 220);
    readNumber(Settings::ColorTheme, QString(), ColorTheme);
    readNumber(Settings::ColorPattern, QString(), ColorPattern);
    quint32 custom[3] = {0, 0, 0};
    readNumber(Settings::CustomColor1, QString::number(CommonRoutines::DefaultCustomColor1), custom[0]);
    readNumber(Settings::CustomColor2, QString::number(DefaultCustomColor2), custom[1]);
    readNumber(Settings::CustomColor3, QString::number(CommonRoutines::DefaultCustomColor3), custom[2]);
    FillThemeTables(custom[0], custom[1], custom[2]);
    readNumber(Settings::FindSongLeft, QStringLiteral("0"), FindSongLeft);
    readNumber(Settings::FindSongTop, QStringLiteral("0"), FindSongTop);
    FillPlayOrderNames();
}

namespace {
void loadTables()
{
    LoadBuiltInTables();
    StartTrace::Mark("built-in tables, settings file");
}
} // namespace

int Main(const QList<QByteArray>& arguments)
{

    // 8-9. The command line, kept in the settings as well by a start that hands it over. The
    // running copy takes its own from memory (SetStartCommandLine) and would only write it to
    // clear it again once taken: two writes of the whole settings file, however large, for a
    // value nobody else reads. It empties a hand-over left behind instead, which costs no write
    // when there is none.
    const QByteArray command = NormaliseCommandLineBytes(arguments);
    CommonRoutines::CommandLine = QFile::decodeName(command);
    const QString ownCommand = CommonRoutines::CommandLine;
    bool commandLineSaved = false;

    // 10-12. A running copy takes over: it gets the command and acts on it.
    const QString settingsFolder = platform::RegistryStore::defaultFolder();
    platform::SingleInstance& instance = runningCopy();
    const platform::SingleInstance::Claim claimed = instance.claim();
    // The tables are the running copy's: a start that hands its command over reads none of the
    // settings they come from, which in a large file would hold its answer for seconds.
    if (claimed != platform::SingleInstance::Claim::AnotherCopyRuns)
        loadTables();
    switch (claimed) {
    case platform::SingleInstance::Claim::Running:
        // The running copy ended after this start first found it: this one runs in its place.
        Termination::EndAtOnceOnRequest(false);
        listen(instance);
        saveCommandLine(QString());
        break;
    case platform::SingleInstance::Claim::AnotherCopyRuns:
        commandLineSaved = saveCommandLine(ownCommand);
        if (const std::optional<int> code = handOver(instance, settingsFolder, commandLineSaved, command))
            return *code;
        // This start runs in the place of a copy that has ended.
        loadTables();
        break;
    case platform::SingleInstance::Claim::Failed:
        complain(QStringLiteral("cannot start: %1").arg(instance.errorString()));
        return 1;
    }
    serveFromEventLoop();
    // A copy of another session (another runtime folder) may own the data folder all the same.
    if (!TakeDataFolder() && !waitForEndingOwner(settingsFolder))
        return handOverToDataOwner(settingsFolder, commandLineSaved || saveCommandLine(ownCommand), command);
    StartTrace::Mark("single-instance socket");
    SetApplicationActivatedHook(&OnApplicationActivated);
    SetTransportActionHook([](TransportAction action) { Menu::services().transportAction(int(action)); });
    TrayIcon::SetMouseHandler([](int message) { Menu::services().trayMouse(message); });

    // 13. The hidden main form.
    installServices();
    LoadedPlaylistID = 0;
    Menu* menu = Menu::instance();
    // Commands handed over meanwhile wait for the file a command opens: they go on from here.
    QObject::connect(menu, &Menu::CommandFinished, qApp, &runHandedOverWork, Qt::QueuedConnection);
    StartTrace::Mark("main form and tray menu made");
    // A start's own file name that is no text is refused as a handed-over one is, once the main
    // form is up, before any command handed over after it.
    if (readableAsText(command)) {
        menu->SetStartCommandLine(ownCommand);
    } else {
        menu->SetStartCommandLine(QString());
        waitingCommands().prepend({Starter {}, command});
    }
    const bool loaded = menu->Form_Load();
    // A termination request during start-up: the start-up has stopped where it was, and the
    // closing steps release what it had made.
    if (Termination::Requested()) {
        Termination::TraceRoad();
        menu->Form_QueryUnload();
        return 0;
    }
    if (!loaded)
        return 1;
    mainFormLoaded() = true;
    // The form's first activation follows its load at once, as the form is shown: its icon
    // goes to the tray before the event loop's own start (the accessibility bridge, with its
    // session-bus connection) rather than after it.
    menu->Form_Activate();
    if (activationPending()) {
        activationPending() = false;
        OnApplicationActivated();
    }
    runHandedOverWork();
    return -1; // run the event loop
}

} // namespace OrvalenModule
