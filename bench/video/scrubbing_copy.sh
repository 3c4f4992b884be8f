#!/usr/bin/env bash
# The scrubbing copy of a 1080p25 match (a keyframe every 2 s, with sound) against a plain
# ffmpeg decode of its pictures in the same run, pinned to two cores and on every core.
# Goal: at least 4x real time on two cores, and the first minute within 20 s.
#   bench/video/scrubbing_copy.sh [build dir]   (default: build; needs bench_scrubbing_copy)
#   RUNS=3 MINUTES=3 bench/video/scrubbing_copy.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$root/${1:-build}/bench/bench_scrubbing_copy"
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

seconds=$((${MINUTES:-3} * 60))
ffmpeg -v error -y -f lavfi -i "testsrc2=s=1920x1080:r=25:d=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" -ac 2 \
  -c:v libx264 -preset veryfast -crf 20 -g 50 -pix_fmt yuv420p -c:a aac "$work/match.mp4"

for pin in "taskset -c 0,1" ""; do
  label=$([ -z "$pin" ] && echo "all $(nproc) cores" || echo "2 cores")
  echo "== $label"
  rm -rf "$work/data"
  $pin "$bench" "$work/data" "${RUNS:-3}" "$work/match.mp4" "$seconds"
done
