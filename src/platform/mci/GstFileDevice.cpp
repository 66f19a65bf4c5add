#include "GstFileDevice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include "MidiEvents.h"
#include "MpegAudioLength.h"
#include "WaveAudioLength.h"
#include "platform/gstreamer/GstOwned.h"

namespace platform::mci {

namespace {

using namespace platform::gstreamer;

// How long an open may take to find out what the file holds. Real files preroll in well under
// a second (a MIDI file loads its sound font, ~0.7 s); the bound only stops a hang.
constexpr GstClockTime kOpenTimeout = 8 * GST_SECOND;
// Bound on waiting for a seek or a state change to settle.
constexpr GstClockTime kSettleTimeout = 2 * GST_SECOND;
// The sink of the sound server, whose errors say the server went away.
constexpr const char* kSoundServerSink = "pulsesink";
// How often a device whose sound server went away looks for it again: a play goes on within a
// few tenths of a second of its return, and an attempt without a server fails at once.
constexpr std::chrono::milliseconds kRestoreInterval(250);
// The least difference between the length given and the decoder's end that counts as another
// length.
constexpr gint64 kLengthSlack = 250 * GST_MSECOND;
// How long a play may run past its end by the system clock before the device ends it itself:
// the decoder's end comes as the sink has played its last piece, a few tenths of a second after
// a seek's flush on a busy machine. A decoder that fails in the middle of a song (the MIDI
// parser at a running status that a SysEx interrupted) or a stream whose clock stood still after
// a seek into its last moments never tells its end, and the playlist waited for it for good.
constexpr qint64 kEndGraceMs = 1000;
// How long a play found short of its end by then is watched for moving on: a stream that
// started late still plays its last moments, one that stands still is over.
constexpr qint64 kStillPlayingMs = 500;

// playbin's flags: subtitles and visualisations are of no use here.
constexpr guint kPlayFlagText = 1u << 2;
constexpr guint kPlayFlagVis = 1u << 3;

QString& videoSinkDescription()
{
    static QString s;
    return s;
}

bool onX11()
{
    return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb");
}

MciError openErrorFrom(GstMessage* msg)
{
    GError* rawError = nullptr;
    gst_message_parse_error(msg, &rawError, nullptr);
    const ErrorPtr error(rawError);
    if (error && error->domain == GST_RESOURCE_ERROR
        && (error->code == GST_RESOURCE_ERROR_NOT_FOUND || error->code == GST_RESOURCE_ERROR_OPEN_READ))
        return kErrFileNotFound;
    return kErrInvalidFile;
}

bool parseCount(const QString& text, qint64& value)
{
    bool ok = false;
    value = text.toLongLong(&ok, 10);
    return ok;
}

constexpr const char* kLightDecoder = "mpg123audiodec";

// The two decoders of MPEG audio come with the same rank, and the decoder chooser then takes the
// first by name: the libav one, whose plugin maps some 180 libraries the first time (a third of
// a second of the first open, before a note is heard). The mpg123 one plays every MPEG-1, -2 and
// -2.5 stream of layers 1 to 3 that it plays, so in this process it comes first. Only a tie is
// broken: a decoder someone ranked higher stays first. Before the first playbin, which reads the
// ranks once. A file of broken frames that it refuses while the other makes something of it is
// opened again without it (openPipeline).
void preferLightMpegAudioDecoder()
{
    const ObjectPtr<GstElementFactory> light(gst_element_factory_find(kLightDecoder));
    const ObjectPtr<GstElementFactory> heavy(gst_element_factory_find("avdec_mp3"));
    if (light && heavy) {
        const guint heavyRank = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(heavy.get()));
        if (gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(light.get())) <= heavyRank)
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(light.get()), heavyRank + 1);
    }
}

bool madeBy(GstObject* object, const char* factoryName)
{
    if (!object || !GST_IS_ELEMENT(object))
        return false;
    GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(object));
    return factory && g_strcmp0(GST_OBJECT_NAME(factory), factoryName) == 0;
}

// The answers of decodebin's "autoplug-select" (its enum is not in an installed header).
constexpr gint kAutoplugTry = 0;
constexpr gint kAutoplugSkip = 2;

// What the decoder chooser of a playbin is making: the element of a file's kind is made from a
// plugin loaded the first time it is needed, and the libav one maps some 180 libraries. On a core
// kept busy by other programs that took 11 s for the first WMA file of a run, and the file was
// called invalid after the open's bound of 8 s. The time an element takes from its choice until
// it is ready (PAUSED) does not count against that bound, up to kMakingTimeout; kept on the
// playbin (kMakingKey).
struct DecoderMaking {
    bool withoutLight = false; // the light MPEG audio decoder is passed over
    std::mutex mutex;
    QByteArray factory; // the element being made, by its factory's name
    gint64 since = 0; // when it was chosen (monotonic µs); 0 when nothing is being made
};
constexpr const char* kMakingKey = "orvalen-decoder-making";
constexpr gint64 kMakingTimeoutUs = 30 * G_USEC_PER_SEC;

void releaseDecoderMaking(gpointer data)
{
    delete static_cast<DecoderMaking*>(data);
}

// The decoder chooser's handler: passes over the light decoder where it is not wanted, and notes
// the element chosen; a "try" lets the handlers after it have their say.
gint onAutoplugSelect(GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer data)
{
    auto* making = static_cast<DecoderMaking*>(data);
    if (making->withoutLight && g_strcmp0(GST_OBJECT_NAME(factory), kLightDecoder) == 0)
        return kAutoplugSkip;
    const std::lock_guard lock(making->mutex);
    making->factory = GST_OBJECT_NAME(factory);
    making->since = g_get_monotonic_time();
    return kAutoplugTry;
}

// How long the element the chooser is making has taken so far (µs), once told by a state change
// of the pipeline's whether it is ready; 0 when nothing is being made.
gint64 makingFor(GstElement* pipeline, GstMessage* stateChange)
{
    auto* making = static_cast<DecoderMaking*>(g_object_get_data(G_OBJECT(pipeline), kMakingKey));
    if (!making)
        return 0;
    const std::lock_guard lock(making->mutex);
    if (making->since == 0)
        return 0;
    const gint64 taken = g_get_monotonic_time() - making->since;
    if (stateChange && madeBy(GST_MESSAGE_SRC(stateChange), making->factory.constData())) {
        GstState state = GST_STATE_NULL;
        gst_message_parse_state_changed(stateChange, nullptr, &state, nullptr);
        if (state >= GST_STATE_PAUSED)
            making->since = 0;
    }
    return taken;
}

// The MIDI parser seeks by going back to the start and letting its events run up to the place
// sought, and the synthesizer after it renders every moment of them only for the sink to throw
// it away: a seek 15 s into a song took over a second of a busy core before a note was heard,
// and one minutes in would take many. The events before the place are given to the synthesizer
// without their times, so that it sets its instruments and controls without rendering; the notes
// still held at the place are given last, and sound from it; those already ended there are left
// out, since each would otherwise sound its release all at once at the place.
struct MidiSeekChase {
    GstClockTime place = 0; // where the current segment starts
    bool beforePlace = false;
    bool discont = false; // a dropped event began the new stretch
    std::map<std::pair<guint8, guint8>, guint8> held; // (channel, key) -> velocity
};

constexpr guint8 kMidiNoteOff = 0x80;
constexpr guint8 kMidiNoteOn = 0x90;
constexpr guint8 kMidiTick = 0xF9;

GstBuffer* untimed(GstBuffer* buffer)
{
    buffer = gst_buffer_make_writable(buffer);
    GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    return buffer;
}

