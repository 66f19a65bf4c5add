#!/usr/bin/env bash
# Sets up, builds and starts Orvalen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
exec "${ORVALEN_BUILD_DIR:-$root/build}/bin/orvalen" "$@"
