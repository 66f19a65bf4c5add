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

struct WaveLoop::Pipeline {
    gs::PipelinePtr pipeline;
    WaveData wave;
    // Written only by the streaming thread while the pipeline runs.
    quint64 samplesPushed = 0;

    int bytesPerFrame() const { return wave.channels * wave.bitsPerSample / 8; }

    // Hands the whole sound to the source each time it asks for more, with running time
    // stamps, so that the repeats follow each other without a gap.
    static void needData(GstAppSrc* source, guint, gpointer self)
    {
        auto* p = static_cast<Pipeline*>(self);
        const quint64 frames = quint64(p->wave.samples.size() / p->bytesPerFrame());
        GstBuffer* buffer
            = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<char*>(p->wave.samples.constData()),
                gsize(p->wave.samples.size()), 0, gsize(p->wave.samples.size()), nullptr, nullptr);
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(p->samplesPushed, GST_SECOND, guint64(p->wave.sampleRate));
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(frames, GST_SECOND, guint64(p->wave.sampleRate));
        p->samplesPushed += frames;
        gst_app_src_push_buffer(source, buffer);
    }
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
    auto p = std::make_unique<Pipeline>();
    p->wave = std::move(*wave);

    gs::PipelinePtr pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("alarm-sound"))));
    gs::ElementPtr source = gs::adoptElement(gst_element_factory_make("appsrc", nullptr));
    gs::ElementPtr convert = gs::adoptElement(gst_element_factory_make("audioconvert", nullptr));
    gs::ElementPtr resample = gs::adoptElement(gst_element_factory_make("audioresample", nullptr));
    gs::ElementPtr sink = gs::makeAudioSink();
    if (!pipeline || !source || !convert || !resample || !sink)
        return false;

    const char* format = p->wave.bitsPerSample == 8 ? "U8" : "S16LE";
    const gs::CapsPtr caps(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, format, "rate", G_TYPE_INT,
        p->wave.sampleRate, "channels", G_TYPE_INT, p->wave.channels, "layout", G_TYPE_STRING, "interleaved", nullptr));
    g_object_set(source.get(), "caps", caps.get(), "format", GST_FORMAT_TIME, "stream-type", GST_APP_STREAM_TYPE_STREAM,
        nullptr);
    GstAppSrcCallbacks callbacks {};
    callbacks.need_data = &Pipeline::needData;
    gst_app_src_set_callbacks(GST_APP_SRC(source.get()), &callbacks, p.get(), nullptr);

    GstBin* bin = GST_BIN(pipeline.get());
    for (GstElement* e : {source.get(), convert.get(), resample.get(), sink.get()})
        gst_bin_add(bin, GST_ELEMENT(gst_object_ref(e)));
    if (!gst_element_link_many(source.get(), convert.get(), resample.get(), sink.get(), nullptr))
        return false;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    p->pipeline = std::move(pipeline);
    m_pipeline = std::move(p);
    return true;
}

void WaveLoop::Stop()
{
    // Going to NULL joins the streaming thread, so no callback runs once the pipeline is gone.
    if (m_pipeline)
        m_pipeline->pipeline.reset();
    m_pipeline.reset();
}

bool WaveLoop::IsPlaying() const
{
    return m_pipeline != nullptr;
}

} // namespace platform::sound