GstPadProbeReturn chaseMidiSeek(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* chase = static_cast<MidiSeekChase*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_BOTH) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            chase->place = segment->format == GST_FORMAT_TIME ? segment->start : 0;
            chase->beforePlace = chase->place > 0;
            chase->held.clear();
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
            chase->beforePlace = false;
            chase->held.clear();
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!chase->beforePlace || !buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    if (GST_BUFFER_PTS(buffer) >= chase->place) {
        // The place is reached: the notes sounding there start, then the play goes on.
        chase->beforePlace = false;
        for (const auto& [note, velocity] : std::exchange(chase->held, {})) {
            const guint8 bytes[] = {guint8(kMidiNoteOn | note.first), note.second, velocity};
            GstBuffer* on = gst_buffer_new_memdup(bytes, sizeof bytes);
            if (gst_pad_push(pad, on) != GST_FLOW_OK)
                break;
        }
        if (std::exchange(chase->discont, false)) {
            buffer = gst_buffer_make_writable(buffer);
            GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
        }
        return GST_PAD_PROBE_OK;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    const guint8 status = map.size > 0 ? map.data[0] : 0;
    const guint8 kind = status & 0xF0;
    const bool note = (kind == kMidiNoteOn || kind == kMidiNoteOff) && map.size >= 3;
    const std::pair<guint8, guint8> key {guint8(status & 0x0F), note ? map.data[1] : 0};
    const guint8 velocity = note ? map.data[2] : 0;
    gst_buffer_unmap(buffer, &map);
    if (note || status == kMidiTick) {
        if (note && kind == kMidiNoteOn && velocity > 0)
            chase->held[key] = velocity;
        else if (note)
            chase->held.erase(key);
        chase->discont = chase->discont || GST_BUFFER_IS_DISCONT(buffer);
        return GST_PAD_PROBE_DROP;
    }
    GST_PAD_PROBE_INFO_DATA(info) = untimed(buffer);
    return GST_PAD_PROBE_OK;
}

void releaseMidiSeekChase(gpointer data)
{
    delete static_cast<MidiSeekChase*>(data);
}

// The sound server's sink times its pipeline by the system clock and places each piece by its
// time at the start or seek, without following the stream's own clock (see kServerBufferUs):
// right after a flush that clock reads a wrapped-around time for a moment. A sink that provided
// the pipeline's clock then had it jump some 4.8 million hours ahead and placed the pieces that
// far ahead in its buffer: the position stood still and the end never came, in about one of four
// plays of a WMA file from its last 120 ms on a busy machine. A sink that followed the system
// clock dropped every piece as late.
void keepTimeBySystemClock(GstElement* sink)
{
    g_object_set(sink, "provide-clock", FALSE, nullptr);
    gst_util_set_object_arg(G_OBJECT(sink), "slave-method", "none");
}

// playbin's handler of each element its decoder chain adds; `making` is the playbin's
// DecoderMaking.
void onDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer making)
{
    if (madeBy(GST_OBJECT(element), "decodebin"))
        g_signal_connect(element, "autoplug-select", G_CALLBACK(onAutoplugSelect), making);
    if (madeBy(GST_OBJECT(element), kSoundServerSink))
        keepTimeBySystemClock(element);
    if (madeBy(GST_OBJECT(element), "midiparse")) {
        if (const PadPtr source {gst_element_get_static_pad(element, "src")})
            gst_pad_add_probe(source.get(),
                GstPadProbeType(
                    GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                chaseMidiSeek, new MidiSeekChase, releaseMidiSeekChase);
    }
}

// The longest MIDI file read whole for its check: a song of hours is a few megabytes.
constexpr qint64 kLongestMidiFile = 64 * 1024 * 1024;
constexpr const char* kFedKey = "orvalen-fed";

void releaseBytes(gpointer data, GClosure*)
{
    g_bytes_unref(static_cast<GBytes*>(data));
}

// The source's first request for data: the whole song, then its end. Once per source.
void feedWholeSong(GstElement* source, guint, gpointer data)
{
    if (g_object_get_data(G_OBJECT(source), kFedKey))
        return;
    g_object_set_data(G_OBJECT(source), kFedKey, source);
    GstBuffer* buffer = gst_buffer_new_wrapped_bytes(static_cast<GBytes*>(data));
    GstFlowReturn flow = GST_FLOW_OK;
    g_signal_emit_by_name(source, "push-buffer", buffer, &flow);
    gst_buffer_unref(buffer);
    g_signal_emit_by_name(source, "end-of-stream", &flow);
}

// playbin's handler of each source it makes (one at every start from the stopped state): the
// application source of a MIDI file is given the checked copy of the song.
void onSourceSetup(GstElement*, GstElement* source, gpointer data)
{
    if (!madeBy(GST_OBJECT(source), "appsrc"))
        return;
    auto* song = static_cast<GBytes*>(data);
    const CapsPtr caps(gst_caps_new_empty_simple("audio/midi"));
    g_object_set(source, "caps", caps.get(), "size", gint64(g_bytes_get_size(song)), nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "format", "bytes");
    gst_util_set_object_arg(G_OBJECT(source), "stream-type", "stream");
    g_signal_connect_data(
        source, "need-data", G_CALLBACK(feedWholeSong), g_bytes_ref(song), &releaseBytes, GConnectFlags(0));
}

// The length of a MIDI song by its own tempo map (MidiCheck::lengthNs), kept on its playbin.
constexpr const char* kMidiLengthKey = "orvalen-midi-length";
// The time a MIDI song's open is given beyond the bound of every open (µs), kept on its playbin:
// the parser reads all its events twice before the first note sounds (once for the length, once
// up to the first note), which for a song of 60 MB took longer than that bound on a busy machine.
// The player opens away from the window's thread (sendOpen), so the window answers meanwhile.
constexpr const char* kMidiAllowanceKey = "orvalen-midi-allowance";
constexpr gint64 kMidiBytesPerAllowedSecond = 2 * 1024 * 1024;

void releaseLength(gpointer data)
{
    delete static_cast<gint64*>(data);
}

// The copy's bytes, owned by the GBytes that hands them to GStreamer: never copied again.
void releaseCopy(gpointer data)
{
    delete static_cast<QByteArray*>(data);
}

// Whether the open is given up: by its own flag, or by the program's end.
bool givenUp(const std::atomic<bool>* cancelled)
{
    return (cancelled && cancelled->load()) || endRequested();
}

// Lets go of a pipeline whose open failed; one given up is not waited for (its parser may be
// in the middle of a song's events, which no stop cuts short).
void dropPipeline(PipelinePtr& pipeline, const std::atomic<bool>* cancelled)
{
    if (givenUp(cancelled) && pipeline)
        stopAndUnrefWithin(pipeline.release(), 0);
    pipeline.reset();
}

// A file's bytes read in pieces, each after a look at the flag: empty when given up.
QByteArray readGivingUp(QFile& file, const std::atomic<bool>* cancelled)
{
    constexpr qint64 kPiece = 1024 * 1024;
    QByteArray bytes;
    bytes.reserve(file.size());
    while (!file.atEnd() && !givenUp(cancelled)) {
        const QByteArray piece = file.read(kPiece);
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    return givenUp(cancelled) ? QByteArray() : bytes;
}

// A MIDI file is played from the copy its check writes (MidiEvents.h), never from the file: the
// parser loops for good on bytes the copy leaves out. The file is mapped, not read into memory,
// and the check runs on the calling thread (the file device's open keeps it off the window's).
bool checkedMidiSongOrThrow(
    const QString& absolutePath, const std::atomic<bool>* cancelled, GBytes*& song, gint64& lengthNs, MciError& error)
{
    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly))
        return true; // the source's own open gives the error
    if (!looksLikeMidi(file.peek(12)))
        return true;
    if (file.size() > kLongestMidiFile) {
        error = kErrInvalidFile;
        return false;
    }
    const qint64 size = file.size();
    QByteArray read;
    uchar* mapped = file.map(0, size);
    if (!mapped)
        read = readGivingUp(file, cancelled);
    const QByteArrayView bytes = mapped ? QByteArrayView(mapped, size) : QByteArrayView(read);
    MidiCheck check = checkMidiFile(bytes, cancelled);
    if (mapped)
        file.unmap(mapped);
    if (check.kind != MidiCheck::Kind::Playable || givenUp(cancelled)) {
        error = kErrInvalidFile;
        return false;
    }
    lengthNs = check.lengthNs;
    auto* copy = new QByteArray(std::move(check.playable));
    song = g_bytes_new_with_free_func(copy->constData(), gsize(copy->size()), &releaseCopy, copy);
    return true;
}

