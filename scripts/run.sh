#!/usr/bin/env bash
# Builds and starts the studio, with the local account service unless a backend address
# is given (--backend-url URL or QUORVANE_BACKEND_URL; see scripts/start-studio.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# Only the two programs (and what they carry): the tests and benchmarks are scripts/test.sh's.
BUILD_TARGETS="quorvane-studio quorvane-tracker" "$root/scripts/build.sh" build
exec "$root/scripts/start-studio.sh" "$@"
