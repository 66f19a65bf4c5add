#!/usr/bin/env bash
# Sets up, builds and runs every test.
#
# Starts what the tests need and stops it afterwards, also when a test fails: Xvfb on a free
# display, a PulseAudio server with a real-time null sink, and private settings, data and
# runtime folders so that no test touches a real user's files. Extra arguments go to ctest.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVALEN_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh" || exit 1
bash "$root/scripts/build.sh" || exit 1

work=$(mktemp -d /tmp/orvalen-tests.XXXXXX)
chmod 700 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    if [ -f "$work/runtime/pulse/pid" ]; then
        kill -TERM "$(cat "$work/runtime/pulse/pid")" 2>/dev/null
    fi
    # A stopped server lingers as a zombie for a moment; wait until it is gone or a zombie.
    for pid in "${pids[@]}" ${pulse_pid:-}; do
        for _ in $(seq 1 50); do
            stat=$(ps -o stat= -p "$pid" 2>/dev/null | tr -d ' ')
            [ -z "$stat" ] || [ "${stat:0:1}" = Z ] && break
            sleep 0.1
        done
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work"/{runtime,config,data,xdg-config,xdg-data,home}
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export XDG_CONFIG_HOME="$work/xdg-config" XDG_DATA_HOME="$work/xdg-data"
export ORVALEN_CONFIG_DIR="$work/config" ORVALEN_DATA_DIR="$work/data"
export ORVALEN_TEST_WORK="$work"
export DBUS_SESSION_BUS_ADDRESS=disabled:
# Nothing of the desktop session that ran this: with Qt's Wayland plug-in installed, a Wayland
# session's variables would change the platform the tests' programs run on. The Wayland test
# starts a compositor of its own.
unset WAYLAND_DISPLAY WAYLAND_SOCKET XDG_SESSION_TYPE
export QT_FONT_DPI=96

# Xvfb on the first free display from :90 up.
display=""
for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$n" ]; then
        display=":$n"
        break
    fi
done
if [ -n "$display" ]; then
    export ORVALEN_TEST_DISPLAY="$display"
    # A window manager, so that windows on the display are activated and focused.
    DISPLAY="$display" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 50); do
        DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
else
    echo "test: Xvfb did not start; tests that need a display will skip" >&2
fi

# PulseAudio with a null sink that runs in real time (norewinds avoids stalls at start and seek).
pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
    --load="module-null-sink sink_name=test_null norewinds=yes" \
    --load="module-native-protocol-unix" \
    --log-target=file:"$work/pulse.log" >/dev/null 2>&1
if [ -f "$work/runtime/pulse/pid" ]; then
    pulse_pid=$(cat "$work/runtime/pulse/pid")
    export PULSE_SERVER="unix:$work/runtime/pulse/native"
else
    echo "test: PulseAudio did not start; tests that need sound will skip" >&2
fi

# A private system bus for every test, so that nothing a test runs can reach the machine's
# logind (the sleep timer's power-off); tests that need logind start a mock on a bus of their own.
dbus-daemon --session --nofork --address="unix:path=$work/system_bus" >"$work/system-bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
    [ -S "$work/system_bus" ] && break
    sleep 0.1
done
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus"

cd "$build" || exit 1
# A test's time bound: 600 s on a machine with a core for every runnable task, more on a machine
# loaded further (the tests' own waits grow with the load in the same way), up to 3,000 s.
cores=$(nproc)
load=$(cut -d' ' -f1 /proc/loadavg)
factor=$(awk -v l="$load" -v c="$cores" 'BEGIN { f = int((l + c - 1) / c); if (f < 1) f = 1; if (f > 5) f = 5; print f }')
ctest --output-on-failure --parallel "${ORVALEN_TEST_JOBS:-$cores}" --timeout "${ORVALEN_TEST_TIMEOUT:-$((600 * factor))}" "$@"