// Sets `song` to that copy and `lengthNs` to the song's length; false with `error` set when the
// file is a MIDI file that cannot be played, or the open was given up (`cancelled`) meanwhile.
// Nothing a file holds ends the program: a failure of any kind, the machine's memory too, refuses
// the file.
bool checkedMidiSong(
    const QString& absolutePath, const std::atomic<bool>* cancelled, GBytes*& song, gint64& lengthNs, MciError& error)
{
    song = nullptr;
    lengthNs = 0;
    try {
        return checkedMidiSongOrThrow(absolutePath, cancelled, song, lengthNs, error);
    } catch (...) {
        if (song)
            g_bytes_unref(song);
        song = nullptr;
        lengthNs = 0;
        error = kErrInvalidFile;
        return false;
    }
}

// A playbin for the file with the given video sink (a still fake one when null) and the audio
// sink of the day; null with `error` set when it cannot be made.
PipelinePtr makePlaybin(const QString& absolutePath, ElementPtr videoSink, const std::atomic<bool>* cancelled,
    MciError& error, bool withoutLightDecoder)
{
    static const bool decoderChosen = (preferLightMpegAudioDecoder(), true);
    Q_UNUSED(decoderChosen);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        error = kErrHardware;
        return nullptr;
    }
    PipelinePtr pipeline(GST_ELEMENT(gst_object_ref_sink(playbin)));
    GBytes* midiSong = nullptr;
    gint64 midiLengthNs = 0;
    if (!checkedMidiSong(absolutePath, cancelled, midiSong, midiLengthNs, error))
        return nullptr;
    auto* making = new DecoderMaking;
    making->withoutLight = withoutLightDecoder;
    g_object_set_data_full(G_OBJECT(playbin), kMakingKey, making, releaseDecoderMaking);
    g_signal_connect(playbin, "deep-element-added", G_CALLBACK(onDeepElementAdded), making);
    if (midiSong) {
        g_signal_connect_data(
            playbin, "source-setup", G_CALLBACK(onSourceSetup), midiSong, &releaseBytes, GConnectFlags(0));
        g_object_set(playbin, "uri", "appsrc://", nullptr);
        if (midiLengthNs > 0)
            g_object_set_data_full(G_OBJECT(playbin), kMidiLengthKey, new gint64(midiLengthNs), &releaseLength);
        const gint64 allowanceUs = gint64(g_bytes_get_size(midiSong)) * G_USEC_PER_SEC / kMidiBytesPerAllowedSecond;
        g_object_set_data_full(G_OBJECT(playbin), kMidiAllowanceKey, new gint64(allowanceUs), &releaseLength);
    } else {
        const GCharPtr uri(gst_filename_to_uri(QFile::encodeName(absolutePath).constData(), nullptr));
        if (!uri) {
            error = kErrFileNotFound;
            return nullptr;
        }
        g_object_set(playbin, "uri", uri.get(), nullptr);
    }
    guint flags = 0;
    g_object_get(playbin, "flags", &flags, nullptr);
    g_object_set(playbin, "flags", flags & ~(kPlayFlagText | kPlayFlagVis), nullptr);
    if (!videoSink)
        videoSink = parseElement(QStringLiteral("fakesink sync=true"));
    g_object_set(playbin, "video-sink", videoSink.get(), nullptr);
    if (const ElementPtr audioSink = makeAudioSink())
        g_object_set(playbin, "audio-sink", audioSink.get(), nullptr);
    return pipeline;
}

// Sound server buffering of the files played without the decoder chooser: the stream asks for
// more a fifth of a second at a time and holds a second, and the decoded sound reaches it in
// pieces of that fifth. With the sink's defaults (10 ms pieces, one per decoded frame) a playing
// file woke the process two hundred times a second; like this, about thirty. Pause, stop and
// seek act on the server's stream at once whatever it holds. The pipeline keeps time by the
// system clock, not by the stream's: after a seek with less than that second left, the stream
// waits for a full buffer before it starts, its clock stands still, and the play never ended.
// The sink is not made to follow the system clock either (no slaving): right after the flush of
// a seek the stream's own clock reads a wrapped-around time for a moment, which the following
// took for a drift of some 280,000 hours, and from then on the sink dropped every piece as late:
// the clock ran on in silence. Left alone, the sink places each piece by its time at the seek,
// and the two clocks drift apart by a few milliseconds a song.
constexpr gint64 kServerBufferUs = 1000000;
constexpr gint64 kServerRequestUs = 200000;
constexpr const char* kDecodedPiece = "1/5";

// The chain that decodes a file of plain MPEG audio or PCM wave without the decoder chooser,
// judged by its first bytes; null for any other file, which playbin opens. It is the chain the
// chooser would build for such a file (the tag reader also takes a tag at the end); a file it
// cannot play after all is opened again by playbin.
constexpr const char* kMpegChain = "id3demux ! mpegaudioparse ! mpg123audiodec";
constexpr const char* kWaveChain = "wavparse";
constexpr const char* kWaveChainToTheEnd = "wavparse ignore-length=true";

const char* directDecoderFor(const QString& absolutePath)
{
    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray head = file.read(12);
    if (head.size() < 12)
        return nullptr;
    const auto byte = [&head](int i) { return quint8(head.at(i)); };
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return kWaveChain;
    if (head.startsWith("ID3"))
        return kMpegChain;
    // A frame header: the sync bits, a known version, a layer, a bit rate other than free or
    // bad, and a known sample rate.
    const bool frame = byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0 && (byte(1) & 0x18) != 0x08 && (byte(1) & 0x06) != 0
        && (byte(2) & 0xF0) != 0 && (byte(2) & 0xF0) != 0xF0 && (byte(2) & 0x0C) != 0x0C;
    return frame ? kMpegChain : nullptr;
}

// The sink of a direct pipeline: the one set for the process, or the sound server's with the
// buffering above. The playbin's own sink choice stays as it was.
ElementPtr makeDirectAudioSink()
{
    if (!audioSinkDescription().isEmpty())
        return makeAudioSink();
    ElementPtr sink = adoptElement(gst_element_factory_make("pulsesink", nullptr));
    if (sink) {
        g_object_set(sink.get(), "buffer-time", kServerBufferUs, "latency-time", kServerRequestUs, nullptr);
        keepTimeBySystemClock(sink.get());
    }
    return sink;
}

bool hasProperty(GstElement* element, const char* name)
{
    return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}

// The video streams of a playbin; a direct pipeline has none.
gint videoStreamsOf(GstElement* pipeline)
{
    gint streams = 0;
    if (hasProperty(pipeline, "n-video"))
        g_object_get(pipeline, "n-video", &streams, nullptr);
    return streams;
}

// Names in a direct pipeline.
constexpr const char* kSourceName = "source";
constexpr const char* kVolumeName = "volume";
constexpr const char* kPiecesName = "pieces";

// The first sink of a bin, owned by the bin; null when it has none.
GstElement* firstSinkOf(GstElement* bin)
{
    GstElement* sink = nullptr;
    GstIterator* it = gst_bin_iterate_sinks(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(it, &item) == GST_ITERATOR_OK)
        sink = GST_ELEMENT(g_value_get_object(&item));
    g_value_unset(&item);
    gst_iterator_free(it);
    return sink;
}

