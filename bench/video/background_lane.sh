#!/usr/bin/env bash
# An 8 s clip save and a 90 s-window filmstrip right after five matches were opened (their
# scrubbing copies then run in the background lane) against the same on an idle program,
# alternated in one run, pinned to two cores and on every core. Goal: ratio at most 1.2.
#   bench/video/background_lane.sh [build dir]   (default: build; needs bench_background_lane)
#   RUNS=5 MINUTES=10 bench/video/background_lane.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$root/${1:-build}/bench/bench_background_lane"
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A 1080p match with a keyframe every 2 s and sound; the five opened matches are links to
# it under their own names, so each has its own cache key.
ffmpeg -v error -y -f lavfi -i "testsrc2=s=1920x1080:r=25:d=$((${MINUTES:-5} * 60))" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$((${MINUTES:-5} * 60))" -ac 2 \
  -c:v libx264 -preset veryfast -crf 20 -g 50 -pix_fmt yuv420p -c:a aac "$work/source.mp4"
matches=()
for i in 1 2 3 4 5; do
  ln "$work/source.mp4" "$work/match-$i.mp4"
  matches+=("$work/match-$i.mp4")
done

for pin in "taskset -c 0,1" ""; do
  label=$([ -z "$pin" ] && echo "all $(nproc) cores" || echo "2 cores")
  echo "== $label"
  rm -rf "$work/data"
  $pin "$bench" "$work/data" "${RUNS:-3}" "$work/source.mp4" "${matches[@]}"
done
