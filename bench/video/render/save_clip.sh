#!/usr/bin/env bash
# Clip save against a plain ffmpeg encode of the same output length, measured in the same
# run: pinned to two cores against one 2-thread encode, then on every core against an
# encode at ffmpeg's default threads; then the memory of a save that carries 9,000
# tracking frames.
#   bench/video/render/save_clip.sh [build dir]   (default: build; needs bench_save_clip built)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
bench="$root/${1:-build}/bench/bench_save_clip"
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# 25 s of 1080p with 48 kHz sound, a full-frame drawing and a 720p ring overlay.
ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=25 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=25 -ac 2 \
  -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k "$work/source.mp4"
ffmpeg -v error -y -f lavfi -i color=c=black:s=1920x1080,format=rgba \
  -vf "geq=r=255:g=200:b=0:a='if(lt(abs(X-960)+abs(Y-540),300),255,0)'" -frames:v 1 "$work/drawing.png"
ffmpeg -v error -y -f lavfi -i color=c=black:s=1280x720,format=rgba \
  -vf "geq=r=0:g=160:b=255:a='if(between(hypot(X-640,Y-600),50,58),255,0)'" -frames:v 1 "$work/ring.png"

# The baseline: the 23 s the save produces, as one encode with the pipeline's settings
# ($1: the encoder's thread option, empty for ffmpeg's default).
baseline() {
  $pin ffmpeg -v error -y -ss 0 -i "file:$work/source.mp4" -t 23 -map 0:v:0 -map 0:a:0 \
    -c:v libx264 -preset veryfast -crf 20 $1 -pix_fmt yuv420p \
    -color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 \
    -r 25 -c:a aac -b:a 128k "$work/baseline.mp4"
}
save() {
  rm -rf "$work/data"
  $pin "$bench" "$work/data" "$work/source.mp4" 2 22 12 3 drawing "$work/drawing.png" 24 12 1920 1080 \
    >/dev/null 2>&1
}
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }

compare() {  # $1: label, $2: pin command, $3: baseline thread option
  pin=$2
  for i in $(seq 1 "${RUNS:-3}"); do
    s=$(seconds bash -c "$(declare -f save); pin='$pin' bench='$bench' work='$work' save")
    b=$(seconds bash -c "$(declare -f baseline); pin='$pin' work='$work' baseline '$3'")
    echo "$1 run $i: save ${s}s, plain encode ${b}s, ratio $(echo "scale=3; $s / $b" | bc)"
  done
}
compare "2 cores vs one 2-thread encode" "taskset -c 0,1" "-threads 2"
compare "all $(nproc) cores vs default-thread encode" "" ""

# Memory with the largest overlay the page can send: the peak above the resting size
# against the payload (goal: at most 1.5), and the size once the save has answered; on the
# road the page takes (the frames' bytes sent to an upload), and with the frames as Base64
# texts inside the request, from its text on.
for road in tracking-upload tracking; do
  rm -rf "$work/data"
  "$bench" "$work/data" "$work/source.mp4" 0 10 5 0 "$road" "$work/ring.png" 9000 25 1280 720 |
    tail -1 | awk -v road="$road" '{ r=$2; p=$5; k=$8; a=$11; ar=$14; aa=$17;
      printf "memory, %s: resting %d KiB, payload %d KiB, peak %d KiB (%.2fx the payload above rest), after %d KiB (anonymous: %d KiB resting, %d KiB after; the rest is code and data mapped from files)\n", road, r, p, k, (k-r)/p, a, ar, aa }'
done