// The decoder chain of `decoder` from the file to a sink, as playbin would play it but without
// the chooser, the video side and the queue of its own thread; null when it cannot be made.
PipelinePtr makeDirectPipeline(const QString& absolutePath, const char* decoder)
{
    ElementPtr sink = makeDirectAudioSink();
    if (!sink)
        return nullptr;
    // The volume and the mute go to the sink's own when it has them (the sound server's stream
    // volume, as playbin uses it); otherwise to an element of their own.
    const bool ownVolume = hasProperty(sink.get(), "volume") && hasProperty(sink.get(), "mute");
    const QString description
        = QStringLiteral("filesrc name=%1 ! %2 ! audioconvert ! audioresample%3 ! audiobuffersplit name=%4 "
                         "output-buffer-duration=%5")
              .arg(QLatin1String(kSourceName), QLatin1String(decoder),
                  ownVolume ? QString() : QStringLiteral(" ! volume name=") + QLatin1String(kVolumeName),
                  QLatin1String(kPiecesName), QLatin1String(kDecodedPiece));
    GError* rawError = nullptr;
    GstElement* made
        = gst_parse_launch_full(description.toUtf8().constData(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &rawError);
    const ErrorPtr error(rawError);
    if (!made)
        return nullptr;
    PipelinePtr pipeline(GST_ELEMENT(gst_object_ref_sink(made)));
    if (error || !GST_IS_PIPELINE(made))
        return nullptr;
    const ElementPtr pieces(gst_bin_get_by_name(GST_BIN(made), kPiecesName));
    if (!pieces || !gst_bin_add(GST_BIN(made), sink.get()) || !gst_element_link(pieces.get(), sink.get()))
        return nullptr;
    const ElementPtr source(gst_bin_get_by_name(GST_BIN(made), kSourceName));
    if (!source)
        return nullptr;
    g_object_set(source.get(), "location", QFile::encodeName(absolutePath).constData(), nullptr);
    return pipeline;
}

// Where the volume and the mute of a pipeline are set: playbin itself, or in a direct pipeline
// the volume element or else the sink. Owned by the pipeline.
GstElement* volumeTargetOf(GstElement* pipeline)
{
    if (hasProperty(pipeline, "volume"))
        return pipeline;
    if (GstElement* volume = gst_bin_get_by_name(GST_BIN(pipeline), kVolumeName)) {
        gst_object_unref(volume); // the pipeline holds it
        return volume;
    }
    return firstSinkOf(pipeline);
}

// Takes the pipeline to PAUSED and waits until it has prerolled: kOk, or why the file cannot be
// played. Waits in short slices, so that a set `cancelled` ends the wait soon and the time a
// decoder takes to be made is told apart (DecoderMaking).
MciError preroll(GstElement* pipeline, GstBus* bus, const std::atomic<bool>* cancelled, bool* lightDecoderFailed)
{
    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        MessagePtr msg(gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR));
        return msg ? openErrorFrom(msg.get()) : kErrInvalidFile;
    }
    gint64 deadline = g_get_monotonic_time() + gint64(kOpenTimeout / GST_USECOND);
    if (const auto* allowance = static_cast<const gint64*>(g_object_get_data(G_OBJECT(pipeline), kMidiAllowanceKey)))
        deadline += *allowance;
    for (;;) {
        const gint64 left = deadline - g_get_monotonic_time();
        if (givenUp(cancelled))
            return kErrInvalidFile;
        if (left <= 0) {
            // A decoder still being made holds the deadline back, up to its own bound.
            const gint64 taken = makingFor(pipeline, nullptr);
            if (taken == 0 || taken > kMakingTimeoutUs)
                return kErrInvalidFile;
        }
        // Past the deadline, while a decoder is being made, the wait goes on in whole slices. Short
        // ones: the program's end gives the wait up too.
        const gint64 longestSliceUs = gint64(kEndLookMs) * 1000;
        const gint64 sliceUs = left > 0 ? std::clamp<gint64>(left, 1000, longestSliceUs) : longestSliceUs;
        MessagePtr msg(gst_bus_timed_pop_filtered(bus, GstClockTime(sliceUs) * GST_USECOND,
            GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_STATE_CHANGED)));
        if (!msg)
            continue;
        if (GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_STATE_CHANGED) {
            const gint64 taken = makingFor(pipeline, msg.get());
            // The element is ready: the time it took is given back to the open.
            if (taken > 0 && makingFor(pipeline, nullptr) == 0)
                deadline += taken;
            continue;
        }
        if (GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_ERROR) {
            if (lightDecoderFailed)
                *lightDecoderFailed = madeBy(GST_MESSAGE_SRC(msg.get()), kLightDecoder);
            return openErrorFrom(msg.get());
        }
        if (GST_MESSAGE_SRC(msg.get()) == GST_OBJECT(pipeline))
            return kOk;
    }
}

// Makes and prerolls the direct chain of `decoder`: true when it plays with a length, the
// chain's own or one `lengthKnown` vouches for. A chain that ends before any sound (a wave file
// of another coding) prerolls on the end alone; it has no length, and playbin gives it its due.
bool openDirect(const QString& absolutePath, const char* decoder, const std::atomic<bool>* cancelled,
    PipelinePtr& pipeline, BusPtr& bus, const std::function<bool()>& lengthKnown)
{
    pipeline = makeDirectPipeline(absolutePath, decoder);
    if (!pipeline)
        return false;
    bus.reset(gst_element_get_bus(pipeline.get()));
    gint64 duration = 0;
    if (preroll(pipeline.get(), bus.get(), cancelled, nullptr) == kOk
        && ((gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &duration) && duration > 0) || lengthKnown()))
        return true;
    bus.reset();
    dropPipeline(pipeline, cancelled);
    return false;
}

// Makes and prerolls the pipeline of a file (a direct one, else makePlaybin; preroll);
// `videoSink` gives the video sink of each playbin try. When the light MPEG audio decoder refuses the file, it is tried
// once more without it, so every file the other decoder plays still plays.
MciError openPipeline(const QString& absolutePath, const std::function<ElementPtr()>& videoSink,
    const std::atomic<bool>* cancelled, PipelinePtr& pipeline, BusPtr& bus,
    std::optional<MpegAudioLength>* mpegLength = nullptr)
{
    // A plain MPEG audio or wave file needs neither the chooser nor the video side: its own
    // chain prerolls sooner and plays with fewer wake-ups. Anything it does not play goes the
    // long way, which also gives the error of a file that cannot be played.
    if (const char* decoder = directDecoderFor(absolutePath)) {
        bool opened = false;
        if (decoder == kMpegChain) {
            // Without a Xing frame the chain has no length yet, but the frame headers give it.
            opened = openDirect(absolutePath, decoder, cancelled, pipeline, bus, [&] {
                std::optional<MpegAudioLength> own = mpegAudioLength(absolutePath);
                const bool known = own.has_value();
                if (mpegLength)
                    *mpegLength = own;
                return known;
            });
        } else {
            // A wave file whose sizes are wrong (a RIFF size past the end of the file, a data
            // size never filled in) prerolls without a length, and the parser cannot seek in it;
            // told to take the data to the end of the file it can, and its chunks give the
            // length. Only plain samples, which this chain plays without a decoder.
            opened = openDirect(absolutePath, decoder, cancelled, pipeline, bus, [] { return false; });
            if (!opened && !(cancelled && cancelled->load())) {
                const auto wave = waveAudioLength(absolutePath);
                if (wave && wave->plainSamples && wave->durationNs > 0)
                    opened
                        = openDirect(absolutePath, kWaveChainToTheEnd, cancelled, pipeline, bus, [] { return true; });
            }
        }
        if (opened)
            return kOk;
        if (cancelled && cancelled->load())
            return kErrInvalidFile;
    }
    MciError result = kOk;
    for (const bool withoutLight : {false, true}) {
        pipeline = makePlaybin(absolutePath, videoSink(), cancelled, result, withoutLight);
        if (!pipeline)
            return result;
        bus.reset(gst_element_get_bus(pipeline.get()));
        bool lightFailed = false;
        result = preroll(pipeline.get(), bus.get(), cancelled, &lightFailed);
        if (result == kOk)
            return kOk;
        bus.reset();
        dropPipeline(pipeline, cancelled);
        if (!lightFailed)
            break;
    }
    return result;
}

