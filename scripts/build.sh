#!/usr/bin/env bash
# Configures and builds one build directory: build.sh <dir> [cmake options...]
# BUILD_TARGETS limits the build to those targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
cmake --build "$root/$dir" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
