#include "WaveLoop.h"

#include <QtEndian>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "platform/gstreamer/GstOwned.h"

namespace platform::sound {

namespace gs = platform::gstreamer;

namespace {

constexpr quint16 kPcmFormat = 1;
constexpr qsizetype kChunkHeader = 8;
constexpr qsizetype kFmtMinimum = 16;

quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

} // namespace

std::optional<WaveData> ParseWave(const QByteArray& image)
{
    if (image.size() < 12 || !image.startsWith("RIFF") || image.mid(8, 4) != "WAVE")
        return std::nullopt;
    WaveData wave;
    bool haveFormat = false;
    bool haveData = false;
    qsizetype pos = 12;
    while (pos + kChunkHeader <= image.size()) {
        const char* header = image.constData() + pos;
        const quint32 size = le32(header + 4);
        const qsizetype body = pos + kChunkHeader;
        if (size > quint32(image.size() - body))
            return std::nullopt;
        if (qstrncmp(header, "fmt ", 4) == 0) {
            if (size < kFmtMinimum || le16(image.constData() + body) != kPcmFormat)
                return std::nullopt;
            wave.channels = le16(image.constData() + body + 2);
            wave.sampleRate = int(le32(image.constData() + body + 4));
            wave.bitsPerSample = le16(image.constData() + body + 14);
            haveFormat = true;
        } else if (qstrncmp(header, "data", 4) == 0) {
            wave.samples = image.mid(body, qsizetype(size));
            haveData = true;
        }
        // Chunks are padded to an even length.
        pos = body + qsizetype(size) + qsizetype(size & 1u);
    }
    const bool usable = haveFormat && haveData && (wave.channels == 1 || wave.channels == 2)
        && (wave.bitsPerSample == 8 || wave.bitsPerSample == 16) && wave.sampleRate > 0 && !wave.samples.isEmpty();
    if (!usable)
        return std::nullopt;
    return wave;
}

// What the source reads while the pipeline runs, owned by the source itself: a pipeline whose
// stop is given up (GstOwned.h) runs on after the loop is gone, and its streaming thread may
// still ask for more or play a buffer handed out before. Freed with the source, once the
// pipeline has stopped.
struct LoopFeed {
    GBytes* samples = nullptr; // each buffer holds a reference of its own
    guint64 sampleRate = 0;
    guint64 frames = 0; // in one pass of the sound
    guint64 framesPushed = 0; // written only by the streaming thread

    ~LoopFeed() { g_bytes_unref(samples); }

    // Hands the whole sound to the source each time it asks for more, with running time
    // stamps, so that the repeats follow each other without a gap.
    static void needData(GstAppSrc* source, guint, gpointer data)
    {
        auto* feed = static_cast<LoopFeed*>(data);
        GstBuffer* buffer = gst_buffer_new_wrapped_bytes(feed->samples);
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(feed->framesPushed, GST_SECOND, feed->sampleRate);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(feed->frames, GST_SECOND, feed->sampleRate);
        feed->framesPushed += feed->frames;
        gst_app_src_push_buffer(source, buffer);
    }

    static void release(gpointer data) { delete static_cast<LoopFeed*>(data); }
};

struct WaveLoop::Pipeline {
    gs::PipelinePtr pipeline;
};

WaveLoop::WaveLoop() = default;

WaveLoop::~WaveLoop()
{
    Stop();
}

bool WaveLoop::Play(const QByteArray& image)
{
    Stop();
    std::optional<WaveData> wave = ParseWave(image);
    if (!wave || !gs::ensureGStreamer())
        return false;
    const WaveData& w = *wave;

    gs::PipelinePtr pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("alarm-sound"))));
    gs::ElementPtr source = gs::adoptElement(gst_element_factory_make("appsrc", nullptr));
    gs::ElementPtr convert = gs::adoptElement(gst_element_factory_make("audioconvert", nullptr));
    gs::ElementPtr resample = gs::adoptElement(gst_element_factory_make("audioresample", nullptr));
    gs::ElementPtr sink = gs::makeAudioSink();
    if (!pipeline || !source || !convert || !resample || !sink)
        return false;

    const char* format = w.bitsPerSample == 8 ? "U8" : "S16LE";
    const gs::CapsPtr caps(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, format, "rate", G_TYPE_INT,
        w.sampleRate, "channels", G_TYPE_INT, w.channels, "layout", G_TYPE_STRING, "interleaved", nullptr));
    g_object_set(source.get(), "caps", caps.get(), "format", GST_FORMAT_TIME, "stream-type", GST_APP_STREAM_TYPE_STREAM,
        nullptr);
    auto* feed = new LoopFeed;
    feed->samples = g_bytes_new(w.samples.constData(), gsize(w.samples.size()));
    feed->sampleRate = guint64(w.sampleRate);
    feed->frames = guint64(w.samples.size() / (w.channels * w.bitsPerSample / 8));
    GstAppSrcCallbacks callbacks {};
    callbacks.need_data = &LoopFeed::needData;
    gst_app_src_set_callbacks(GST_APP_SRC(source.get()), &callbacks, feed, &LoopFeed::release);

    GstBin* bin = GST_BIN(pipeline.get());
    for (GstElement* e : {source.get(), convert.get(), resample.get(), sink.get()})
        gst_bin_add(bin, GST_ELEMENT(gst_object_ref(e)));
    if (!gst_element_link_many(source.get(), convert.get(), resample.get(), sink.get(), nullptr))
        return false;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    m_pipeline = std::make_unique<Pipeline>();
    m_pipeline->pipeline = std::move(pipeline);
    return true;
}

void WaveLoop::Stop()
{
    // The stop may be given up with the streaming thread still at work: what that thread reads
    // belongs to the source (LoopFeed), not to this loop.
    m_pipeline.reset();
}

bool WaveLoop::IsPlaying() const
{
    return m_pipeline != nullptr;
}

} // namespace platform::sound
