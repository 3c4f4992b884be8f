#!/usr/bin/env bash
# The tracker on real footage (opencv-doc's walkers: as filmed, panned and at 1080p 25 fps) on
# two cores, against the tracker of an earlier commit built beside it in the same run.
#   bench/tracker/real_footage.sh [build dir] [baseline commit]
#   (default: build, and d704e67, the last commit before the person detector)
# BASELINE_TRACKER=<program> uses a baseline already built.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/${1:-build}"
commit=${2:-d704e67}
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
cleanup() {
  git -C "$root" worktree remove --force "$work/baseline" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
baseline=${BASELINE_TRACKER:-}
if [ -z "$baseline" ]; then
  git -C "$root" worktree add -q --detach "$work/baseline" "$commit"
  ln -s "$root/web/node_modules" "$work/baseline/web/node_modules"
  cmake -S "$work/baseline" -B "$work/baseline/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVANE_WITH_STUDIO=OFF >/dev/null
  cmake --build "$work/baseline/build" --target quorvane-tracker >/dev/null
  baseline="$work/baseline/build/quorvane-tracker"
fi
taskset -c 0,1 "$build/bench/bench_real_footage" "$work" "$build/quorvane-tracker" "$baseline" \
  2>/dev/null
