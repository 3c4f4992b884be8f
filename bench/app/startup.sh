#!/usr/bin/env bash
# Start-up time from exec to the page's first render, against a minimal WebKitGTK window in
# the same run: bench/app/startup.sh [runs] (default 7).
# Builds the program first; runs it under Xvfb with fresh HOME and XDG directories.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/build.sh" build
export QUORVANE_STUDIO_BIN="$root/build/quorvane-studio"
export QUORVANE_BLANK_WINDOW_BIN="$root/build/blank_window"
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  node "$root/bench/app/startup.mjs" "${1:-7}" 2> >(grep -v -e dbus-daemon -e ALSA -e 'AL lib' >&2)
