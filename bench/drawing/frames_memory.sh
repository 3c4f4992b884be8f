#!/usr/bin/env bash
# The memory of a long tracked run's overlay frames on their road from the page:
# frames_memory.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
QUORVANE_STUDIO_BIN="${QUORVANE_STUDIO_BIN:-$root/build/quorvane-studio}" xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- node "$root/bench/drawing/frames_memory.mjs" "${1:-360}" 2> >(grep -v -e dbus-daemon -e ALSA -e 'AL lib' >&2)
