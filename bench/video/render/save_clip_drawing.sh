#!/usr/bin/env bash
# A drawing baked into a 20 s saved 1080p clip (a new 3 s pause with 36 overlay frames)
# against one plain ffmpeg encode of the 23 s result with the pipeline's settings,
# measured in the same run, pinned to two cores (goal: at most 1.3).
#   bench/video/render/save_clip_drawing.sh [build dir]
#   (needs bench_save_clip and bench_save_clip_drawing built)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build="$root/${1:-build}/bench"
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
pin="taskset -c 0,1"

ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=24 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=24 -ac 2 \
  -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k "$work/source.mp4"
ffmpeg -v error -y -f lavfi -i color=c=black:s=1920x1080,format=rgba \
  -vf "geq=r=255:g=200:b=0:a='if(lt(abs(X-960)+abs(Y-540),300),255,0)'" -frames:v 1 "$work/drawing.png"

# The saved clip, kept aside: every run draws on a fresh copy (hard links: the command
# renames its files into place and never writes into the old ones).
"$build/bench_save_clip" "$work/saved" "$work/source.mp4" 2 22 12 0 none - 0 0 0 0 >/dev/null 2>&1
clips="$work/saved/Library/Clips"
id=$(ls "$clips")

draw() {
  rm -rf "$work/data"
  cp -al "$work/saved" "$work/data"
  $pin "$build/bench_save_clip_drawing" "$work/data" "$id" 8 "$work/drawing.png" 36 12 1920 1080 \
    >/dev/null 2>&1
}
baseline() {
  $pin ffmpeg -v error -y -stream_loop 1 -i "file:$clips/$id/clip.mp4" -t 23 -map 0:v:0 -map 0:a:0 \
    -c:v libx264 -preset veryfast -crf 20 -threads 2 -pix_fmt yuv420p \
    -color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 \
    -r 25 -c:a aac -b:a 128k "$work/baseline.mp4"
}
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }

for i in $(seq 1 "${RUNS:-3}"); do
  d=$(seconds bash -c "$(declare -f draw); pin='$pin' build='$build' work='$work' id='$id' draw")
  b=$(seconds bash -c "$(declare -f baseline); pin='$pin' work='$work' clips='$clips' id='$id' baseline")
  echo "2 cores, run $i: drawing ${d}s, plain encode ${b}s, ratio $(echo "scale=3; $d / $b" | bc)"
done
