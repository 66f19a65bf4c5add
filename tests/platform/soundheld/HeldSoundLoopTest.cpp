// The alarm's sound loop whose pipeline cannot be stopped: its stop is given up after the
// teardown's bound while the streaming thread still holds a buffer of the sound, and the loop
// goes. Once the thread comes back it reads that buffer, and the source may ask for more: built
// with AddressSanitizer, any read of memory the loop freed ends the test with its report.

#include <QElapsedTimer>
#include <QtEndian>

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/gstreamer/GstOwned.h"
#include "platform/sound/WaveLoop.h"

// A pipeline left behind outlives the test by design; only reads and writes are checked here. The
// sanitizer's runtime asks for its options by this name.
extern "C" const char* __asan_default_options(); // NOLINT(bugprone-reserved-identifier)
extern "C" const char* __asan_default_options() // NOLINT(bugprone-reserved-identifier)
{
    return "detect_leaks=0";
}

namespace gs = platform::gstreamer;

namespace {

// What the held sink saw, shared with the test.
struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool stopped = false; // the stop given up came through to the sink
    quint64 sum = 0; // of the bytes of the buffer it held, read after its release
    gsize size = 0;

    template <typename Done>
    bool waitFor(Done done)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), done);
    }
};

Hold& hold()
{
    static auto* shared = new Hold; // the thread left behind may look at it after the test
    return *shared;
}

// A sink whose streaming thread, at the first buffer, stays until the test releases it,
// whatever the stop asks: a sound server that no longer answers holds it so. Then it reads the
// buffer whole.
struct HeldSink {
    GstBaseSink parent;
};
struct HeldSinkClass {
    GstBaseSinkClass parentClass;
};

GType heldSinkType();

GstFlowReturn renderHeld(GstBaseSink*, GstBuffer* buffer)
{
    Hold& h = hold();
    {
        std::unique_lock lock(h.mutex);
        if (h.entered)
            return GST_FLOW_OK;
        h.entered = true;
        h.changed.notify_all();
        h.changed.wait(lock, [&h] { return h.released; });
    }
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        quint64 sum = 0;
        for (gsize i = 0; i < map.size; ++i)
            sum += map.data[i];
        gst_buffer_unmap(buffer, &map);
        const std::lock_guard lock(h.mutex);
        h.sum = sum;
        h.size = map.size;
    }
    return GST_FLOW_OK;
}

gboolean stopHeld(GstBaseSink*)
{
    Hold& h = hold();
    const std::lock_guard lock(h.mutex);
    h.stopped = true;
    h.changed.notify_all();
    return TRUE;
}

void initHeldSinkClass(gpointer klass, gpointer)
{
    static GstStaticPadTemplate sinkPad
        = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &sinkPad);
    gst_element_class_set_static_metadata(
        GST_ELEMENT_CLASS(klass), "Held sink", "Sink/Audio", "Holds its streaming thread", "Orvalen tests");
    GST_BASE_SINK_CLASS(klass)->render = renderHeld;
    GST_BASE_SINK_CLASS(klass)->stop = stopHeld;
}

void initHeldSink(GTypeInstance* instance, gpointer)
{
    gst_base_sink_set_sync(GST_BASE_SINK(instance), FALSE);
}

GType heldSinkType()
{
    static const GType type = g_type_register_static_simple(GST_TYPE_BASE_SINK, "OrvalenHeldSink",
        sizeof(HeldSinkClass), initHeldSinkClass, sizeof(HeldSink), initHeldSink, GTypeFlags(0));
    return type;
}

QByteArray le(quint32 value, int bytes)
{
    QByteArray b(4, '\0');
    qToLittleEndian(value, b.data());
    return b.left(bytes);
}

// A second of a 16-bit mono sound whose bytes add up to a known sum.
QByteArray waveImage(const QByteArray& samples)
{
    const QByteArray format = le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2);
    const QByteArray chunks = QByteArray("fmt ") + le(quint32(format.size()), 4) + format + QByteArray("data")
        + le(quint32(samples.size()), 4) + samples;
    return QByteArray("RIFF") + le(quint32(4 + chunks.size()), 4) + QByteArray("WAVE") + chunks;
}

} // namespace

TEST(HeldSoundLoop, APipelineLeftBehindReadsItsOwnSoundDataAfterTheLoopIsGone)
{
    ASSERT_TRUE(gs::ensureGStreamer());
    ASSERT_TRUE(gst_element_register(nullptr, "orvalenheldsink", GST_RANK_NONE, heldSinkType()));
    gs::setAudioSinkDescription(QStringLiteral("orvalenheldsink"));

    QByteArray samples(16000, '\0');
    quint64 expectedSum = 0;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        samples[i] = char(i * 7 % 251);
        expectedSum += quint8(samples[i]);
    }
    Hold& h = hold();
    {
        auto loop = std::make_unique<platform::sound::WaveLoop>();
        {
            const QByteArray image = waveImage(samples);
            ASSERT_TRUE(loop->Play(image));
        }
        ASSERT_TRUE(h.waitFor([&h] { return h.entered; })) << "the sink never had a buffer";

        const int before = gs::pipelinesLeftBehind();
        QElapsedTimer taken;
        taken.start();
        loop->Stop();
        EXPECT_GE(taken.elapsed(), gs::kTeardownBoundMs - 50);
        EXPECT_EQ(gs::pipelinesLeftBehind(), before + 1) << "the stop was not given up";
        // The loop, and with it whatever it owned, goes while the thread still holds its buffer.
        loop.reset();
    }
    {
        const std::lock_guard lock(h.mutex);
        h.released = true;
        h.changed.notify_all();
    }
    // The thread comes back, reads its buffer, and the stop given up goes on to its end.
    ASSERT_TRUE(h.waitFor([&h] { return h.stopped; })) << "the pipeline left behind never stopped";
    const std::lock_guard lock(h.mutex);
    EXPECT_EQ(h.size, gsize(samples.size()));
    EXPECT_EQ(h.sum, expectedSum);
}
