#pragma once

#include <QElapsedTimer>

#include <map>
#include <mutex>

#include <pulse/pulseaudio.h>

// Watches the sound server for the moment a process's stream first runs (not corked), from the
// server's own notices: a notice of every stream made or changed is answered with one query of
// that stream. Spawning a client to poll the list costs tens of milliseconds a round on a
// loaded machine, and the start times read that way carry it.
namespace bench {

class StreamWatch {
public:
    // `clock` gives the times handed back; it must outlive the watch.
    explicit StreamWatch(const QElapsedTimer& clock)
        : m_clock(clock)
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "bench stream watch");
        if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        pa_context_set_state_callback(m_context, &StreamWatch::onState, this);
        pa_context_set_subscribe_callback(m_context, &StreamWatch::onEvent, this);
        pa_threaded_mainloop_lock(m_loop);
        if (pa_threaded_mainloop_start(m_loop) < 0) {
            pa_threaded_mainloop_unlock(m_loop);
            return;
        }
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state))
                break;
            pa_threaded_mainloop_wait(m_loop);
        }
        if (pa_context_get_state(m_context) == PA_CONTEXT_READY) {
            if (pa_operation* op = pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr)) {
                pa_operation_unref(op);
                m_ok = true;
            }
        }
        pa_threaded_mainloop_unlock(m_loop);
    }

    ~StreamWatch()
    {
        if (m_loop)
            pa_threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
    }

    StreamWatch(const StreamWatch&) = delete;
    StreamWatch& operator=(const StreamWatch&) = delete;

    bool ok() const { return m_ok; }

    // A clock started at its first use, for a watch and the times it is compared with.
    static const QElapsedTimer& clock()
    {
        static const QElapsedTimer started = [] {
            QElapsedTimer c;
            c.start();
            return c;
        }();
        return started;
    }

    // Milliseconds of the clock when a stream of `pid` was first seen running; -1 when not yet.
    double runningSince(qint64 pid) const
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_firstRunning.find(pid);
        return found == m_firstRunning.end() ? -1 : found->second;
    }

    // Forgets what was seen of `pid`, whose number a later process may get.
    void forget(qint64 pid)
    {
        const std::lock_guard lock(m_mutex);
        m_firstRunning.erase(pid);
    }

private:
    static void onState(pa_context*, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<StreamWatch*>(self)->m_loop, 0);
    }

    static void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self)
    {
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (kind != PA_SUBSCRIPTION_EVENT_NEW && kind != PA_SUBSCRIPTION_EVENT_CHANGE)
            return;
        if (pa_operation* op = pa_context_get_sink_input_info(context, index, &StreamWatch::onInfo, self))
            pa_operation_unref(op);
    }

    static void onInfo(pa_context*, const pa_sink_input_info* info, int eol, void* data)
    {
        if (eol != 0 || !info || info->corked)
            return;
        auto* self = static_cast<StreamWatch*>(data);
        const double now = self->m_clock.nsecsElapsed() / 1e6;
        const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        if (!pid)
            return;
        const std::lock_guard lock(self->m_mutex);
        self->m_firstRunning.try_emplace(QByteArray(pid).toLongLong(), now);
    }

    const QElapsedTimer& m_clock;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ok = false;
    mutable std::mutex m_mutex;
    std::map<qint64, double> m_firstRunning;
};

} // namespace bench
