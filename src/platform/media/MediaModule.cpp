#include "MediaModule.h"

#include <cstdio>
#include <thread>

#include "platform/files/ModuleFiles.h"

namespace platform::media {

namespace {

struct Loaded {
    const Entries* entries = nullptr;
    QString failure;
};

Loaded load()
{
    Loaded result;
    result.entries = files::openModule<Entries>(
        "orvalen-media.so", ORVALEN_MEDIA_MODULE_DIR, "orvalen_media_entries", kModuleVersion, &result.failure);
    if (!result.entries)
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
