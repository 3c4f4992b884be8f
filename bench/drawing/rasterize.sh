#!/usr/bin/env bash
# Overlay frames made in the real program against plain encodes: rasterize.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
QUORVANE_STUDIO_BIN="${QUORVANE_STUDIO_BIN:-$root/build/quorvane-studio}" xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- node "$root/bench/drawing/rasterize.mjs" "${1:-5}" 2> >(grep -v -e dbus-daemon -e ALSA -e 'AL lib' >&2)
