#include "GstOwned.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/utsname.h>

#include "platform/memory/HeapPolicy.h"

namespace platform::gstreamer {

namespace {

QString& sinkDescription()
{
    static QString description;
    return description;
}

QString environmentPath(const char* name, const char* fallbackName)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? qEnvironmentVariable(fallbackName) : value;
}

// The plug-in registry GStreamer reads at its start (its own rule: the environment's, else
// the user's cache, named after the machine).
QString registryFile()
{
    if (QString named = environmentPath("GST_REGISTRY_1_0", "GST_REGISTRY"); !named.isEmpty())
        return named;
    utsname machine {};
    if (uname(&machine) != 0)
        return QString();
    return QString::fromLocal8Bit(g_get_user_cache_dir()) + QStringLiteral("/gstreamer-1.0/registry.")
        + QString::fromLocal8Bit(machine.machine) + QStringLiteral(".bin");
}

// Whether the registry was written after the last change to every folder its plug-ins come
// from (a plug-in installed, replaced or removed changes its folder). Then GStreamer may take
// it as it is: otherwise it looks at every plug-in file, and takes some of them for changed
// whenever the home differs from the one the registry was written in (their extra paths lie
// under it), which loads them all in a helper process and writes the registry anew, a fifth
// of a second before the first sound. A folder of plug-ins of the user's own, or one the
// environment names, always lets GStreamer look.
bool registryCurrent()
{
    if (qEnvironmentVariableIsSet("GST_REGISTRY_UPDATE")
        || !environmentPath("GST_PLUGIN_PATH_1_0", "GST_PLUGIN_PATH").isEmpty()
        || !environmentPath("GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH").isEmpty())
        return false;
    const QFileInfo registry(registryFile());
    if (!registry.isFile())
        return false;
    const QDateTime written = registry.lastModified();
    if (QFileInfo::exists(QString::fromLocal8Bit(g_get_user_data_dir()) + QStringLiteral("/gstreamer-1.0/plugins")))
        return false;
    const QString system = QStringLiteral(ORVALEN_GST_PLUGIN_DIR);
    if (QFileInfo(system).lastModified() >= written)
        return false;
    QDirIterator folders(system, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        folders.next();
        if (folders.fileInfo().lastModified() >= written)
            return false;
    }
    return true;
}

bool startGStreamer()
{
    char program[] = "orvalen";
    char noUpdate[] = "--gst-disable-registry-update";
    char* arguments[] = {program, noUpdate, nullptr};
    int count = registryCurrent() ? 2 : 1;
    char** list = arguments;
    return bool(gst_init_check(&count, &list, nullptr));
}

// GStreamer's start, shared by every thread that needs it. Never destroyed: its thread may still
// be at work while the process ends.
struct Start {
    enum class State { NotBegun, Running, Done };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::NotBegun;
    bool ok = false;
};

Start& start()
{
    static auto* once = new Start;
    return *once;
}

std::atomic<bool (*)()> g_ending {nullptr};

std::atomic<int> g_leftBehind {0};

// One pipeline's stop, shared by the thread that stops it and the one that waits for it.
struct Teardown {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

} // namespace

void stopAndUnref(GstElement* pipeline)
{
    stopAndUnrefWithin(pipeline, kTeardownBoundMs);
}

void stopAndUnrefWithin(GstElement* pipeline, int boundMs)
{
    auto teardown = std::make_shared<Teardown>();
    try {
        std::thread([pipeline, teardown] {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
            {
                const std::lock_guard lock(teardown->mutex);
                teardown->finished = true;
                teardown->done.notify_all();
            }
            // Also for a pipeline left behind, whose stop came late: what it held goes now.
            returnFreedHeap();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: stopped here, as GStreamer wants it stopped.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        returnFreedHeap();
        return;
    }
    if (boundMs <= 0)
        return;
    std::unique_lock lock(teardown->mutex);
    if (!teardown->done.wait_for(
            lock, std::chrono::milliseconds(boundMs), [&teardown] { return teardown->finished; })) {
        if (g_leftBehind.fetch_add(1) == 0)
            std::fprintf(
                stderr, "orvalen: a media pipeline did not stop within %d ms and is left behind\n", kTeardownBoundMs);
    }
}

int pipelinesLeftBehind()
{
    return g_leftBehind.load();
}

namespace {

// Begins the start on its thread unless it has begun; the caller holds the start's lock.
void beginLocked(Start& s)
{
    if (s.state != Start::State::NotBegun)
        return;
    s.state = Start::State::Running;
    std::thread([&s] {
        const bool ok = startGStreamer();
        const std::lock_guard done(s.mutex);
        s.ok = ok;
        s.state = Start::State::Done;
        s.changed.notify_all();
    }).detach();
}

} // namespace

bool beginGStreamer()
{
    Start& s = start();
    const std::lock_guard lock(s.mutex);
    beginLocked(s);
    return s.state == Start::State::Running;
}

bool ensureGStreamer(const std::atomic<bool>* cancelled)
{
    Start& s = start();
    std::unique_lock lock(s.mutex);
    beginLocked(s);
    while (s.state != Start::State::Done) {
        if (endRequested() || (cancelled && cancelled->load()))
            return false;
        s.changed.wait_for(lock, std::chrono::milliseconds(kEndLookMs));
    }
    return s.ok;
}

bool pluginInstalled(const char* fileName)
{
    return QFileInfo(QStringLiteral(ORVALEN_GST_PLUGIN_DIR) + QLatin1Char('/') + QLatin1String(fileName)).isFile();
}

bool gstreamerStarting()
{
    Start& s = start();
    const std::lock_guard lock(s.mutex);
    return s.state == Start::State::Running;
}

void setEndCheck(bool (*ending)())
{
    g_ending = ending;
}

bool endRequested()
{
    bool (*const check)() = g_ending.load();
    return check && check();
}

void setAudioSinkDescription(const QString& description)
{
    sinkDescription() = description;
}

QString audioSinkDescription()
{
    return sinkDescription();
}

ElementPtr parseElement(const QString& description)
{
    GError* rawError = nullptr;
    // A bin whose unlinked pads are ghosted links like one element, also for a description of
    // several elements.
    ElementPtr bin = adoptElement(gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &rawError));
    const ErrorPtr error(rawError);
    if (error || !bin)
        return nullptr;
    // One element is handed out as itself, not wrapped: a playbin uses a sink's own volume only
    // when it gets the sink directly.
    if (GST_BIN_NUMCHILDREN(bin.get()) == 1) {
        auto* only = GST_ELEMENT(GST_BIN_CHILDREN(bin.get())->data);
        ElementPtr element(GST_ELEMENT(gst_object_ref(only)));
        gst_bin_remove(GST_BIN(bin.get()), only);
        return element;
    }
    return bin;
}

ElementPtr makeAudioSink()
{
    const QString description = audioSinkDescription();
    if (description.isEmpty())
        return adoptElement(gst_element_factory_make("autoaudiosink", nullptr));
    return parseElement(description);
}

} // namespace platform::gstreamer
