#!/usr/bin/env bash
# Starts the built studio against the local account service (tools/account_service),
# which is started first and stops when the studio exits. With a backend address given
# (--backend-url URL or QUORVANE_BACKEND_URL) the studio alone is started, pointed there.
# Arguments go to the studio; QUORVANE_STUDIO_BIN names it (default build/quorvane-studio).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
studio=${QUORVANE_STUDIO_BIN:-$root/build/quorvane-studio}
for arg in "$@"; do
  case $arg in --backend-url | --backend-url=*) exec "$studio" "$@" ;; esac
done
if [ -n "${QUORVANE_BACKEND_URL:-}" ]; then exec "$studio" "$@"; fi

run=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-run.XXXXXX")
# This process becomes the studio below, so the service follows this process id.
node "$root/tools/account_service/main.mjs" --url-file "$run/url" --stop-with $$ &
service=$!
until [ -s "$run/url" ]; do
  if ! kill -0 "$service" 2>/dev/null; then
    rm -rf "$run"
    echo "error: the local account service did not start" >&2
    exit 1
  fi
  sleep 0.1
done
url=$(cat "$run/url")
rm -rf "$run"
exec "$studio" --backend-url "$url" "$@"
