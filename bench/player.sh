#!/usr/bin/env bash
# The player in the real studio: open to first frame, seek latency and reverse frame rate
# on a 1080p match: bench/player.sh [runs] (default 7). Builds the program first; runs it
# under Xvfb with fresh HOME and XDG directories.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" build
export QUORVANE_STUDIO_BIN="$root/build/quorvane-studio"
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  node "$root/bench/player.mjs" "${1:-7}" 2> >(grep -v -e dbus-daemon -e ALSA -e 'AL lib' >&2)
