#!/usr/bin/env bash
# Clip saves with a drawn pause and with a tracked run against the plain save, through the
# real page: overlay_save.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
QUORVANE_STUDIO_BIN="${QUORVANE_STUDIO_BIN:-$root/build/quorvane-studio}" xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- node "$root/bench/video/render/overlay_save.mjs" "${1:-3}" 2> >(grep -v -e dbus-daemon -e ALSA -e 'AL lib' >&2)
