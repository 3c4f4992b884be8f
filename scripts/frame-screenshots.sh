#!/usr/bin/env bash
# Screenshots of the web UI's frame in the real program: frame-screenshots.sh [out-dir].
# Uses the existing build/ (scripts/build.sh build); fresh HOME and XDG directories.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export QUORVANE_STUDIO_BIN=${QUORVANE_STUDIO_BIN:-$root/build/quorvane-studio}
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  node "$root/scripts/frame-screenshots.mjs" "${1:-$root/build/screenshots}" \
  2> >(grep -v -e dbus-daemon -e ALSA -e 'AL lib' >&2)
