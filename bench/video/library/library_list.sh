#!/usr/bin/env bash
# The clip list with a large library: bench/video/library/library_list.sh [clips] (default 10000).
# Uses the existing build/ (scripts/build.sh build); runs under Xvfb with fresh directories.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
export QUORVANE_STUDIO_BIN=${QUORVANE_STUDIO_BIN:-$root/build/quorvane-studio}
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  node "$root/bench/video/library/library_list.mjs" "${1:-10000}" 2> >(grep -v -e dbus-daemon -e ALSA -e 'AL lib' >&2)
