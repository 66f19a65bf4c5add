#!/usr/bin/env bash
# Configures and builds Orvalen into ./build (or $ORVALEN_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVALEN_BUILD_DIR:-$root/build}
# Lets ccache reuse objects between clones at different paths.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$build" --parallel "${ORVALEN_JOBS:-$(nproc)}"
