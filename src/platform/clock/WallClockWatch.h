#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// Tells when the system's wall clock is set: by the user, by a time service stepping it, or by
// the correction after a suspend. Timers run on the steady clock, so a wait measured before such
// a step ends too late (or too early) for a moment named on the wall clock; whoever waits for
// one listens here and measures again.
class WallClockWatch : public QObject {
    Q_OBJECT
public:
    // The program's one watch, made on first use; it lives as long as the application object.
    static WallClockWatch& instance();

    ~WallClockWatch() override;

    // False where the system cannot tell (the signal then never comes).
    bool active() const { return m_fd >= 0; }

Q_SIGNALS:
    void clockSet();

private:
    WallClockWatch();
    bool arm();
    void readable();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
