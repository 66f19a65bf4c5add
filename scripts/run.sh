#!/usr/bin/env bash
# Sets up, builds and starts Orvalen. Builds the program and its modules only, into build-run/
# (or $ORVALEN_RUN_BUILD_DIR), with the tests and benchmarks left out: those are the test
# command's (scripts/test.sh), which builds everything into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVALEN_RUN_BUILD_DIR:-$root/build-run}
bash "$root/scripts/setup.sh"
echo "run: building the program and its modules into $build (no tests, no benchmarks)"
ORVALEN_BUILD_DIR=$build bash "$root/scripts/build.sh" -DORVALEN_BUILD_TESTS=OFF -DORVALEN_BUILD_BENCH=OFF
exec "$build/bin/orvalen" "$@"
