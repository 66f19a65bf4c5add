#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each of them for a while
# (default 70 s, or $1 seconds), ORVALEN_FUZZ_PARALLEL of them at a time (default 2, one
# process each); `fuzz.sh 120 fuzz_cue_sheet` runs only the targets named after the time.
# Not part of the normal test run: `fuzz.sh 600` is the ten-minute run of every target.
# New corpus entries go to build-fuzz/corpus/<target>/; findings and logs to build-fuzz/findings/.
# The shared audio corpus, when present, serves as extra seeds (read only): each target gets
# the files of the kinds its reader takes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVALEN_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-70}
parallel=${ORVALEN_FUZZ_PARALLEL:-2}
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORVALEN_FUZZ=ON -DORVALEN_BUILD_TESTS=OFF -DORVALEN_BUILD_BENCH=OFF
fi
cmake --build "$build" --target fuzzers --parallel "${ORVALEN_JOBS:-3}"

# The file kinds each reader takes, as name endings; the cue sheet check and the settings-file
# reader take none of the audio corpus.
kinds() {
    case $1 in
    fuzz_id3v2 | fuzz_search_mp3) echo "mp3 id3 tag" ;;
    fuzz_loadsonginfo) echo "mp3 id3 tag wav" ;;
    fuzz_search_midi | fuzz_midi_events) echo "mid" ;;
    fuzz_search_wma) echo "wma asf" ;;
    fuzz_search_wav) echo "wav" ;;
    esac
}
corpus="$root/../shared/corpus"
# A folder of links to the corpus files of the target's kinds, named after their source folder
# as the same name occurs in several.
extraSeeds() {
    local dir="$build/extra-seeds/${1#fuzz_}" file from kind match=()
    rm -rf "$dir"
    mkdir -p "$dir"
    for kind in $(kinds "$1"); do match+=(-o -iname "*.$kind"); done
    [ -d "$corpus" ] && [ ${#match[@]} -gt 0 ] || return 0
    while IFS= read -r -d '' file; do
        from=${file%/*}
        ln -s "$file" "$dir/${from##*/}-${file##*/}"
    done < <(find "$(cd "$corpus" && pwd)" -mindepth 2 -type f \( "${match[@]:1}" \) -print0)
}

mkdir -p "$build/findings"
run() {
    local name=$1 seeds=${1#fuzz_} rc=0 log="$build/findings/$1.log" started=$SECONDS
    mkdir -p "$build/corpus/$seeds"
    extraSeeds "$name"
    "$build/fuzz/$name" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
        "$build/corpus/$seeds" "$root/fuzz/seeds/$seeds" "$build/extra-seeds/$seeds" >"$log" 2>&1 || rc=$?
    # The figures of the run: executions, seconds, and the coverage of the last status line.
    local runs last
    runs=$(awk '/^stat::number_of_executed_units/ {print $2}' "$log")
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+' || true)
    echo "$name: exit $rc, ${runs:-?} runs in $((SECONDS - started)) s, $last," \
        "corpus folder $(find "$build/corpus/$seeds" -type f | wc -l) files"
    return $rc
}
names=(fuzz_id3v2 fuzz_loadsonginfo fuzz_search_mp3 fuzz_search_midi fuzz_search_wma fuzz_search_wav
    fuzz_cue_sheet fuzz_registry fuzz_midi_events)
[ $# -gt 1 ] && names=("${@:2}")
status=0
running=0
for name in "${names[@]}"; do
    if [ "$running" -ge "$parallel" ]; then
        wait -n || status=1
        running=$((running - 1))
    fi
    run "$name" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
done
exit $status