// Whether the type finders of a playbin found the file to be MPEG audio, alone or behind a tag
// or in a wave file; a direct pipeline has none and is judged by its first bytes.
bool foundAsMpegAudio(GstElement* pipeline)
{
    bool others = false;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstObject* element = GST_OBJECT(g_value_get_object(&item));
        GstCaps* raw = nullptr;
        if (madeBy(element, "typefind"))
            g_object_get(element, "caps", &raw, nullptr);
        const CapsPtr caps(raw);
        if (caps && gst_caps_get_size(caps.get()) > 0) {
            const char* type = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
            others = others
                || !(g_str_equal(type, "audio/mpeg") || g_str_equal(type, "application/x-id3")
                    || g_str_equal(type, "application/x-apetag") || g_str_equal(type, "audio/x-wav"));
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return !others;
}

// Whether an element of the factory is in the pipeline, at any depth.
bool holdsElement(GstElement* pipeline, const char* factoryName)
{
    bool found = false;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        found = madeBy(GST_OBJECT(g_value_get_object(&item)), factoryName);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

// The command line's file, opened ahead on a thread of its own while the program starts
// (prepareFileOpen), until the file device's open takes it. Never destroyed: the thread may
// still hold it while the process ends.
struct PreparedOpen {
    enum class State { Idle, Preparing, Ready, Over }; // Over: taken, failed or let go
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Idle;
    QString path;
    GstElement* pipeline = nullptr; // owned while Ready
};

PreparedOpen& preparedOpen()
{
    static auto* slot = new PreparedOpen;
    return *slot;
}

// How long a prepared file waits to be taken before it is let go (its stream would otherwise
// stay on the sound server for the rest of the run).
constexpr auto kPreparedLifetime = std::chrono::seconds(20);

// The prepared pipeline of `absolutePath`, waiting for a preparation still under way; null when
// there is none (failed, taken already, or another file). The first open of a file ends the
// preparation either way: a prepared file that is not the one opened is let go before the
// other opens, so no paused stream of it stays beside the one that plays.
PipelinePtr takePreparedOpen(const QString& absolutePath, const std::atomic<bool>* cancelled)
{
    PreparedOpen& slot = preparedOpen();
    std::unique_lock lock(slot.mutex);
    if (slot.state == PreparedOpen::State::Idle || slot.state == PreparedOpen::State::Over)
        return nullptr;
    // Waited for in short slices: the program's end gives the wait up, and the preparation with it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kOpenTimeout);
    while (
        slot.state == PreparedOpen::State::Preparing && !givenUp(cancelled) && std::chrono::steady_clock::now() < until)
        slot.changed.wait_for(lock, std::chrono::milliseconds(kEndLookMs));
    PipelinePtr pipeline;
    if (slot.state == PreparedOpen::State::Ready)
        pipeline.reset(std::exchange(slot.pipeline, nullptr));
    const bool same = slot.path == absolutePath;
    slot.state = PreparedOpen::State::Over;
    slot.changed.notify_all();
    lock.unlock();
    if (!same)
        pipeline.reset();
    return pipeline;
}

// The end watch's notice, shared with the bus's handler, which runs on the pipeline's threads
// and may still be under way while the device goes.
struct EndNotice {
    std::mutex mutex;
    std::function<void()> notify;
    // The ends and errors the bus's handler took, oldest first, for the device's bookkeeping.
    std::mutex endsMutex;
    std::deque<MessagePtr> ends;

    void send()
    {
        const std::lock_guard lock(mutex);
        if (notify)
            notify();
    }
};

// Sees every message as it is posted: the end of the stream and errors tell the watch at once,
// so nobody needs to poll the position, which would take the sound server's lock each time.
// The handler runs before a message it lets pass is on the bus, and a watch that looked at once
// found no end there and was told nothing more: the player showed a song's last second in
// silence for good. So the handler keeps such a message itself before it tells the watch. A
// message the handler drops is its own (the bus lets go of nothing then): it is kept with the
// bus's reference. One more reference taken here was never given back, and the message held its
// source, the pipeline, and with it everything a song had made, for the rest of the run.
GstBusSyncReply busSyncHandler(GstBus*, GstMessage* msg, gpointer data)
{
    if (GST_MESSAGE_TYPE(msg) != GST_MESSAGE_EOS && GST_MESSAGE_TYPE(msg) != GST_MESSAGE_ERROR)
        return GST_BUS_PASS;
    const std::shared_ptr<EndNotice>& notice = *static_cast<std::shared_ptr<EndNotice>*>(data);
    {
        const std::lock_guard lock(notice->endsMutex);
        notice->ends.emplace_back(msg);
    }
    notice->send();
    return GST_BUS_DROP;
}

void releaseNotice(gpointer data)
{
    delete static_cast<std::shared_ptr<EndNotice>*>(data);
}

class GstFileDevice final : public MciDevice {
public:
    ~GstFileDevice() override;
    MciError open(const OpenParams& p);

    MciError play(const std::optional<QString>& from, const std::optional<QString>& to) override;
    MciError pause() override;
    MciError resume() override;
    MciError stop() override;
    MciError seek(const QString& to) override;
    MciError setTimeFormat(TimeFormat format) override;
    MciError setAudioEnabled(int channel, bool on) override;
    MciError setVolume(int volume) override;
    MciError status(StatusItem item, std::optional<int> track, QString& answer) override;
    MciError whereDestination(QString& answer) override;
    MciError putWindow(const QRect& rect) override;
    bool watchEnd(const std::function<void()>& notify) override;

private:
    enum class Mode { Stopped, Playing, Paused };

    // The length known once the file has prerolled; `mpegLength` is the frame headers' when
    // the open measured them already.
    gint64 lengthAtOpen(const QString& absolutePath, std::optional<MpegAudioLength>& mpegLength);
    void pollBus();
    // The next message of the device's bookkeeping: one on the bus (a length learnt, or an end or
    // error posted before the bus's handler was set), else an end or error the handler kept.
    MessagePtr nextMessage();
    // The stream reached its end: a length the decoder found other than the one given at the
    // open is taken over.
    void takeEndLength();
    // The sound server went away (or would not take the stream): the pipeline lets go of it
    // and the device holds its place until the server is back (restoreOutput).
    void loseOutput();
    // Prerolls the pipeline on the sound server again, at the place held, and plays on when a
    // play was under way; false while the server is still away.
    bool restoreOutput();
    void dropPendingEnd();
    // The play's time by the system clock, from `fromNs` on (a play, a resume, the sound server
    // back), with the end guard set by it; stopped by whatever stops or moves the play.
    void startPlayClock(gint64 fromNs);
    void stopPlayClock();
    gint64 clockPositionNs() const;
    void armEndGuard(qint64 ms);
    // The end guard's look once the play is past its end by the system clock: the end comes
    // unless the stream is still moving towards it.
    void endGuardLook();
    // The play is over at its end without the decoder's word.
    void endByClock();
    void settle() { gst_element_get_state(m_pipeline.get(), nullptr, nullptr, kSettleTimeout); }
    gint64 positionNs();
    qint64 toUnits(gint64 ns) const;
    gint64 fromUnits(qint64 units) const;
    // Parses a position of the current time format; false when it is no number or out of range.
    MciError parsePosition(const QString& text, gint64& ns) const;

    PipelinePtr m_pipeline;
    BusPtr m_bus;
    GstElement* m_overlaySink = nullptr; // owned by the pipeline
    GstElement* m_volumeTarget = nullptr; // owned by the pipeline
    TimeFormat m_format = TimeFormat::Milliseconds;
    bool m_video = false;
    int m_width = 0;
    int m_height = 0;
    int m_fpsN = 0;
    int m_fpsD = 1;
    gint64 m_durationNs = 0;
    Mode m_mode = Mode::Stopped;
    bool m_atEnd = false;
    gint64 m_endNs = 0; // where the current play stops
    gint64 m_lastPosNs = 0; // last position the pipeline gave
    // Prerolled at the start with nothing played or sought since (just opened): a play from
    // the start to the end needs no seek, whose flush would preroll the sink a second time.
    bool m_atFreshStart = false;
    std::shared_ptr<EndNotice> m_endNotice = std::make_shared<EndNotice>();
    // The length came from the file's own frame headers, not from the decoder's estimate.
    bool m_ownLength = false;
    // The sound server is away; m_lastPosNs holds the place and m_mode what was asked for.
    bool m_outputLost = false;
    // The decoder failed while playing: what it made is played out and the end comes by the
    // system clock at the length given.
    bool m_streamFailed = false;
    // The play by the system clock: the place it started from and the time since (invalid while
    // not playing, with the place held).
    gint64 m_playClockFromNs = 0;
    QElapsedTimer m_playClock;
    // The stream's place at the end guard's last look, and when that was on the play's clock.
    std::optional<gint64> m_guardLastPosNs;
    gint64 m_guardLastLookNs = 0;
    // Tries restoreOutput() while the output is lost, and ends a play whose end is not told by
    // the system clock; last, so that they go before the pipeline.
    std::unique_ptr<QTimer> m_restoreTimer;
    std::unique_ptr<QTimer> m_endGuard;
};

GstFileDevice::~GstFileDevice()
{
    {
        const std::lock_guard lock(m_endNotice->mutex);
        m_endNotice->notify = nullptr;
    }
    if (m_bus)
        gst_bus_set_sync_handler(m_bus.get(), nullptr, nullptr, nullptr);
}

MciError GstFileDevice::open(const OpenParams& p)
{
    if (!ensureGStreamer(p.cancelled))
        return givenUp(p.cancelled) ? kErrInvalidFile : kErrHardware;
    const QFileInfo info(p.element);
    if (!info.exists() || !info.isFile() || !info.isReadable())
        return kErrFileNotFound;
    if (info.size() == 0)
        return kErrInvalidFile;

    // The file named on the command line may be open and prerolled already; it is taken as it
    // is when it holds no picture (its sinks are those an open without a window would make).
    if (videoSinkDescription().isEmpty() && audioSinkDescription().isEmpty()) {
        m_pipeline = takePreparedOpen(info.absoluteFilePath(), p.cancelled);
        if (m_pipeline && videoStreamsOf(m_pipeline.get()) > 0)
            m_pipeline.reset();
        if (m_pipeline)
            m_bus.reset(gst_element_get_bus(m_pipeline.get()));
    }

    std::optional<MpegAudioLength> mpegLength;
    if (!m_pipeline) {
        // The picture sink paints the parent window black as it starts, over whatever the
        // program drew there (the audio player's captions): it is given the window only when
        // the file has a picture to show in it, found by opening the file without it first.
        const bool pictureWindow = videoSinkDescription().isEmpty() && p.hasParent && p.parent != 0 && onX11();
        bool intoWindow = false;
        // Never leave the video sink to playbin's choice: on a machine without a display its
        // default picks a sink that crashes the process on a video file.
        auto videoSink = [this, &p, &intoWindow]() -> ElementPtr {
            m_overlaySink = nullptr;
            if (!videoSinkDescription().isEmpty())
                return parseElement(videoSinkDescription());
            if (!intoWindow)
                return nullptr;
            ElementPtr sink = adoptElement(gst_element_factory_make("ximagesink", nullptr));
            if (sink) {
                g_object_set(sink.get(), "handle-events", FALSE, nullptr);
                gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink.get()), guintptr(p.parent));
                m_overlaySink = sink.get();
            }
            return sink;
        };
        if (const MciError e
            = openPipeline(info.absoluteFilePath(), videoSink, p.cancelled, m_pipeline, m_bus, &mpegLength))
            return e;
        if (pictureWindow && videoStreamsOf(m_pipeline.get()) > 0) {
            intoWindow = true;
            m_bus.reset();
            m_pipeline.reset();
            if (const MciError e = openPipeline(info.absoluteFilePath(), videoSink, p.cancelled, m_pipeline, m_bus))
                return e;
        }
    }
    GstElement* pipeline = m_pipeline.get();
    gst_bus_set_sync_handler(m_bus.get(), &busSyncHandler, new std::shared_ptr<EndNotice>(m_endNotice), &releaseNotice);

    m_atFreshStart = true;
    m_durationNs = lengthAtOpen(info.absoluteFilePath(), mpegLength);
    m_endNs = m_durationNs;

    m_volumeTarget = volumeTargetOf(pipeline);
    if (videoStreamsOf(pipeline) > 0) {
        GstPad* rawPad = nullptr;
        g_signal_emit_by_name(pipeline, "get-video-pad", 0, &rawPad);
        const PadPtr pad(rawPad);
        if (pad) {
            if (const CapsPtr caps {gst_pad_get_current_caps(pad.get())}) {
                const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
                int w = 0, h = 0, n = 0, d = 1;
                if (gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h) && w > 0 && h > 0) {
                    m_video = true;
                    m_width = w;
                    m_height = h;
                    if (gst_structure_get_fraction(s, "framerate", &n, &d) && n > 0 && d > 0) {
                        m_fpsN = n;
                        m_fpsD = d;
                    } else {
                        m_fpsN = 25; // a still picture or a variable rate: frames are counted at 25/s
                        m_fpsD = 1;
                    }
                }
            }
        }
    }
    return kOk;
}

