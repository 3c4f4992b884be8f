#!/bin/sh
# Runs a test program in its own session bus with a fresh, unlocked gnome-keyring, so a
# test never touches the user's own keyring.
set -eu
dir=$(mktemp -d /tmp/quorvane-keyring.XXXXXX)
# The keyring daemon leaves on its own once the bus has gone, and may still write its files
# for a moment: the removal is tried until it holds, and never changes the test's result.
cleanup() {
  status=$?
  tries=0
  until rm -rf "$dir" 2>/dev/null || [ "$tries" -ge 100 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  exit "$status"
}
trap cleanup EXIT
mkdir -p "$dir/home" "$dir/data" "$dir/config" "$dir/cache" "$dir/runtime"
chmod 700 "$dir/runtime"
export HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
  XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime"
dbus-run-session -- sh -c '
  echo test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' sh "$@"
