#include "MediaModule.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "platform/files/ModuleFiles.h"

namespace platform::media {

namespace {

std::atomic<bool (*)()> g_ending {nullptr};

bool ending()
{
    bool (*const check)() = g_ending.load();
    return check && check();
}

// The thread of startGStreamerAhead(): the program's end does not wait for it while it runs.
enum class StartAhead { NotBegun, Running, Done };
std::atomic<StartAhead> g_startAhead {StartAhead::NotBegun};

// How often a wait looks at the end check.
constexpr auto kEndLook = std::chrono::milliseconds(20);

// The module's load, once per run, by whichever thread asks first. Never destroyed: a thread may
// still be loading it while the process ends.
struct Load {
    enum class State { NotBegun, Loading, Done };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::NotBegun;
    const Entries* entries = nullptr;
};

Load& moduleLoad()
{
    static auto* once = new Load;
    return *once;
}

const Entries* load()
{
    QString failure;
    const Entries* loaded = files::openModule<Entries>(
        "orvalen-media.so", ORVALEN_MEDIA_MODULE_DIR, "orvalen_media_entries", kModuleVersion, &failure);
    if (!loaded)
        std::fprintf(stderr,
            "orvalen: the media module cannot be loaded (%s); files, discs and the mixer are not available\n",
            qPrintable(failure));
    else if (bool (*const check)() = g_ending.load())
        loaded->setEndCheck(check);
    return loaded;
}

// The thread of the file opened ahead. Told to stop as the program ends; joined once it has
// stopped, never while it is held inside a step that cannot be given up.
struct OpenAhead {
    ~OpenAhead()
    {
        cancelled = true;
        if (!thread.joinable())
            return;
        if (finished)
            thread.join();
        else
            thread.detach();
    }
    std::atomic<bool> cancelled {false};
    std::atomic<bool> finished {false};
    std::thread thread;
};

OpenAhead& openAhead()
{
    static OpenAhead w;
    return w;
}

} // namespace

const Entries* entries()
{
    Load& l = moduleLoad();
    std::unique_lock lock(l.mutex);
    if (l.state == Load::State::NotBegun) {
        l.state = Load::State::Loading;
        lock.unlock();
        const Entries* loaded = load();
        lock.lock();
        l.entries = loaded;
        l.state = Load::State::Done;
        l.changed.notify_all();
    }
    // Another thread loads it: the wait is given up when the program is ending.
    while (l.state != Load::State::Done) {
        if (ending())
            return nullptr;
        l.changed.wait_for(lock, kEndLook);
    }
    return l.entries;
}

namespace {

constexpr char kGuardName[] = "orvalen-plugin-scanner";

bool isGuard(const QByteArray& path)
{
    return path == kGuardName || path.endsWith(QByteArray("/") + kGuardName);
}

// The guard beside the module the program loads: the installed one, else the build tree's.
QByteArray scannerGuard()
{
    QStringList places;
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!exe.isEmpty())
        places << QFileInfo(exe).absolutePath() + QStringLiteral("/../lib/orvalen");
    places << QStringLiteral(ORVALEN_MEDIA_MODULE_DIR);
    for (const QString& folder : std::as_const(places)) {
        if (!QFileInfo(folder + QStringLiteral("/orvalen-media.so")).isFile())
            continue;
        const QFileInfo guard(folder + QLatin1Char('/') + QLatin1String(kGuardName));
        return guard.isFile() && guard.isExecutable() ? QFile::encodeName(guard.canonicalFilePath()) : QByteArray();
    }
    return QByteArray();
}

} // namespace

void guardHelperProcesses()
{
    const QByteArray guard = scannerGuard();
    if (guard.isEmpty())
        return;
    // The scanner the user named stays the one that runs; a start by a program this one started
    // finds the guard named already, and the real scanner beside it.
    QByteArray real = qgetenv("GST_PLUGIN_SCANNER_1_0");
    if (real.isEmpty())
        real = qgetenv("GST_PLUGIN_SCANNER");
    if (real.isEmpty() || isGuard(real))
        real = qgetenv("ORVALEN_PLUGIN_SCANNER");
    if (real.isEmpty() || isGuard(real))
        real = ORVALEN_GST_PLUGIN_SCANNER;
    if (!QFileInfo(QFile::decodeName(real)).isExecutable())
        return;
    qputenv("ORVALEN_PLUGIN_SCANNER", real);
    qputenv("ORVALEN_PLUGIN_SCANNER_PARENT", QByteArray::number(qint64(::getpid())));
    qputenv("GST_PLUGIN_SCANNER_1_0", guard);
}