gint64 GstFileDevice::lengthAtOpen(const QString& absolutePath, std::optional<MpegAudioLength>& mpegLength)
{
    GstElement* pipeline = m_pipeline.get();
    // A MIDI song lasts as its tempo map says, to the end of its last track.
    if (const auto* midiLength = static_cast<const gint64*>(g_object_get_data(G_OBJECT(pipeline), kMidiLengthKey))) {
        m_ownLength = true;
        return *midiLength;
    }
    // MPEG audio (also inside a wave file): the decoder chain knows the length only from a Xing
    // frame, and estimates it from the first frames' rate otherwise; the frame headers tell. Not
    // in another container (a video's sound track), whose frames are not the file's length.
    if (!mpegLength && holdsElement(pipeline, "mpegaudioparse") && foundAsMpegAudio(pipeline))
        mpegLength = mpegAudioLength(absolutePath);
    if (mpegLength) {
        m_ownLength = true;
        return mpegLength->durationNs;
    }
    gint64 duration = 0;
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
        return duration;
    // A wave file whose data chunk size was never filled in has no length for the parser.
    if (const auto wave = waveAudioLength(absolutePath); wave && wave->durationNs > 0) {
        m_ownLength = true;
        return wave->durationNs;
    }
    return 0;
}

// Takes what the pipeline reported since the last command: the end of the media and errors
// while playing both leave the device stopped.
void GstFileDevice::pollBus()
{
    while (MessagePtr msg {nextMessage()}) {
        if (GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_DURATION_CHANGED) {
            // A length the decoder learns as it goes, where the file's headers gave none.
            gint64 duration = 0;
            if (!m_ownLength && gst_element_query_duration(m_pipeline.get(), GST_FORMAT_TIME, &duration)
                && duration > 0) {
                if (m_endNs >= m_durationNs)
                    m_endNs = duration;
                m_durationNs = duration;
            }
            continue;
        }
        if (GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS) {
            takeEndLength();
            m_atEnd = true;
        } else if (madeBy(GST_MESSAGE_SRC(msg.get()), kSoundServerSink)) {
            loseOutput();
            return;
        } else if ((m_mode != Mode::Stopped && !m_atEnd) || m_atFreshStart) {
            // The decoder gave up in the middle of a play, or ahead of a first one: what it made
            // before is still on its way to the sink and is heard, and the play ends by the
            // system clock at the length the player shows (the end guard is set for it), so
            // that a playlist goes on.
            m_streamFailed = true;
            continue;
        } else {
            m_lastPosNs = positionNs();
        }
        stopPlayClock();
        if (m_mode != Mode::Stopped)
            gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
        m_mode = Mode::Stopped;
    }
}

MessagePtr GstFileDevice::nextMessage()
{
    if (MessagePtr msg {gst_bus_pop_filtered(
            m_bus.get(), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_DURATION_CHANGED))})
        return msg;
    const std::lock_guard lock(m_endNotice->endsMutex);
    if (m_endNotice->ends.empty())
        return nullptr;
    MessagePtr msg = std::move(m_endNotice->ends.front());
    m_endNotice->ends.pop_front();
    return msg;
}

