#!/usr/bin/env bash
# Builds every target with AddressSanitizer and UndefinedBehaviorSanitizer (the CMake preset
# "asan", into ./build-asan) and runs the whole test suite on it, with what the test command
# starts (Xvfb, PulseAudio, private folders). Extra arguments go to ctest.
#
# Not part of the test command: a second full build and a suite that runs two to three times
# slower would take the test command past 45 minutes on two cores.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$root/build-asan/build.ninja" ]; then
    (cd "$root" && cmake --preset asan) || exit 1
fi
# Leak reports are off: Qt, fontconfig and GStreamer keep caches until exit on purpose, and
# they would fail every test; use-after-free, overflows and undefined behaviour still stop one.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The sanitizers make the code two to three times slower: the tests' bounds on wall time grow
# by ORVALEN_TEST_SLOWDOWN, as on a loaded machine.
ORVALEN_BUILD_DIR="$root/build-asan" ORVALEN_TEST_TIMEOUT=${ORVALEN_TEST_TIMEOUT:-1800} \
    ORVALEN_TEST_SLOWDOWN=${ORVALEN_TEST_SLOWDOWN:-6} exec bash "$root/scripts/test.sh" "$@"
