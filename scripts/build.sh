#!/usr/bin/env bash
# Configures and builds one build directory: build.sh <dir> [cmake options...]
# BUILD_TARGETS limits the build to those targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
# The model cache that scripts/setup.sh filled (scripts/test.sh names it before it replaces HOME).
model_cache=${QUORVANE_MODEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-models}
cmake -S "$root" -B "$root/$dir" -G Ninja -DQUORVANE_MODEL_CACHE="$model_cache" "$@" >/dev/null
cmake --build "$root/$dir" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
