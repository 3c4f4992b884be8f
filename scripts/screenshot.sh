#!/usr/bin/env bash
# Screenshot of the studio's page under Xvfb: scripts/screenshot.sh [out.png] [page script]
# The program runs with fresh HOME and XDG directories; the script (an async function body)
# runs in the page before the shot. Uses the existing build/ (scripts/build.sh build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-screenshot.png}")
export QUORVANE_STUDIO_BIN=${QUORVANE_STUDIO_BIN:-$root/build/quorvane-studio}
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  node "$root/scripts/screenshot.mjs" "$out" "${2:-}" 2> >(grep -v -e dbus-daemon -e ALSA -e 'AL lib' >&2)
