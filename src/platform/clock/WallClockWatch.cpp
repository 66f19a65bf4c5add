#include "WallClockWatch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <sys/timerfd.h>
#include <unistd.h>

namespace platform {

WallClockWatch& WallClockWatch::instance()
{
    static QPointer<WallClockWatch> watch;
    if (!watch) {
        watch = new WallClockWatch;
        if (QCoreApplication* app = QCoreApplication::instance())
            watch->setParent(app);
    }
    return *watch;
}

WallClockWatch::WallClockWatch()
{
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0)
        return;
    if (!arm()) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WallClockWatch::readable);
}

WallClockWatch::~WallClockWatch()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

// A timer on the wall clock that never expires, which the kernel cancels whenever that clock is
// set: the descriptor then reads as ECANCELED.
bool WallClockWatch::arm()
{
    itimerspec never {};
    never.it_value.tv_sec = std::numeric_limits<time_t>::max();
    return ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr) == 0;
}

void WallClockWatch::readable()
{
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
    const int error = n < 0 ? errno : 0;
    if (error == EAGAIN || error == EINTR)
        return;
    // Cancelled (or, against all odds, expired): armed again for the next step of the clock.
    arm();
    if (error == ECANCELED)
        Q_EMIT clockSet();
}

} // namespace platform
