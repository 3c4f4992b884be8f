#!/usr/bin/env bash
# Clip save against one plain ffmpeg encode of the same output length, same run, pinned
# to two cores; then the peak memory of a save that carries 9,000 tracking frames.
#   bench/video/render/save_clip.sh [build dir]   (default: build; needs bench_save_clip built)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
bench="$root/${1:-build}/bench/bench_save_clip"
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
pin="taskset -c 0,1"

# 25 s of 1080p with 48 kHz sound, a full-frame drawing and a 720p ring overlay.
ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=25 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=25 -ac 2 \
  -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k "$work/source.mp4"
ffmpeg -v error -y -f lavfi -i color=c=black:s=1920x1080,format=rgba \
  -vf "geq=r=255:g=200:b=0:a='if(lt(abs(X-960)+abs(Y-540),300),255,0)'" -frames:v 1 "$work/drawing.png"
ffmpeg -v error -y -f lavfi -i color=c=black:s=1280x720,format=rgba \
  -vf "geq=r=0:g=160:b=255:a='if(between(hypot(X-640,Y-600),50,58),255,0)'" -frames:v 1 "$work/ring.png"

# The baseline: the 23 s the save produces, as one encode with the pipeline's settings.
baseline() {
  $pin ffmpeg -v error -y -ss 0 -i "file:$work/source.mp4" -t 23 -map 0:v:0 -map 0:a:0 \
    -c:v libx264 -preset veryfast -crf 20 -threads 2 -pix_fmt yuv420p \
    -color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 \
    -r 25 -c:a aac -b:a 128k "$work/baseline.mp4"
}
save() {
  rm -rf "$work/data"
  $pin "$bench" "$work/data" "$work/source.mp4" 2 22 12 3 drawing "$work/drawing.png" 24 12 1920 1080 \
    >/dev/null 2>&1
}

runs=${RUNS:-3}
total_save=0 total_base=0
for i in $(seq 1 "$runs"); do
  s=$( { /usr/bin/time -f %e bash -c "$(declare -f save); pin='$pin' bench='$bench' work='$work' save" ; } 2>&1 | tail -1)
  b=$( { /usr/bin/time -f %e bash -c "$(declare -f baseline); pin='$pin' work='$work' baseline" ; } 2>&1 | tail -1)
  echo "run $i: save ${s}s, plain encode ${b}s, ratio $(echo "scale=3; $s / $b" | bc)"
done

# Peak memory of the main program with the largest overlay the page can send.
rm -rf "$work/data"
/usr/bin/time -f "whole process peak: %M KiB" "$bench" "$work/data" "$work/source.mp4" 0 10 5 0 \
  tracking "$work/ring.png" 9000 25 1280 720
