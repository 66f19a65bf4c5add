#include "PulseMixer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include <pulse/pulseaudio.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A server that accepts the connection but never answers (stopped, overloaded) must not hang
// the program: a connection or a reply gets this long.
constexpr milliseconds kConnectTimeout {1000};
constexpr milliseconds kReplyTimeout {1000};
// After a server let a call time out, later calls fail at once for a while instead of each
// waiting again: the players read the volume twice a second.
constexpr milliseconds kHoldOffAfterTimeout {3000};
// A count of the outputs taken ahead answers a later count while this fresh.
constexpr milliseconds kCountAheadFreshFor {1000};

// The server resolves this name to its default sink at every request.
constexpr const char* kDefaultSink = "@DEFAULT_SINK@";
constexpr const char* kClientName = "Orvalen";

constexpr qint32 kVolumeMaximum = 65535;
constexpr qint32 kSwitchMaximum = 1;

// Lines of the one mixer device. Each is the default sink; their controls are numbered
// line * kControlsPerLine + kind, so that no control identifier is 0.
struct Line {
    quint32 componentType;
    const char* name;
};
constexpr Line kLines[] = {
    {MixerLineType::Speakers, "Master"},
    {MixerLineType::CompactDisc, "CD"},
    {MixerLineType::WaveOut, "Wave"},
};
constexpr quint32 kLineCount = sizeof(kLines) / sizeof(kLines[0]);
constexpr quint32 kControlsPerLine = 16;
constexpr quint32 kVolumeKind = 1;
constexpr quint32 kMuteKind = 2;

struct LoopDeleter {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextDeleter {
    void operator()(pa_context* context) const
    {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

// One connection to the server with its own main loop, which runs only inside a call.
class Connection {
public:
    explicit Connection(QByteArray server)
        : m_server(std::move(server))
    {
    }

    // Connected and ready, connecting again when the connection was lost.
    bool ensure()
    {
        if (m_context) {
            // Take in what arrived since the last call: a server that went away shows here.
            pump(0);
            if (pa_context_get_state(m_context.get()) == PA_CONTEXT_READY)
                return true;
            drop();
        }
        if (Clock::now() < m_holdOffUntil)
            return false;
        if (!m_loop)
            m_loop.reset(pa_mainloop_new());
        if (!m_loop)
            return false;
        m_context.reset(pa_context_new(pa_mainloop_get_api(m_loop.get()), kClientName));
        if (!m_context)
            return false;
        const char* server = m_server.isEmpty() ? nullptr : m_server.constData();
        if (pa_context_connect(m_context.get(), server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            drop();
            return false;
        }
        const bool ready = runUntil([this] { return pa_context_get_state(m_context.get()) == PA_CONTEXT_READY; },
            Clock::now() + kConnectTimeout);
        if (!ready) {
            if (PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context.get())))
                m_holdOffUntil = Clock::now() + kHoldOffAfterTimeout;
            drop();
        }
        return ready;
    }

    void drop() { m_context.reset(); }
    pa_context* context() const { return m_context.get(); }
    bool lost() const { return !m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context.get())); }

    enum class Outcome { Done, Lost, TimedOut };

    // Waits for an operation to end. On a timeout the connection is dropped (the server is
    // not answering) and later calls are held off for a while.
    Outcome await(pa_operation* operation)
    {
        if (!operation)
            return lost() ? Outcome::Lost : Outcome::Done;
        const bool ended = runUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
            Clock::now() + kReplyTimeout);
        const bool done = ended && pa_operation_get_state(operation) == PA_OPERATION_DONE;
        if (!ended)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        if (done)
            return Outcome::Done;
        if (!ended && !lost()) {
            m_holdOffUntil = Clock::now() + kHoldOffAfterTimeout;
            drop();
            return Outcome::TimedOut;
        }
        drop();
        return Outcome::Lost;
    }

private:
    // Runs the loop until `done` holds, the connection fails or the deadline passes.
    template <typename Done>
    bool runUntil(Done done, Clock::time_point deadline)
    {
        while (!done()) {
            if (lost())
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            if (!pump(static_cast<int>(std::min<long long>(left, INT_MAX))))
                return false;
        }
        return true;
    }

    // One turn of the loop, waiting at most `timeoutUs` for something to happen.
    bool pump(int timeoutUs)
    {
        return pa_mainloop_prepare(m_loop.get(), timeoutUs) >= 0 && pa_mainloop_poll(m_loop.get()) >= 0
            && pa_mainloop_dispatch(m_loop.get()) >= 0;
    }

    QByteArray m_server;
    // The context goes before its loop.
    std::unique_ptr<pa_mainloop, LoopDeleter> m_loop;
    std::unique_ptr<pa_context, ContextDeleter> m_context;
    Clock::time_point m_holdOffUntil {};
};

struct SinkState {
    bool found = false;
    pa_volume_t volume = 0;
    bool mute = false;
};

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    if (eol != 0 || !info)
        return;
    auto* state = static_cast<SinkState*>(userdata);
    state->found = true;
    state->volume = pa_cvolume_max(&info->volume);
    state->mute = info->mute != 0;
}

