/*
 * Plays sector ranges of an audio CD through a GStreamer pipeline and reports the drive's state
 * and the position in sectors. Calls that concern the disc go through checkDisc, which asks the
 * drive, reads the table of contents when a disc has come and drops everything when it has gone.
 * The end of a play or an error is not signalled: it waits on the pipeline's bus until one of the
 * calls runs pumpBus. Stopping, seeking and empty ranges leave no pipeline, just a sector kept for
 * the next play.
 */
#include "CdAudioPlayer.h"

#include <QByteArray>
#include <QFile>

#include <gst/gst.h>

#include "platform/gstreamer/GstOwned.h"

namespace platform::cdaudio {

namespace {

using namespace platform::gstreamer;
using cdrom::kSectorsPerSecond;

// cdiocddasrc's "mode" property: the whole disc as one stream, so that playing runs on from
// one track into the next.
constexpr int kContinuousMode = 1;
// Opening and prerolling a real drive may take a while; an image takes milliseconds.
constexpr GstClockTime kStateTimeout = 10 * GST_SECOND;

GstElement* makeElement(const char* factory)
{
    return gst_element_factory_make(factory, nullptr);
}

// Blocks for up to kStateTimeout. Only a reported failure gives false; a change still under way
// when the time is up passes.
bool waitForState(GstElement* pipeline)
{
    return gst_element_get_state(pipeline, nullptr, nullptr, kStateTimeout) != GST_STATE_CHANGE_FAILURE;
}

} // namespace

void CdAudioPlayer::initGStreamer()
{
    // The static runs the set-up once, however many players are made. GStreamer must be
    // initialised before the factory lookup; rank NONE then keeps cdparanoiasrc out of automatic
    // element choice.
    static const bool done = [] {
        if (!ensureGStreamer())
            return false;
        if (const ObjectPtr<GstElementFactory> paranoia {gst_element_factory_find("cdparanoiasrc")})
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(paranoia.get()), GST_RANK_NONE);
        return true;
    }();
    (void)done;
}

void CdAudioPlayer::setAudioSink(const QString& description)
{
    setAudioSinkDescription(description);
}

// The state behind the player. Playing and Paused go with a live pipeline; whoever resets the
// pipeline must also set run to Stopped.
struct CdAudioPlayer::Impl {
    enum class Run { Stopped, Playing, Paused };

    QString drive;
    // Tells that a drive was chosen, not that a disc is in it.
    bool open = false;
    std::optional<cdrom::DiscToc> toc;
    Run run = Run::Stopped;
    qint32 position = 0; // while stopped; while playing or paused the pipeline knows
    qint32 playStart = 0;
    qint32 playEnd = 0;
    PipelinePtr pipeline;

    // The sector that the continuous stream's time 0 stands for: its first audio track.
    qint32 streamBase() const
    {
        // Needs toc to be set. On a disc with a data track at sector 0 and audio from 20000, time
        // 0 is sector 20000.
        for (const cdrom::TrackEntry& t : toc->tracks) {
            if (t.audio)
                return t.startSector;
        }
        return toc->tracks.isEmpty() ? 0 : toc->tracks.first().startSector;
    }

    void forgetDisc()
    {
        pipeline.reset();
        run = Run::Stopped;
        toc.reset();
        position = 0;
    }

    // Whether a readable disc is there; reads its table of contents when it has just come.
    cdrom::DriveState checkDisc()
    {
        // Asked anew on each call, so a removed disc is noticed at the next one. Ready is returned
        // only with a table that has tracks, which lets callers use tracks.first() unchecked.
        const cdrom::DriveState state = cdrom::CdDrive(drive).state();
        if (state != cdrom::DriveState::Ready) {
            forgetDisc();
            return state;
        }
        if (!toc) {
            toc = cdrom::CdDrive(drive).readToc();
            if (!toc || toc->tracks.isEmpty()) {
                // An unreadable or empty table is dropped, so the next call tries to read it
                // again.
                toc.reset();
                return cdrom::DriveState::NoDisc;
            }
            position = toc->tracks.first().startSector;
        }
        return state;
    }

