#!/usr/bin/env bash
# A drawing baked into a 20 s saved 1080p clip (a new 3 s pause with 36 overlay frames)
# against one plain ffmpeg encode of the 23 s result with the pipeline's settings, both
# pinned to two cores, measured in the same run (goal: at most 1.3).
#   bench/video/saved_edits/save_clip_drawing.sh [build dir]   (default: build; needs
#   bench_save_clip and bench_clip_command built)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build="$root/${1:-build}"
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=24 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=24 -ac 2 \
  -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k "$work/source.mp4"
ffmpeg -v error -y -f lavfi -i color=c=black:s=1920x1080,format=rgba \
  -vf "geq=r=255:g=200:b=0:a='if(lt(abs(X-960)+abs(Y-540),300),255,0)'" -frames:v 1 \
  "$work/drawing.png"
"$build/bench/bench_save_clip" "$work/seed" "$work/source.mp4" 2 22 12 0 none none 0 0 0 0 \
  >/dev/null
clip_id=$(ls "$work/seed/Library/Clips")
clip="$work/seed/Library/Clips/$clip_id/clip.mp4"
frames=$(printf '"@base64:%s",' $(yes "$work/drawing.png" | head -36))
printf '{"clipId":"%s","drawingPointSec":8,"overlayFramesPngBase64":[%s],"overlayFps":12,"overlayWidth":1920,"overlayHeight":1080,"updatedAt":"2026-01-01T00:00:00.000Z"}' \
  "$clip_id" "${frames%,}" >"$work/args.json"

# Each drawing starts from the same saved clip.
draw() {
  rm -rf "$work/data" && cp -r "$work/seed" "$work/data"
  taskset -c 0,1 "$build/bench/bench_clip_command" "$work/data" save_clip_drawing \
    "$work/args.json" >/dev/null
}
plain() {
  taskset -c 0,1 ffmpeg -v error -y -stream_loop 1 -i "file:$clip" -t 23 -map 0:v:0 -map 0:a:0 \
    -c:v libx264 -preset veryfast -crf 20 -threads 2 -pix_fmt yuv420p \
    -color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 \
    -r 25 -c:a aac -b:a 128k "$work/plain.mp4"
}
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
for i in $(seq 1 "${RUNS:-3}"); do
  a=$(seconds bash -c "$(declare -f draw); build='$build' work='$work' draw")
  b=$(seconds bash -c "$(declare -f plain); clip='$clip' work='$work' plain")
  echo "run $i: drawing bake ${a}s, plain encode ${b}s, ratio $(echo "scale=3; $a / $b" | bc)"
done
