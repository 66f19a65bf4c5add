// Runs the MIDI check (the copy the file device plays in place of a MIDI file) over arbitrary
// bytes, with oracles for what a sanitizer cannot see: a copy past its bound, a song longer than
// a day, or a check that takes long. Files of a few dozen bytes once made copies of gigabytes.
#include <QByteArrayView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/mci/MidiEvents.h"

namespace {

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One pass or three over the input, at the sanitizers' pace: far under this for anything the
// fuzzer makes; processor time, so that a busy machine does not count.
constexpr double kLongestCheckSeconds = 2.0;
constexpr qint64 kLongestSongNs = 24LL * 60 * 60 * 1000 * 1000 * 1000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::mci::MidiCheck;
    const double start = threadSeconds();
    const MidiCheck check = platform::mci::checkMidiFile(QByteArrayView(data, qsizetype(size)));
    const double took = threadSeconds() - start;
    if (took > kLongestCheckSeconds) {
        std::fprintf(stderr, "the check of %zu bytes took %.2f s\n", size, took);
        std::abort();
    }
    if (check.kind == MidiCheck::Kind::Playable
        && (check.playable.size() > platform::mci::midiCopyBound(qsizetype(size)) || check.lengthNs > kLongestSongNs
            || check.lengthNs < 0)) {
        std::fprintf(stderr, "a copy of %lld bytes, %lld ns long, from %zu bytes\n",
            static_cast<long long>(check.playable.size()), static_cast<long long>(check.lengthNs), size);
        std::abort();
    }
    return 0;
}
