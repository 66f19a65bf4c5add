#pragma once

#include <QString>

#include <atomic>
#include <memory>

#include <gst/gst.h>

// Owners for the GLib and GStreamer objects that the sound devices hold, and the set-up they
// share: GStreamer started once, and one description of the sink every sound goes to.
//
// Each owner releases its object the way GLib wants it released, so no code path (an early
// return, a failed link) leaves a reference behind or releases one twice.
namespace platform::gstreamer {

// Releases an object with the GLib or GStreamer function for its kind; null is left alone.
template <auto Release>
struct Releaser {
    template <typename T>
    void operator()(T* object) const
    {
        if (object)
            Release(object);
    }
};

// An element, bus, pad or factory we hold one plain (not floating) reference to.
template <typename T>
using ObjectPtr = std::unique_ptr<T, Releaser<gst_object_unref>>;
using ElementPtr = ObjectPtr<GstElement>;
using BusPtr = ObjectPtr<GstBus>;
using PadPtr = ObjectPtr<GstPad>;

// A pipeline is taken down to the NULL state before its last reference goes, as GStreamer
// requires of a running one; otherwise its threads would outlive it. That is done on a thread of
// its own, waited for up to kTeardownBound: the stop joins every streaming thread of the
// pipeline, and a plug-in whose thread never comes back (a parser looping on bytes it cannot
// read) held the caller, the window's thread, for good. A pipeline that has not stopped within
// the bound is left to that thread and never waited for again.
void stopAndUnref(GstElement* pipeline);
// The same waiting up to `boundMs`; 0 waits not at all (an open given up: nobody needs it stopped
// before going on).
void stopAndUnrefWithin(GstElement* pipeline, int boundMs);
using PipelinePtr = std::unique_ptr<GstElement, Releaser<stopAndUnref>>;

using MessagePtr = std::unique_ptr<GstMessage, Releaser<gst_message_unref>>;
using CapsPtr = std::unique_ptr<GstCaps, Releaser<gst_caps_unref>>;
using ErrorPtr = std::unique_ptr<GError, Releaser<g_error_free>>;
using GCharPtr = std::unique_ptr<gchar, Releaser<g_free>>;

// Takes a new element, which GStreamer hands out with a floating reference, as a plain one.
inline ElementPtr adoptElement(GstElement* element)
{
    return ElementPtr(element ? GST_ELEMENT(gst_object_ref_sink(element)) : nullptr);
}

// Starts GStreamer on first use; false when it cannot start (then no device can open). The
// start runs on a thread of its own, which nobody waits for at the end: without a plug-in
// registry it builds one, which takes seconds, and longer on a busy machine. A caller waits
// for it only until the end check says the program is ending, or `cancelled` is set, and is
// then told false.
bool ensureGStreamer(const std::atomic<bool>* cancelled = nullptr);
// Begins GStreamer's start on its thread unless it has begun, and returns at once: true while
// the start is under way, false once it is done (ensureGStreamer() then answers without a wait).
bool beginGStreamer();
// Whether the system's plug-in folder holds the plug-in file `fileName`; asks no registry.
bool pluginInstalled(const char* fileName);
// Whether GStreamer's start is under way (begun and not yet done).
bool gstreamerStarting();

// Asked by every wait for GStreamer (its start, a file's open): true once the program is ending,
// which gives the wait up. Set once, before any wait; nothing is asked without it.
void setEndCheck(bool (*ending)());
bool endRequested();
// How often a wait looks at the end check.
constexpr int kEndLookMs = 20;

// How long a pipeline's stop is waited for (stopAndUnref).
constexpr int kTeardownBoundMs = 1000;
// Pipelines whose stop did not end within the bound, so far in this process.
int pipelinesLeftBehind();

// The sink that the file device and the CD player send their sound to, as a launch
// description ("fakesink sync=true", "pulsesink device=…"); empty means the desktop's output
// (autoaudiosink). Tests point it at a sink of their own.
void setAudioSinkDescription(const QString& description);
QString audioSinkDescription();

// A new element, or a bin with ghost pads for a description of several, from a launch
// description; null when the description does not parse.
ElementPtr parseElement(const QString& description);
// A new audio sink after audioSinkDescription(); null when it cannot be made.
ElementPtr makeAudioSink();

} // namespace platform::gstreamer
