#!/usr/bin/env bash
# Kills the commands that edit a saved clip 1,000 times (or $1) at random moments and
# checks after each start-up clean-up that every clip's video and record agree.
# Usage: tests/video/saved_edits/clip_edit_kills.sh [kills] [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build}
QUORVANE_CLIP_EDIT_KILLS=${1:-1000} "$build/tests/test_video" \
  --gtest_filter='ClipEditKills.*'
