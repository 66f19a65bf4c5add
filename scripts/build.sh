#!/usr/bin/env bash
# Configures and builds Orvalen into ./build (or $ORVALEN_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVALEN_BUILD_DIR:-$root/build}
# Lets ccache reuse objects between clones at different paths.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# Warnings are errors in CI (CI=true, as .ci/run sets it); a local build keeps them warnings.
werror=OFF
[ "${CI:-}" = true ] && werror=ON
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALEN_WARNINGS_AS_ERRORS=$werror "$@"
elif ! grep -qx "ORVALEN_WARNINGS_AS_ERRORS:BOOL=$werror" "$build/CMakeCache.txt"; then
    cmake "$build" -DORVALEN_WARNINGS_AS_ERRORS=$werror >/dev/null
fi
cmake --build "$build" --parallel "${ORVALEN_JOBS:-$(nproc)}"