void onSinkCount(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    if (eol == 0 && info)
        ++*static_cast<int*>(userdata);
}

void onSuccess(pa_context*, int success, void* userdata)
{
    *static_cast<bool*>(userdata) = success != 0;
}

// Runs one request on the connection. When the connection turns out to be lost (the server
// was restarted since the last call), the request is tried once more on a new connection.
template <typename Request>
bool runRequest(Connection& connection, Request request)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connection.ensure())
            return false;
        bool answered = false;
        switch (connection.await(request(connection.context(), answered))) {
        case Connection::Outcome::Done:
            return answered;
        case Connection::Outcome::TimedOut:
            return false;
        case Connection::Outcome::Lost:
            break;
        }
    }
    return false;
}

// Tells of every change of the server's sinks (a volume, a mute, a sink added or gone) and of
// the server itself (its default sink), over a connection of its own whose loop runs on a
// thread of libpulse's: that thread sleeps until the server writes, so a server where nothing
// changes costs nothing. A server that goes away is told as a change too (what is read then
// fails), and is looked for again every few seconds until it answers.
class ChangeWatch {
public:
    ChangeWatch(QByteArray server, std::function<void()> changed)
        : m_server(std::move(server))
        , m_changed(std::move(changed))
        , m_loop(pa_threaded_mainloop_new())
    {
        if (!m_loop)
            return;
        connect();
        if (pa_threaded_mainloop_start(m_loop) < 0) {
            release();
            pa_threaded_mainloop_free(std::exchange(m_loop, nullptr));
        }
    }

    ~ChangeWatch()
    {
        if (!m_loop)
            return;
        // With the loop's thread stopped, nothing of it runs any more and all is freed here.
        pa_threaded_mainloop_stop(m_loop);
        release();
        pa_threaded_mainloop_free(m_loop);
    }

    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

private:
    static constexpr pa_usec_t kRetryUs = 3 * PA_USEC_PER_SEC;

    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(m_loop); }

    void connect()
    {
        m_context = pa_context_new(api(), kClientName);
        if (!m_context) {
            retryLater();
            return;
        }
        pa_context_set_state_callback(m_context, &ChangeWatch::onState, this);
        const char* server = m_server.isEmpty() ? nullptr : m_server.constData();
        if (pa_context_connect(m_context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            retryLater();
    }

    void dropContext()
    {
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(std::exchange(m_context, nullptr));
    }

    void release()
    {
        if (m_retry)
            api()->time_free(std::exchange(m_retry, nullptr));
        dropContext();
    }

    // A context is not freed inside its own callback: the new connection is made from a timer.
    void retryLater()
    {
        if (m_retry)
            return;
        timeval when {};
        pa_timeval_add(pa_gettimeofday(&when), kRetryUs);
        m_retry = api()->time_new(api(), &when, &ChangeWatch::onRetry, this);
    }

    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* userdata)
    {
        auto* self = static_cast<ChangeWatch*>(userdata);
        api->time_free(event);
        self->m_retry = nullptr;
        self->dropContext();
        self->connect();
    }

    static void onState(pa_context* context, void* userdata)
    {
        auto* self = static_cast<ChangeWatch*>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->m_ready = true;
            pa_context_set_subscribe_callback(context, &ChangeWatch::onEvent, self);
            if (pa_operation* op = pa_context_subscribe(context,
                    pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr))
                pa_operation_unref(op);
            // What changed before the watch was in place is read now.
            self->m_changed();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // Told once when a server that answered goes, not at every look for one that is not there.
            if (std::exchange(self->m_ready, false))
                self->m_changed();
            self->retryLater();
            break;
        default:
            break;
        }
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* userdata)
    {
        static_cast<ChangeWatch*>(userdata)->m_changed();
    }

    QByteArray m_server;
    std::function<void()> m_changed;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_time_event* m_retry = nullptr;
    bool m_ready = false;
};

std::optional<quint32> lineIndex(quint32 lineId)
{
    if (lineId < 1 || lineId > kLineCount)
        return std::nullopt;
    return lineId - 1;
}

} // namespace

struct PulseMixer::Impl {
    explicit Impl(const QByteArray& address)
        : server(address)
        , connection(address)
    {
    }
    QByteArray server;
    Connection connection;
    bool open = false;
    std::unique_ptr<ChangeWatch> watch;
};

PulseMixer::PulseMixer(const QByteArray& server)
    : d(std::make_unique<Impl>(server))
{
}

PulseMixer::~PulseMixer() = default;

void PulseMixer::watch(std::function<void()> changed)
{
    d->watch.reset();
    d->watch = std::make_unique<ChangeWatch>(d->server, std::move(changed));
}

void PulseMixer::unwatch()
{
    d->watch.reset();
}

int PulseMixer::deviceCount(const QByteArray& server)
{
    Connection connection(server);
    return connection.ensure() ? 1 : 0;
}

