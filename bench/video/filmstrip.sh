#!/usr/bin/env bash
# A 14-frame filmstrip of a 90 s window of a 1080p source, through the command until its
# done event, against plain one-run ffmpeg extractions of the same 14 frames, alternated in
# the same run: one input seek per frame (the fastest one-run form measured here) and one
# select filter over the whole window. On a source with 10 s between keyframes (-g 250) and
# one with 1 s (-g 25), on every core and pinned to two. Goal: ratio at most 1.0, and the
# first frame (the one nearest the pause, in the window's middle) within 1 s of the call.
#   bench/video/filmstrip.sh [build dir]   (default: build; needs bench_filmstrip built)
#   RUNS=5 GOPS="250" bench/video/filmstrip.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$root/${1:-build}/bench/bench_filmstrip"
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
start=5
end=95
mapfile -t times < <(awk -v a=$start -v b=$end 'BEGIN { for (i = 0; i < 14; i++) printf "%.17g\n", a + (b - a) / 14 * i }')

make_source() {  # $1: frames between keyframes
  ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=100 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=100 -ac 2 \
    -c:v libx264 -preset veryfast -crf 18 -g "$1" -pix_fmt yuv420p -c:a aac "$work/g$1.mp4"
}

ours() {  # $1: source, $2: frames dir (optional); "first frame after N ms" goes to $firsts
  $pin "$bench" "$1" $start $end ${2:+"$2"} >>"${firsts:-/dev/null}"
}
# Every frame from its own input, seeked before it: the frames a single-frame run gives.
per_frame_inputs() {  # $1: source, $2: frames dir
  local args=() k=0
  for t in "${times[@]}"; do args+=(-threads 2 -ss "$t" -i "file:$1"); done
  for t in "${times[@]}"; do
    args+=(-map "$k:V:0" -frames:v 1 -vf scale=160:-1 -q:v 5 "$2/$(printf thumb_%04d.jpg $k)")
    k=$((k + 1))
  done
  $pin ffmpeg -v error -y "${args[@]}"
}
# The window decoded once; each branch lets through the first frame at or after its time.
window_select() {  # $1: source, $2: frames dir
  local graph="[0:v]split=14" args=() k=0
  for k in $(seq 0 13); do graph+="[s$k]"; done
  k=0
  for t in "${times[@]}"; do
    r=$(awk -v t="$t" -v a=$start 'BEGIN { printf "%.17g", t - a }')
    graph+=";[s$k]select='gte(t,$r)*not(gte(prev_t,$r))',scale=160:-1[o$k]"
    args+=(-map "[o$k]" -frames:v 1 -q:v 5 "$2/$(printf thumb_%04d.jpg $k)")
    k=$((k + 1))
  done
  $pin ffmpeg -v error -y -ss $start -i "file:$1" -filter_complex "$graph" "${args[@]}"
}
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

compare() {  # $1: label, $2: source, $3: baseline function
  local ratios=() firsts="$work/firsts"
  : >"$firsts"
  for i in $(seq 1 "${RUNS:-3}"); do
    a=$(seconds bash -c "$(declare -f ours); pin='$pin' bench='$bench' start=$start end=$end firsts='$firsts' ours '$2'")
    b=$(seconds bash -c "$(declare -f $3); pin='$pin' start=$start end=$end times=(${times[*]}); $3 '$2' '$work/base'")
    ratios+=("$(echo "scale=3; $a / $b" | bc)")
    echo "  $1 run $i: filmstrip ${a}s, $3 ${b}s, ratio ${ratios[-1]}"
  done
  echo "  $1: median ratio $(printf '%s\n' "${ratios[@]}" | median)," \
    "first frame after a median $(awk '/first frame/ { print $4 }' "$firsts" | median) ms"
}

mkdir -p "$work/base"
for g in ${GOPS:-250 25}; do
  make_source "$g"
  source="$work/g$g.mp4"
  pin=""
  ours "$source" "$work/ours"
  per_frame_inputs "$source" "$work/base"
  same=0
  for f in "$work"/ours/thumb_*.jpg; do cmp -s "$f" "$work/base/$(basename "$f")" && same=$((same + 1)); done
  echo "keyframe every $g frames: $same of 14 frames byte-identical to the one-run extraction"
  for p in "" "taskset -c 0,1"; do
    pin=$p
    label=$([ -z "$p" ] && echo "all $(nproc) cores" || echo "2 cores")
    compare "$label vs per-frame inputs" "$source" per_frame_inputs
    compare "$label vs window select" "$source" window_select
  done
  rm -f "$source"
done
