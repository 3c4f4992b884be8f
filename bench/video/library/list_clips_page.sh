#!/usr/bin/env bash
# list_clips from the page against the native call, same libraries, same run:
# bench/video/library/list_clips_page.sh [runs] (default 9). Builds first; runs under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD_TARGETS="quorvane-studio bench_list_clips" "$root/scripts/build.sh" build
export QUORVANE_STUDIO_BIN="$root/build/quorvane-studio"
export QUORVANE_BENCH_LIST_CLIPS="$root/build/bench/bench_list_clips"
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  node "$root/bench/video/library/list_clips_page.mjs" "${1:-9}" \
  2> >(grep -v -e dbus-daemon -e ALSA -e 'AL lib' -e mesa_shader -e 'GL video sink' >&2)
