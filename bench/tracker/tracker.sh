#!/usr/bin/env bash
# The tracker on generated match clips: speed pinned to two cores, then tracking quality, then
# a click on a player against a one-frame ffmpeg decode on two cores and on all cores.
#   bench/tracker/tracker.sh [build dir]   (default: build; needs bench_tracker built)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$root/${1:-build}/bench/bench_tracker"
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
taskset -c 0,1 "$bench" speed "$work" 2>/dev/null
"$bench" quality "$work" 2>/dev/null
echo "detect on 2 cores:"
taskset -c 0,1 "$bench" detect "$work" 2>/dev/null
echo "detect on all cores:"
"$bench" detect "$work" 2>/dev/null
