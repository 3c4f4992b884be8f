#!/usr/bin/env bash
# Builds and starts the studio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build
exec "$root/build/quorvane-studio" "$@"
