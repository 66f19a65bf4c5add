// Runs the MIDI check (the copy the file device plays in place of a MIDI file) over arbitrary
// bytes, with oracles for what a sanitizer cannot see: a copy past its bound, a song longer than
// a day, or a check that runs long. Files of a few dozen bytes once made copies of gigabytes.
#include <QByteArrayView>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

#include "platform/mci/MidiEvents.h"

namespace {

// One pass or three over the input, at the sanitizers' pace: far under this for anything the
// fuzzer makes. Processor time of the fuzzing thread, so that a busy machine does not count; the
// check is stopped where it is when the time is up, not waited for.
constexpr time_t kLongestCheckSeconds = 2;
constexpr qint64 kLongestSongNs = 24LL * 60 * 60 * 1000 * 1000 * 1000;

void timeIsUp(int)
{
    static const char message[] = "the MIDI check ran past its time\n";
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
    std::abort();
}

// A timer of the thread's processor time that aborts the run when it goes off.
class CheckTimer {
public:
    CheckTimer()
    {
        struct sigaction action { };
        action.sa_handler = &timeIsUp;
        ::sigaction(SIGRTMIN, &action, nullptr);
        sigevent event {};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGRTMIN;
        if (::timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &m_timer) != 0)
            std::abort();
    }
    void arm(time_t seconds)
    {
        const itimerspec spec {{0, 0}, {seconds, 0}};
        ::timer_settime(m_timer, 0, &spec, nullptr);
    }

private:
    timer_t m_timer {};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::mci::MidiCheck;
    static CheckTimer timer;
    timer.arm(kLongestCheckSeconds);
    const MidiCheck check = platform::mci::checkMidiFile(QByteArrayView(data, qsizetype(size)));
    timer.arm(0);
    if (check.kind == MidiCheck::Kind::Playable
        && (check.playable.size() > platform::mci::midiCopyBound(qsizetype(size)) || check.lengthNs > kLongestSongNs
            || check.lengthNs < 0)) {
        std::fprintf(stderr, "a copy of %lld bytes, %lld ns long, from %zu bytes\n",
            static_cast<long long>(check.playable.size()), static_cast<long long>(check.lengthNs), size);
        std::abort();
    }
    return 0;
}