namespace {

struct CountAhead {
    std::optional<int> count;
    Clock::time_point at;
};

// The counts share one lock: the connections kept and the count taken ahead.
std::mutex& countMutex()
{
    static std::mutex mutex;
    return mutex;
}

CountAhead& countAhead()
{
    static auto* ahead = new CountAhead; // never destroyed: any thread
    return *ahead;
}

int countOutputs(const QByteArray& server)
{
    // The outputs are counted before every file a player opens: the count goes over a connection
    // kept for the server, one round trip instead of a new connection's several. A count that
    // fails lets its connection go, so the next one starts afresh with no wait held against it.
    // The default server is the one the environment names at the time of the call.
    static auto* kept = new std::map<QByteArray, std::unique_ptr<Connection>>; // never destroyed: any thread
    const QByteArray key = server.isEmpty() ? qgetenv("PULSE_SERVER") : server;
    std::unique_ptr<Connection>& connection = (*kept)[key];
    if (!connection)
        connection = std::make_unique<Connection>(server);
    int count = 0;
    const bool ok = runRequest(*connection, [&count](pa_context* context, bool& answered) {
        count = 0;
        answered = true;
        return pa_context_get_sink_info_list(context, onSinkCount, &count);
    });
    if (!ok)
        connection.reset();
    return ok ? count : 0;
}

} // namespace

int PulseMixer::outputCount(const QByteArray& server)
{
    const std::lock_guard lock(countMutex());
    if (CountAhead& ahead = countAhead(); server.isEmpty() && ahead.count) {
        const int count = *std::exchange(ahead.count, std::nullopt);
        if (Clock::now() - ahead.at < kCountAheadFreshFor)
            return count;
    }
    return countOutputs(server);
}

void PulseMixer::countOutputsAhead()
{
    const std::lock_guard lock(countMutex());
    const int count = countOutputs(QByteArray());
    countAhead() = CountAhead {count, Clock::now()};
}

bool PulseMixer::open()
{
    d->open = d->connection.ensure();
    return d->open;
}

void PulseMixer::close()
{
    d->connection.drop();
    d->open = false;
}

bool PulseMixer::isOpen() const
{
    return d->open;
}

std::optional<quint32> PulseMixer::lineId(quint32 componentType) const
{
    if (!d->open)
        return std::nullopt;
    for (quint32 i = 0; i < kLineCount; ++i) {
        if (kLines[i].componentType == componentType)
            return i + 1;
    }
    return std::nullopt;
}

std::optional<MixerControlInfo> PulseMixer::lineControl(quint32 lineId, quint32 controlType) const
{
    const auto index = lineIndex(lineId);
    if (!d->open || !index)
        return std::nullopt;
    MixerControlInfo info;
    info.controlType = controlType;
    const QString line = QString::fromLatin1(kLines[*index].name);
    if (controlType == MixerControlType::Volume) {
        info.controlId = lineId * kControlsPerLine + kVolumeKind;
        info.shortName = QStringLiteral("Volume");
        info.name = line + QStringLiteral(" Volume");
        info.maximum = kVolumeMaximum;
    } else if (controlType == MixerControlType::Mute) {
        info.controlId = lineId * kControlsPerLine + kMuteKind;
        info.shortName = QStringLiteral("Mute");
        info.name = line + QStringLiteral(" Mute");
        info.maximum = kSwitchMaximum;
    } else {
        return std::nullopt;
    }
    return info;
}

bool PulseMixer::setControlValue(quint32 controlId, qint32 raw)
{
    if (!d->open || !lineIndex(controlId / kControlsPerLine))
        return false;
    switch (controlId % kControlsPerLine) {
    case kVolumeKind: {
        // One channel: the server scales every channel of the sink with it.
        pa_cvolume volume;
        pa_cvolume_set(&volume, 1, static_cast<pa_volume_t>(std::clamp(raw, 0, kVolumeMaximum)));
        return runRequest(d->connection, [&volume](pa_context* context, bool& answered) {
            return pa_context_set_sink_volume_by_name(context, kDefaultSink, &volume, onSuccess, &answered);
        });
    }
    case kMuteKind:
        return runRequest(d->connection, [raw](pa_context* context, bool& answered) {
            return pa_context_set_sink_mute_by_name(context, kDefaultSink, raw != 0, onSuccess, &answered);
        });
    default:
        return false;
    }
}

std::optional<qint32> PulseMixer::controlValue(quint32 controlId)
{
    const quint32 kind = controlId % kControlsPerLine;
    if (!d->open || !lineIndex(controlId / kControlsPerLine) || (kind != kVolumeKind && kind != kMuteKind))
        return std::nullopt;
    SinkState state;
    const bool ok = runRequest(d->connection, [&state](pa_context* context, bool& answered) {
        state = SinkState();
        answered = true;
        return pa_context_get_sink_info_by_name(context, kDefaultSink, onSinkInfo, &state);
    });
    if (!ok || !state.found)
        return std::nullopt;
    if (kind == kMuteKind)
        return state.mute ? 1 : 0;
    return static_cast<qint32>(std::min<pa_volume_t>(state.volume, kVolumeMaximum));
}

} // namespace platform