void setEndCheck(bool (*ending)())
{
    g_ending = ending;
    Load& l = moduleLoad();
    const std::lock_guard lock(l.mutex);
    if (l.state == Load::State::Done && l.entries)
        l.entries->setEndCheck(ending);
}

bool endThreads(std::chrono::milliseconds bound)
{
    OpenAhead& w = openAhead();
    w.cancelled = true;
    const auto until = std::chrono::steady_clock::now() + bound;
    while (w.thread.joinable() && !w.finished && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kEndLook);
    if (w.thread.joinable() && w.finished)
        w.thread.join();
    if (w.thread.joinable() || g_startAhead == StartAhead::Running)
        return false;
    Load& l = moduleLoad();
    std::unique_lock lock(l.mutex);
    if (l.state == Load::State::Loading)
        return false;
    const Entries* e = l.state == Load::State::Done ? l.entries : nullptr;
    lock.unlock();
    return !e || !e->gstreamerStarting();
}

void prepareFileOpen(const QString& path)
{
    OpenAhead& w = openAhead();
    if (w.thread.joinable() || path.isEmpty())
        return;
    w.thread = std::thread([path, &w] {
        if (const Entries* e = entries(); e && !w.cancelled)
            e->prepareFileOpen(path, w.cancelled);
        w.finished = true;
    });
}

void startGStreamerAhead()
{
    // Only in a program whose end knows to leave this thread behind (it set the end check):
    // nobody waits for it. The module's load and GStreamer's start are each waited for, with the
    // end check, by whoever needs them, and endThreads() tells the program's end whether either
    // is still under way.
    if (!g_ending.load())
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        g_startAhead = StartAhead::Running;
        std::thread([] {
            if (const Entries* e = entries())
                e->beginGStreamer();
            g_startAhead = StartAhead::Done;
        }).detach();
    });
}

QStringList listDrives()
{
    const Entries* e = entries();
    return e ? e->listDrives() : QStringList();
}

bool driveReady(const QString& path)
{
    const Entries* e = entries();
    return e && e->driveState(path) == cdrom::DriveState::Ready;
}

std::optional<cdrom::DiscToc> readToc(const QString& path)
{
    const Entries* e = entries();
    return e ? e->readToc(path) : std::nullopt;
}

bool setDoor(const QString& path, bool open)
{
    const Entries* e = entries();
    return e && e->setDoor(path, open);
}

cdrom::CddbResult lookUpDisc(const cdrom::CddbRequest& request)
{
    if (const Entries* e = entries())
        return e->lookUpDisc(request);
    cdrom::CddbResult failed;
    failed.error = QStringLiteral("the media module cannot be loaded");
    return failed;
}

namespace {

// How often a held sound looks whether GStreamer's start is done.
constexpr int kStartLookMs = 50;

} // namespace

LoopingSound::LoopingSound() = default;

LoopingSound::~LoopingSound()
{
    if (m_loop)
        entries()->deleteWaveLoop(m_loop);
}

bool LoopingSound::Play(const QByteArray& image)
{
    if (!m_loop) {
        const Entries* e = entries();
        if (!e)
            return false;
        m_loop = e->newWaveLoop();
    }
    Stop();
    if (!entries()->beginGStreamer())
        return entries()->playWaveLoop(m_loop, image);
    // GStreamer is still starting (on a new account it builds its plug-in registry first): the
    // sound comes once it is ready, and whoever plays it goes on now.
    m_held = image;
    if (!m_startLook) {
        m_startLook = std::make_unique<QTimer>();
        m_startLook->setInterval(kStartLookMs);
        QObject::connect(m_startLook.get(), &QTimer::timeout, [this] { playHeld(); });
    }
    m_startLook->start();
    return true;
}

void LoopingSound::playHeld()
{
    if (!m_held || entries()->beginGStreamer())
        return;
    m_startLook->stop();
    const QByteArray image = std::move(*m_held);
    m_held.reset();
    entries()->playWaveLoop(m_loop, image);
}

void LoopingSound::Stop()
{
    m_held.reset();
    if (m_startLook)
        m_startLook->stop();
    // Never loads the module: a sound that never started has nothing to stop.
    if (m_loop)
        entries()->stopWaveLoop(m_loop);
}

bool LoopingSound::IsPlaying() const
{
    return m_held || (m_loop && entries()->waveLoopPlaying(m_loop));
}

} // namespace platform::media