    // The end of the range, an error or a stream that could not go on stop the play.
    void pumpBus()
    {
        if (!pipeline)
            return;
        const BusPtr bus(gst_element_get_bus(pipeline.get()));
        // Popping does not wait: without a message the loop ends at once and the play goes on.
        while (const MessagePtr message {
            gst_bus_pop_filtered(bus.get(), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))}) {
            // At the end the position is exactly the range's end. After an error it is asked of
            // the pipeline, so this must come before the reset.
            if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS)
                position = playEnd;
            else
                position = streamPosition();
            pipeline.reset();
            run = Run::Stopped;
            break;
        }
    }

    qint32 streamPosition() const
    {
        // Multiplies before dividing to keep the part of a second: 2.5 s at 75 sectors a second is
        // 187 sectors past the base. The clamp keeps the result in the range, and a failed query
        // gives its start.
        gint64 ns = 0;
        if (!pipeline || !gst_element_query_position(pipeline.get(), GST_FORMAT_TIME, &ns) || ns < 0)
            return playStart;
        const qint64 sector = streamBase() + ns * kSectorsPerSecond / qint64(GST_SECOND);
        return qint32(std::clamp<qint64>(sector, playStart, playEnd));
    }

    qint32 currentPosition()
    {
        // First the bus, so that a play that has just ended gives its final sector.
        pumpBus();
        return run == Run::Stopped ? position : streamPosition();
    }

    // Builds the pipeline, prerolls it in PAUSED, seeks to the range and only then plays. The new
    // pipeline stays in p until all steps succeed, so an early return leaves the player stopped,
    // with its stored position unchanged.
    bool startPipeline(qint32 from, qint32 to)
    {
        pipeline.reset();
        run = Run::Stopped;
        PipelinePtr p(adoptElement(gst_pipeline_new(nullptr)).release());
        const ElementPtr src = adoptElement(makeElement("cdiocddasrc"));
        const ElementPtr convert = adoptElement(makeElement("audioconvert"));
        const ElementPtr resample = adoptElement(makeElement("audioresample"));
        const ElementPtr sink = makeAudioSink();
        if (!p || !src || !convert || !resample || !sink)
            return false;
        GstElement* bin = p.get();
        const QByteArray device = QFile::encodeName(drive);
        g_object_set(src.get(), "device", device.constData(), "mode", kContinuousMode, nullptr);
        // The bin takes a reference of its own to each element; ours go at the end of the scope.
        gst_bin_add_many(GST_BIN(bin), src.get(), convert.get(), resample.get(), sink.get(), nullptr);
        if (!gst_element_link_many(src.get(), convert.get(), resample.get(), sink.get(), nullptr))
            return false;
        if (gst_element_set_state(bin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE || !waitForState(bin))
            return false;
        const qint32 base = streamBase();
        // With base 20000, sector 20750 is 750 sectors in, or 10 s at 75 a second.
        const gint64 startNs = gint64(from - base) * gint64(GST_SECOND) / kSectorsPerSecond;
        const gint64 stopNs = gint64(to - base) * gint64(GST_SECOND) / kSectorsPerSecond;
        // The stop time makes the stream end at the range's end, which pumpBus then sees. A
        // flushing seek prerolls again, hence the second wait.
        if (!gst_element_seek(bin, 1.0, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                GST_SEEK_TYPE_SET, startNs, GST_SEEK_TYPE_SET, stopNs)
            || !waitForState(bin))
            return false;
        if (gst_element_set_state(bin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return false;
        pipeline = std::move(p);
        playStart = from;
        playEnd = to;
        position = from;
        run = Run::Playing;
        return true;
    }
};

CdAudioPlayer::CdAudioPlayer()
    : d(std::make_unique<Impl>())
{
    initGStreamer();
}

CdAudioPlayer::~CdAudioPlayer() = default;

// Succeeds for a listed drive even without a disc; a disc put in later is found by checkDisc.
bool CdAudioPlayer::open(const QString& drive)
{
    close();
    if (!cdrom::listDrives().contains(drive))
        return false;
    d->drive = drive;
    d->open = true;
    d->checkDisc();
    return true;
}

void CdAudioPlayer::close()
{
    d->forgetDisc();
    d->open = false;
    d->drive.clear();
}

bool CdAudioPlayer::isOpen() const
{
    return d->open;
}

QString CdAudioPlayer::drive() const
{
    return d->drive;
}

// The pointer leads into the stored table, so it holds only until the disc is forgotten: by a disc
// change, close() or a door call.
const cdrom::DiscToc* CdAudioPlayer::toc()
{
    if (!d->open || d->checkDisc() != cdrom::DriveState::Ready)
        return nullptr;
    return &*d->toc;
}

CdMode CdAudioPlayer::mode()
{
    if (!d->open)
        return CdMode::NotReady;
    switch (d->checkDisc()) {
    case cdrom::DriveState::DoorOpen:
        return CdMode::Open;
    case cdrom::DriveState::Missing:
    case cdrom::DriveState::NoDisc:
        return CdMode::NotReady;
    case cdrom::DriveState::Ready:
        break;
    }
    d->pumpBus();
    switch (d->run) {
    case Impl::Run::Playing:
        return CdMode::Playing;
    case Impl::Run::Paused:
        return CdMode::Paused;
    case Impl::Run::Stopped:
        break;
    }
    return CdMode::Stopped;
}

qint32 CdAudioPlayer::position()
{
    if (!toc())
        return 0;
    return d->currentPosition();
}

// The range must lie between the first track and the lead-out. An empty one starts nothing and
// just moves the stopped position to it.
bool CdAudioPlayer::play(qint32 from, qint32 to)
{
    const cdrom::DiscToc* disc = toc();
    if (!disc || from < disc->tracks.first().startSector || to > disc->leadOutSector || from > to)
        return false;
    if (from == to) {
        d->pipeline.reset();
        d->run = Impl::Run::Stopped;
        d->position = from;
        return true;
    }
    if (!d->startPipeline(from, to)) {
        d->pipeline.reset();
        d->run = Impl::Run::Stopped;
        return false;
    }
    return true;
}

bool CdAudioPlayer::play()
{
    if (!toc())
        return false;
    // Runs pumpBus too, so a play that has just ended counts as stopped in the tests below. From
    // the lead-out the range is empty, and the player stays stopped while true is returned.
    const qint32 from = d->currentPosition();
    if (d->run == Impl::Run::Paused) {
        if (gst_element_set_state(d->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return false;
        d->run = Impl::Run::Playing;
        return true;
    }
    if (d->run == Impl::Run::Playing)
        return true;
    return play(from, d->toc->leadOutSector);
}

// True when already paused, false when stopped. The bus is read first, so a finished play is not
// paused.
bool CdAudioPlayer::pause()
{
    if (!toc())
        return false;
    d->pumpBus();
    if (d->run != Impl::Run::Playing)
        return d->run == Impl::Run::Paused;
    if (gst_element_set_state(d->pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return false;
    d->run = Impl::Run::Paused;
    return true;
}

bool CdAudioPlayer::stop()
{
    if (!toc())
        return false;
    // Taken while the pipeline can still tell it; play() without a range then goes on from here.
    d->position = d->currentPosition();
    d->pipeline.reset();
    d->run = Impl::Run::Stopped;
    return true;
}

// Stops a running play too; the caller must call play() to hear the new place.
bool CdAudioPlayer::seek(qint32 sector)
{
    const cdrom::DiscToc* disc = toc();
    if (!disc || sector < disc->tracks.first().startSector || sector > disc->leadOutSector)
        return false;
    d->pipeline.reset();
    d->run = Impl::Run::Stopped;
    d->position = sector;
    return true;
}

bool CdAudioPlayer::openDoor()
{
    if (!d->open)
        return false;
    // The drive must be free before its tray can move.
    d->forgetDisc();
    cdrom::CdDrive drive(d->drive);
    return drive.openDoor();
}

bool CdAudioPlayer::closeDoor()
{
    if (!d->open)
        return false;
    cdrom::CdDrive drive(d->drive);
    const bool closed = drive.closeDoor();
    // Done even when closing fails, so the next call reads the table again for whatever disc is
    // in.
    d->forgetDisc();
    return closed;
}

} // namespace platform::cdaudio
