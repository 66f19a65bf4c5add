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
# Every report also goes to a file under build-asan/sanitizer-reports/, as a test that starts the
# program and only looks at its exit would not show a report made in that process.
reports="$root/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:log_path=$reports/asan}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan}
# The sanitizers make the code two to three times slower: the tests' bounds on wall time grow
# by ORVALEN_TEST_SLOWDOWN, as on a loaded machine.
ORVALEN_BUILD_DIR="$root/build-asan" ORVALEN_TEST_TIMEOUT=${ORVALEN_TEST_TIMEOUT:-1800} \
    ORVALEN_TEST_SLOWDOWN=${ORVALEN_TEST_SLOWDOWN:-6} bash "$root/scripts/test.sh" "$@"
status=$?
if [ -n "$(ls -A "$reports")" ]; then
    echo "test-asan: sanitizer reports in $reports:" >&2
    for file in "$reports"/*; do
        echo "== $file" >&2
        grep -m 3 -E 'ERROR: AddressSanitizer|runtime error|SUMMARY' "$file" >&2
    done
    [ "$status" -eq 0 ] && status=1
fi
exit $status