void GstFileDevice::takeEndLength()
{
    if (m_endNs < m_durationNs)
        return; // a play that stopped short of the end by request
    gint64 end = 0;
    if (!gst_element_query_position(m_pipeline.get(), GST_FORMAT_TIME, &end) || end <= 0)
        end = m_lastPosNs;
    // The decoder's end and the length given differ by a few milliseconds of encoder padding
    // in most files; only a real difference (a file cut off, a wrong header) is taken over.
    const gint64 slack = std::max<gint64>(kLengthSlack, m_durationNs / 100);
    if (end > 0 && std::abs(end - m_durationNs) > slack)
        m_durationNs = end;
    m_endNs = m_durationNs;
}

void GstFileDevice::startPlayClock(gint64 fromNs)
{
    m_playClockFromNs = fromNs;
    m_playClock.start();
    m_guardLastPosNs.reset();
    armEndGuard(std::max<gint64>(m_endNs - fromNs, 0) / gint64(GST_MSECOND));
}

void GstFileDevice::stopPlayClock()
{
    if (m_playClock.isValid()) {
        m_playClockFromNs = clockPositionNs();
        m_playClock.invalidate();
    }
    if (m_endGuard)
        m_endGuard->stop();
}

gint64 GstFileDevice::clockPositionNs() const
{
    if (!m_playClock.isValid())
        return m_playClockFromNs;
    return std::min(m_playClockFromNs + gint64(m_playClock.nsecsElapsed()), std::max(m_endNs, m_playClockFromNs));
}

void GstFileDevice::armEndGuard(qint64 ms)
{
    if (!m_endGuard) {
        m_endGuard = std::make_unique<QTimer>();
        m_endGuard->setSingleShot(true);
        // A coarse timer may come a twentieth of its time late: half a minute on a long song.
        m_endGuard->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_endGuard.get(), &QTimer::timeout, [this] { endGuardLook(); });
    }
    m_endGuard->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
}

void GstFileDevice::endGuardLook()
{
    pollBus();
    if (m_mode != Mode::Playing || m_atEnd || m_outputLost || !m_playClock.isValid())
        return;
    if (!m_streamFailed) {
        gint64 pos = -1;
        if (!gst_element_query_position(m_pipeline.get(), GST_FORMAT_TIME, &pos))
            pos = -1;
        const bool firstLook = !m_guardLastPosNs.has_value();
        // Moving on at half its pace or more: a position that stands or creeps is over.
        const gint64 lookedNs = gint64(m_playClock.nsecsElapsed()) - m_guardLastLookNs;
        const bool moving = !firstLook && pos >= 0 && pos < m_endNs && pos - *m_guardLastPosNs >= lookedNs / 2;
        if (firstLook || moving) {
            // At its end by the system clock the decoder is given a moment to tell it; a
            // stream still moving is given the time it has left.
            m_guardLastPosNs = pos;
            m_guardLastLookNs = gint64(m_playClock.nsecsElapsed());
            armEndGuard(
                firstLook ? kEndGraceMs : std::max<qint64>(kStillPlayingMs, (m_endNs - pos) / gint64(GST_MSECOND)));
            return;
        }
    }
    endByClock();
}

void GstFileDevice::endByClock()
{
    stopPlayClock();
    gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
    m_atEnd = true;
    m_mode = Mode::Stopped;
    m_endNotice->send();
}

void GstFileDevice::loseOutput()
{
    stopPlayClock();
    if (!m_outputLost)
        m_lastPosNs = positionNs();
    m_outputLost = true;
    m_atFreshStart = false;
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    if (!m_restoreTimer) {
        m_restoreTimer = std::make_unique<QTimer>();
        m_restoreTimer->setInterval(kRestoreInterval);
        QObject::connect(m_restoreTimer.get(), &QTimer::timeout, [this] { restoreOutput(); });
    }
    m_restoreTimer->start();
}

bool GstFileDevice::restoreOutput()
{
    GstElement* pipeline = m_pipeline.get();
    const auto givenUp = [pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        return false;
    };
    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return givenUp();
    if (gst_element_get_state(pipeline, nullptr, nullptr, kSettleTimeout) != GST_STATE_CHANGE_SUCCESS)
        return givenUp();
    const bool toEnd = m_endNs >= m_durationNs;
    if (!gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
            GST_SEEK_TYPE_SET, m_lastPosNs, GST_SEEK_TYPE_SET, toEnd ? gint64(GST_CLOCK_TIME_NONE) : m_endNs))
        return givenUp();
    settle();
    if (m_mode == Mode::Playing && gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return givenUp();
    dropPendingEnd();
    m_streamFailed = false;
    m_outputLost = false;
    if (m_mode == Mode::Playing)
        startPlayClock(m_lastPosNs);
    m_restoreTimer->stop();
    // The watch looks again: the play goes on.
    m_endNotice->send();
    return true;
}

// After a flushing seek an end reported for the old segment no longer holds.
void GstFileDevice::dropPendingEnd()
{
    while (MessagePtr msg {gst_bus_pop_filtered(m_bus.get(), GST_MESSAGE_EOS)}) { }
    {
        const std::lock_guard lock(m_endNotice->endsMutex);
        auto& ends = m_endNotice->ends;
        ends.erase(std::remove_if(ends.begin(), ends.end(),
                       [](const MessagePtr& msg) { return GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS; }),
            ends.end());
    }
    m_atEnd = false;
}

gint64 GstFileDevice::positionNs()
{
    if (m_atEnd)
        return m_endNs;
    if (m_outputLost)
        return m_lastPosNs;
    if (m_streamFailed)
        return clockPositionNs();
    gint64 pos = 0;
    if (gst_element_query_position(m_pipeline.get(), GST_FORMAT_TIME, &pos) && pos >= 0) {
        // The file plays on past the length it gave: it is longer, and its end will tell.
        if (pos > m_durationNs && m_mode == Mode::Playing && m_endNs >= m_durationNs) {
            m_durationNs = pos;
            m_endNs = pos;
        }
        m_lastPosNs = std::min(pos, m_durationNs);
    }
    return m_lastPosNs;
}

qint64 GstFileDevice::toUnits(gint64 ns) const
{
    if (ns <= 0)
        return 0;
    if (m_format == TimeFormat::Frames)
        return qint64(gst_util_uint64_scale(guint64(ns), guint64(m_fpsN), guint64(m_fpsD) * GST_SECOND));
    return qint64(ns / GST_MSECOND);
}

gint64 GstFileDevice::fromUnits(qint64 units) const
{
    if (m_format == TimeFormat::Frames)
        return gint64(gst_util_uint64_scale(guint64(units), guint64(m_fpsD) * GST_SECOND, guint64(m_fpsN)));
    return gint64(units) * GST_MSECOND;
}

MciError GstFileDevice::parsePosition(const QString& text, gint64& ns) const
{
    qint64 units = 0;
    if (!parseCount(text, units))
        return kErrBadInteger;
    if (units < 0 || units > toUnits(m_durationNs))
        return kErrOutOfRange;
    ns = units == toUnits(m_durationNs) ? m_durationNs : fromUnits(units);
    return kOk;
}

MciError GstFileDevice::play(const std::optional<QString>& from, const std::optional<QString>& to)
{
    pollBus();
    const bool fresh = std::exchange(m_atFreshStart, false);
    gint64 startNs = positionNs();
    gint64 stopNs = m_durationNs;
    if (from)
        if (const MciError e = parsePosition(*from, startNs))
            return e;
    if (to)
        if (const MciError e = parsePosition(*to, stopNs))
            return e;
    if (startNs > stopNs)
        return kErrOutOfRange;

    GstElement* pipeline = m_pipeline.get();
    if (m_outputLost && startNs < stopNs) {
        // Plays from there once the sound server is back (at once when it is).
        m_atEnd = false;
        m_lastPosNs = startNs;
        m_endNs = stopNs;
        m_mode = Mode::Playing;
        restoreOutput();
        return kOk;
    }
    if (startNs >= stopNs) {
        // Nothing left to play: the device is at the end at once.
        stopPlayClock();
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        m_endNs = stopNs;
        m_atEnd = true;
        m_mode = Mode::Stopped;
        m_endNotice->send();
        return kOk;
    }
    const bool toEnd = stopNs >= m_durationNs;
    if (!(fresh && startNs == 0 && toEnd)) {
        if (!gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME,
                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET, startNs,
                GST_SEEK_TYPE_SET, toEnd ? gint64(GST_CLOCK_TIME_NONE) : stopNs))
            return kErrHardware;
        // The flush starts the decoder anew.
        m_streamFailed = false;
    }
    stopPlayClock();
    dropPendingEnd();
    m_lastPosNs = startNs;
    m_endNs = stopNs;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return kErrHardware;
    settle();
    m_mode = Mode::Playing;
    startPlayClock(startNs);
    return kOk;
}

