#!/usr/bin/env bash
# A 3 s narration attached to a saved 30 s 1080p clip against one plain encode of the same
# clip with the pipeline's settings, both pinned to two cores (goal: at most 1.3).
#   bench/video/saved_edits/narration.sh [build dir]   (default: build; needs bench_save_clip and
#   bench_clip_command built)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build="$root/${1:-build}"
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=32 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=32 -ac 2 \
  -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k "$work/source.mp4"
# The recording as the web view's recorder makes it: fragmented MP4, AAC 44.1 kHz mono.
ffmpeg -v error -y -f lavfi -i sine=frequency=1000:sample_rate=44100:duration=3 -ac 1 \
  -c:a aac -b:a 128k -movflags +frag_keyframe+empty_moov+default_base_moof "$work/voice.mp4"
"$build/bench/bench_save_clip" "$work/seed" "$work/source.mp4" 1 31 2 0 none none 0 0 0 0 \
  >/dev/null
clip_id=$(ls "$work/seed/Library/Clips")
clip="$work/seed/Library/Clips/$clip_id/clip.mp4"
printf '{"clipId":"%s","narrationId":null,"startSec":12,"voiceAudioBase64":"@base64:%s"}' \
  "$clip_id" "$work/voice.mp4" >"$work/args.json"

# Each attach starts from the same saved clip.
attach() {
  rm -rf "$work/data" && cp -r "$work/seed" "$work/data"
  taskset -c 0,1 "$build/bench/bench_clip_command" "$work/data" attach_standalone_narration \
    "$work/args.json" >/dev/null
}
plain() {
  taskset -c 0,1 ffmpeg -v error -y -i "file:$clip" -map 0:v:0 -map 0:a:0 \
    -c:v libx264 -preset veryfast -crf 20 -threads 2 -pix_fmt yuv420p \
    -color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 \
    -r 25 -c:a aac -b:a 128k "$work/plain.mp4"
}
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
for i in $(seq 1 "${RUNS:-3}"); do
  a=$(seconds bash -c "$(declare -f attach); build='$build' work='$work' attach")
  b=$(seconds bash -c "$(declare -f plain); clip='$clip' work='$work' plain")
  echo "run $i: narration attach ${a}s, plain encode ${b}s, ratio $(echo "scale=3; $a / $b" | bc)"
done
