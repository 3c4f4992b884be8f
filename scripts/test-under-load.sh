#!/usr/bin/env bash
# Runs scripts/test.sh beside a full CPU load: one busy loop per core at the same priority
# as the tests, so every wait in the suite must hold on a machine that is busy elsewhere.
# test-under-load.sh [runs] runs the suite that many times in a row and stops at a failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-1}

load_pids=()
stop_load() { [ ${#load_pids[@]} -eq 0 ] || kill "${load_pids[@]}" 2>/dev/null || true; }
trap stop_load EXIT
for _ in $(seq "$(nproc)"); do
  bash -c 'while :; do :; done' &
  load_pids+=($!)
done

for run in $(seq "$runs"); do
  echo "== loaded run $run of $runs"
  "$root/scripts/test.sh"
done
