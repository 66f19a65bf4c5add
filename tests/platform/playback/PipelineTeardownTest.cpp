// A pipeline whose streaming thread never comes back (a parser looping on bytes it cannot read)
// cannot be stopped: GStreamer's stop joins that thread. Its owner lets go of it within the
// teardown's bound and goes on; a pipeline that stops is waited for, so that nothing of it is
// left when its owner is gone.

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Slowdown.h"
#include "platform/gstreamer/GstOwned.h"

namespace gs = platform::gstreamer;

namespace {

// Holds the streaming thread that runs into it until `released`, as a plug-in that loops would.
struct Hold {
    std::atomic<bool> entered {false};
    std::atomic<bool> released {false};
};

GstPadProbeReturn holdThread(GstPad*, GstPadProbeInfo*, gpointer data)
{
    auto* hold = static_cast<Hold*>(data);
    hold->entered = true;
    while (!hold->released)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return GST_PAD_PROBE_OK;
}

gs::PipelinePtr playingPipeline(Hold* hold)
{
    GError* error = nullptr;
    gs::PipelinePtr pipeline(
        GST_ELEMENT(gst_object_ref_sink(gst_parse_launch("fakesrc name=source ! fakesink sync=true", &error))));
    if (error)
        g_error_free(error);
    if (!pipeline)
        return nullptr;
    if (hold) {
        const gs::ElementPtr source(gst_bin_get_by_name(GST_BIN(pipeline.get()), "source"));
        const gs::PadPtr pad(gst_element_get_static_pad(source.get(), "src"));
        gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &holdThread, hold, nullptr);
    }
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    return pipeline;
}

} // namespace

TEST(PipelineTeardown, APipelineThatCannotStopIsLeftBehindWithinTheBoundAndOneThatStopsIsWaitedFor)
{
    ASSERT_TRUE(gs::ensureGStreamer());
    // Static: the thread left holding the pipeline may still look at it after the test.
    static Hold hold;
    {
        gs::PipelinePtr held = playingPipeline(&hold);
        ASSERT_NE(held, nullptr);
        QElapsedTimer waited;
        waited.start();
        while (!hold.entered && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(hold.entered);
        const int before = gs::pipelinesLeftBehind();
        QElapsedTimer taken;
        taken.start();
        held.reset();
        const qint64 ms = taken.elapsed();
        EXPECT_GE(ms, gs::kTeardownBoundMs - 50);
        EXPECT_LT(ms, gs::kTeardownBoundMs + testsupport::slowed(2000));
        EXPECT_EQ(gs::pipelinesLeftBehind(), before + 1);
    }
    {
        gs::PipelinePtr free = playingPipeline(nullptr);
        ASSERT_NE(free, nullptr);
        ASSERT_EQ(gst_element_get_state(free.get(), nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
        GstElement* watched = free.get();
        gst_object_ref(watched);
        const int before = gs::pipelinesLeftBehind();
        free.reset();
        // Stopped by the time its owner is gone: only our own reference is left.
        GstState state = GST_STATE_VOID_PENDING;
        gst_element_get_state(watched, &state, nullptr, 0);
        EXPECT_EQ(state, GST_STATE_NULL);
        EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(watched), 1);
        EXPECT_EQ(gs::pipelinesLeftBehind(), before);
        gst_object_unref(watched);
    }
    // The held thread goes, and with it the pipeline left behind.
    hold.released = true;
}
