#!/bin/bash
# Starts the program N times (100 unless given) on a private display with a tray host, with a
# data file holding one playlist of 100,000 rows that the automatic start opens, and reports for
# every start the time from exec to the icon in the tray (the start trace's line, then the icon
# shown in the window report), the slowest, and every start whose icon never came; beside it,
# the same for a bare Qt program that shows a tray icon, started as often in the same run.
#
#   bench/start_many.sh [starts] [build folder]
#
# Not part of the test command: it takes minutes.
set -u
starts=${1:-100}
build=${2:-$(dirname "$0")/../build}
program="$build/bin/orvalen"
bare="$build/bench/bench_bare_tray"
limit_ms=60000
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

for display in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1
DISPLAY=":$display" trayer --edge bottom --align right --height 24 --SetDockType true >/dev/null 2>&1 &
pids+=($!)
sleep 1

mkdir -p "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
cat >"$work/config/user.reg" <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Kestrune\Orvalen\Settings]
"Defined"="Yes"
"ShowSplashScreen"="0"
"AutoStart"="1"
"OpenMinimized"="1"
"AudioPlaylistSelected"="1"
"CddbAccess"="0"
EOF
schema=$(dirname "$0")/../src/resources/Haldenvault.sql
sqlite3 "$work/data/Haldenvault.HVD" <"$schema"
sqlite3 "$work/data/Haldenvault.HVD" "
INSERT INTO PlaylistHeader (PlaylistName, PlaylistType, PlaylistSequence, PlaylistPreventDuplicates,
    PlaylistSortAlphabetically) VALUES ('Everything', 'A', 0, 0, 0);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile)
    SELECT 1, i, 0, '/home/user/Music/Artist ' || (i / 12) || '/Album/' || i || ' - A title of some length.mp3'
    FROM n;"
echo "playlist rows: $(sqlite3 "$work/data/Haldenvault.HVD" 'SELECT count(*) FROM PlaylistFiles')"

export DISPLAY=":$display" QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 DBUS_SESSION_BUS_ADDRESS=disabled:
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/xdg-config" XDG_DATA_HOME="$work/xdg-data"
export ORVALEN_CONFIG_DIR="$work/config" ORVALEN_DATA_DIR="$work/data" ORVALEN_TEST_INSPECT="$work/inspect.txt"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# One start: the time to the line `line` on the program's output, or -1 when it did not come.
time_to_line() {
    local binary=$1 line=$2 stream=$3 out="$work/out.txt"
    : >"$out"
    local started
    started=$(now_ms)
    if [ "$stream" = err ]; then
        ORVALEN_START_TRACE=1 "$binary" 2>"$out" >/dev/null &
    else
        "$binary" >"$out" 2>/dev/null &
    fi
    local pid=$! result=-1
    while [ $(($(now_ms) - started)) -lt $limit_ms ]; do
        if grep -q "$line" "$out"; then
            result=$(($(now_ms) - started))
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.005
    done
    # The icon is really in the tray: the running copy's own report says so.
    if [ "$result" -ge 0 ] && [ "$stream" = err ]; then
        rm -f "$work/inspect.txt"
        "$program" --inspect >/dev/null 2>&1
        grep -q "TrayIcon	shown=1" "$work/inspect.txt" 2>/dev/null || result=-2
        # The automatic start opens the large playlist a second after the icon: each run ends
        # with it open.
        sleep 1.5
    fi
    # The end is not timed here; one that takes longer than a few seconds is cut short (and
    # counted), so that the starts are what this measures.
    kill -TERM "$pid" 2>/dev/null
    local asked
    asked=$(now_ms)
    while kill -0 "$pid" 2>/dev/null && [ $(($(now_ms) - asked)) -lt 3000 ]; do sleep 0.02; done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null
        echo "slow end" >>"$work/slow-ends.txt"
    fi
    wait "$pid" 2>/dev/null
    echo "$result"
}

summary() {
    local name=$1
    shift
    local -a values=("$@")
    local missing=0 slowest=0 sum=0 n=0
    for v in "${values[@]}"; do
        if [ "$v" -lt 0 ]; then
            missing=$((missing + 1))
        else
            n=$((n + 1))
            sum=$((sum + v))
            [ "$v" -gt "$slowest" ] && slowest=$v
        fi
    done
    local median
    median=$(printf '%s\n' "${values[@]}" | grep -v '^-' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    echo "$name: $n of ${#values[@]} starts reached the icon; median ${median:-?} ms, slowest $slowest ms, missing $missing"
}

mine=()
theirs=()
for i in $(seq 1 "$starts"); do
    a=$(time_to_line "$program" "tray icon added" err)
    b=$(time_to_line "$bare" "shown" out)
    mine+=("$a")
    theirs+=("$b")
    echo "start $i: orvalen $a ms, bare $b ms"
done
summary "orvalen (100,000-row playlist)" "${mine[@]}"
summary "bare Qt tray program" "${theirs[@]}"
echo "ends that took over 3 s after SIGTERM (cut short): $(grep -c . "$work/slow-ends.txt" 2>/dev/null || echo 0)"
