#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each of them for a while
# (default 70 s, or $1 seconds), three at a time; `fuzz.sh 120 fuzz_cue_sheet` runs only the
# targets named after the time. Not part of the normal test run.
# New corpus entries go to build-fuzz/corpus/<target>/; findings to build-fuzz/findings/.
# The shared audio corpus, when present, serves as extra seeds (read only).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVALEN_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-70}
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORVALEN_FUZZ=ON -DORVALEN_BUILD_TESTS=OFF -DORVALEN_BUILD_BENCH=OFF
fi
cmake --build "$build" --target fuzzers --parallel "${ORVALEN_JOBS:-3}"

extra=()
corpus="$root/../shared/corpus"
if [ -d "$corpus" ]; then
    while IFS= read -r dir; do extra+=("$dir"); done < <(find "$corpus" -mindepth 1 -maxdepth 1 -type d)
fi
mkdir -p "$build/findings"
run() {
    local name=$1 seeds=${1#fuzz_}
    mkdir -p "$build/corpus/$seeds"
    local rc=0 audio=("${extra[@]}")
    # The audio corpus means nothing to the cue sheet check and the settings-file reader.
    case $name in fuzz_cue_sheet | fuzz_registry) audio=() ;; esac
    "$build/fuzz/$name" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
        "$build/corpus/$seeds" "$root/fuzz/seeds/$seeds" "${audio[@]}" >"$build/findings/$name.log" 2>&1 || rc=$?
    echo "$name: exit $rc ($(grep -E '^stat::number_of_executed_units' "$build/findings/$name.log" | awk '{print $2}') runs)"
    return $rc
}
status=0
batches=("fuzz_id3v2 fuzz_loadsonginfo fuzz_search_mp3" "fuzz_search_midi fuzz_search_wma fuzz_search_wav"
    "fuzz_cue_sheet fuzz_registry")
[ $# -gt 1 ] && batches=("${*:2}")
for batch in "${batches[@]}"; do
    pids=()
    for name in $batch; do
        run "$name" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
done
exit $status
