#!/usr/bin/env bash
# Screenshots of the web UI's frame in the real program: frame-screenshots.sh [out-dir].
# Builds the program, then runs it under Xvfb with fresh HOME and XDG directories.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" build
tmp=$(mktemp -d /tmp/quorvane-shots.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data" "$tmp/cache" "$tmp/config"
export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache XDG_CONFIG_HOME=$tmp/config
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- sh -c '
  WebKitWebDriver --port=4444 >/dev/null 2>&1 &
  driver=$!
  sleep 1
  node "$0/scripts/frame-screenshots.mjs" "$1"
  status=$?
  kill $driver
  exit $status
' "$root" "${1:-$root/build/screenshots}"
