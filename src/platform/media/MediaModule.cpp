#include "MediaModule.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <dlfcn.h>
#include <thread>

namespace platform::media {

namespace {

const char kModuleFile[] = "orvalen-media.so";

struct Loaded {
    const Entries* entries = nullptr;
    QString failure;
};

// The module's places, first found wins: beside an installed program (bin/ and
// lib/orvalen/), then the build tree the program was built in. No variable of the environment
// chooses a library to load.
QStringList candidates()
{
    QStringList places;
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!exe.isEmpty())
        places << QFileInfo(exe).absolutePath() + QStringLiteral("/../lib/orvalen/") + QLatin1String(kModuleFile);
    places << QStringLiteral(ORVALEN_MEDIA_MODULE_DIR "/") + QLatin1String(kModuleFile);
    return places;
}

Loaded load()
{
    Loaded result;
    QStringList tried;
    for (const QString& place : candidates()) {
        if (!QFileInfo(place).isFile()) {
            tried << place + QStringLiteral(": not there");
            continue;
        }
        // Never unloaded: GStreamer and libpulse keep threads and types for the process's life.
        void* handle = ::dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            tried << QString::fromLocal8Bit(::dlerror());
            continue;
        }
        using EntryFunction = const Entries* (*)();
        const auto entry = reinterpret_cast<EntryFunction>(::dlsym(handle, "orvalen_media_entries"));
        const Entries* entries = entry ? entry() : nullptr;
        if (!entries || entries->version != kModuleVersion) {
            tried << place + QStringLiteral(": not a media module of this build");
            continue;
        }
        result.entries = entries;
        return result;
    }
    result.failure = tried.join(QStringLiteral("; "));
    std::fprintf(stderr,
        "orvalen: the media module cannot be loaded (%s); files, discs and the mixer are not available\n",
        qPrintable(result.failure));
    return result;
}

const Loaded& loaded()
{
    static const Loaded once = load();
    return once;
}

// The thread of the file opened ahead: stopped and joined as the program ends, so it never runs on while
// the process is taken down.
struct OpenAhead {
    ~OpenAhead()
    {
        cancelled = true;
        if (thread.joinable())
            thread.join();
    }
    std::atomic<bool> cancelled {false};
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
    return loaded().entries;
}

void prepareFileOpen(const QString& path)
{
    OpenAhead& w = openAhead();
    if (w.thread.joinable() || path.isEmpty())
        return;
    w.thread = std::thread([path, &w] {
        if (const Entries* e = entries(); e && !w.cancelled)
            e->prepareFileOpen(path, w.cancelled);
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
    return entries()->playWaveLoop(m_loop, image);
}

void LoopingSound::Stop()
{
    // Never loads the module: a sound that never started has nothing to stop.
    if (m_loop)
        entries()->stopWaveLoop(m_loop);
}

bool LoopingSound::IsPlaying() const
{
    return m_loop && entries()->waveLoopPlaying(m_loop);
}

} // namespace platform::media