MciError GstFileDevice::pause()
{
    pollBus();
    if (m_outputLost) {
        if (m_mode == Mode::Playing)
            m_mode = Mode::Paused;
        return kOk;
    }
    if (m_mode == Mode::Playing) {
        stopPlayClock();
        gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
        settle();
        m_mode = Mode::Paused;
    }
    return kOk;
}

MciError GstFileDevice::resume()
{
    pollBus();
    if (m_outputLost) {
        if (m_mode == Mode::Paused) {
            m_mode = Mode::Playing;
            restoreOutput();
        }
        return kOk;
    }
    if (m_mode == Mode::Paused) {
        if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return kErrHardware;
        m_mode = Mode::Playing;
        startPlayClock(positionNs());
    }
    return kOk;
}

MciError GstFileDevice::stop()
{
    pollBus();
    if (m_outputLost) {
        m_mode = Mode::Stopped;
        return kOk;
    }
    if (m_mode != Mode::Stopped) {
        m_lastPosNs = positionNs();
        stopPlayClock();
        gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
        settle();
        m_mode = Mode::Stopped;
    }
    return kOk;
}

MciError GstFileDevice::seek(const QString& to)
{
    pollBus();
    m_atFreshStart = false;
    gint64 ns = 0;
    if (to == QLatin1String("start"))
        ns = 0;
    else if (to == QLatin1String("end"))
        ns = m_durationNs;
    else if (const MciError e = parsePosition(to, ns))
        return e;
    GstElement* pipeline = m_pipeline.get();
    stopPlayClock();
    m_mode = Mode::Stopped;
    if (m_outputLost) {
        m_atEnd = false;
        m_lastPosNs = std::min(ns, m_durationNs);
        m_endNs = m_durationNs;
        return kOk;
    }
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (ns >= m_durationNs) {
        m_endNs = m_durationNs;
        m_atEnd = true;
        m_endNotice->send();
        return kOk;
    }
    if (!gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
            GST_SEEK_TYPE_SET, ns, GST_SEEK_TYPE_SET, gint64(GST_CLOCK_TIME_NONE)))
        return kErrHardware;
    dropPendingEnd();
    m_streamFailed = false;
    m_endNs = m_durationNs;
    m_lastPosNs = ns;
    settle();
    return kOk;
}

MciError GstFileDevice::setTimeFormat(TimeFormat format)
{
    // Frames exist only where there is a picture; audio answers in milliseconds.
    if (format == TimeFormat::Tmsf || (format == TimeFormat::Frames && !m_video))
        return kErrBadTimeFormat;
    m_format = format;
    return kOk;
}

MciError GstFileDevice::setAudioEnabled(int channel, bool on)
{
    if (channel != 0)
        return kErrUnsupportedFunction;
    g_object_set(m_volumeTarget, "mute", on ? FALSE : TRUE, nullptr);
    return kOk;
}

MciError GstFileDevice::setVolume(int volume)
{
    g_object_set(m_volumeTarget, "volume", volume / 1000.0, nullptr);
    return kOk;
}

MciError GstFileDevice::status(StatusItem item, std::optional<int> track, QString& answer)
{
    pollBus();
    if (track && *track != 1)
        return kErrOutOfRange;
    switch (item) {
    case StatusItem::Length:
        answer = QString::number(toUnits(m_durationNs));
        return kOk;
    case StatusItem::Position:
        answer = QString::number(track ? 0 : toUnits(positionNs()));
        return kOk;
    case StatusItem::Mode:
        // A play waiting for the sound server is no play.
        answer = m_outputLost && m_mode == Mode::Playing ? QStringLiteral("not ready")
            : m_mode == Mode::Playing                    ? QStringLiteral("playing")
            : m_mode == Mode::Paused                     ? QStringLiteral("paused")
                                                         : QStringLiteral("stopped");
        return kOk;
    case StatusItem::NumberOfTracks:
    case StatusItem::CurrentTrack:
        answer = QStringLiteral("1");
        return kOk;
    case StatusItem::MediaPresent:
    case StatusItem::Ready:
        answer = QStringLiteral("true");
        return kOk;
    case StatusItem::TimeFormat:
        answer = m_format == TimeFormat::Frames ? QStringLiteral("frames") : QStringLiteral("milliseconds");
        return kOk;
    }
    return kErrUnsupportedFunction;
}

MciError GstFileDevice::whereDestination(QString& answer)
{
    if (!m_video)
        return kErrUnsupportedFunction;
    answer = QStringLiteral("0 0 %1 %2").arg(m_width).arg(m_height);
    return kOk;
}

MciError GstFileDevice::putWindow(const QRect& rect)
{
    if (!m_video)
        return kErrUnsupportedFunction;
    if (m_overlaySink) {
        GstVideoOverlay* overlay = GST_VIDEO_OVERLAY(m_overlaySink);
        gst_video_overlay_set_render_rectangle(overlay, rect.x(), rect.y(), rect.width(), rect.height());
        gst_video_overlay_expose(overlay);
    }
    return kOk;
}

bool GstFileDevice::watchEnd(const std::function<void()>& notify)
{
    {
        const std::lock_guard lock(m_endNotice->mutex);
        m_endNotice->notify = notify;
    }
    // An end (or error) that came before the watch is told at once.
    pollBus();
    if (m_atEnd || m_mode == Mode::Stopped || m_outputLost)
        m_endNotice->send();
    return true;
}

} // namespace

std::unique_ptr<MciDevice> openGstFileDevice(const OpenParams& params, MciError& error)
{
    auto device = std::make_unique<GstFileDevice>();
    error = device->open(params);
    if (error != kOk)
        return nullptr; // the destructor takes the pipeline down
    return device;
}

void prepareFileOpen(const QString& path, const std::atomic<bool>& cancelled, const std::function<void()>& whenPrepared)
{
    PreparedOpen& slot = preparedOpen();
    const QFileInfo info(path);
    {
        const std::lock_guard lock(slot.mutex);
        // One file at a time; a finished one makes room for the next.
        if (slot.state == PreparedOpen::State::Preparing || slot.state == PreparedOpen::State::Ready)
            return;
        slot.state = PreparedOpen::State::Preparing;
        slot.path = info.absoluteFilePath();
    }
    PipelinePtr pipeline;
    if (ensureGStreamer(&cancelled) && info.isFile() && info.isReadable() && info.size() > 0) {
        BusPtr bus;
        openPipeline(
            slot.path, [] { return ElementPtr(); }, &cancelled, pipeline, bus);
    }
    std::unique_lock lock(slot.mutex);
    if (slot.state != PreparedOpen::State::Preparing)
        return; // given up on meanwhile
    slot.state = pipeline ? PreparedOpen::State::Ready : PreparedOpen::State::Over;
    slot.pipeline = pipeline.release();
    slot.changed.notify_all();
    if (whenPrepared && !cancelled.load()) {
        lock.unlock();
        whenPrepared();
        lock.lock();
    }
    // Held for the open until it comes, the program ends, or it is too late to be of use.
    const auto until = std::chrono::steady_clock::now() + kPreparedLifetime;
    while (slot.state == PreparedOpen::State::Ready && !cancelled.load() && std::chrono::steady_clock::now() < until)
        slot.changed.wait_for(lock, std::chrono::milliseconds(50));
    if (slot.state == PreparedOpen::State::Ready) {
        pipeline.reset(std::exchange(slot.pipeline, nullptr));
        slot.state = PreparedOpen::State::Over;
    }
    lock.unlock();
    // `pipeline` goes down here, outside the lock.
}

void setFileVideoSink(const QString& description)
{
    videoSinkDescription() = description;
}

} // namespace platform::mci
