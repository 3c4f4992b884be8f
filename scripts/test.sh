#!/usr/bin/env bash
# Builds everything and runs every test: the local account service (node --test), C++
# (CTest, under ASan/UBSan), web (Vitest) and end-to-end (the real program under Xvfb,
# driven by WebKitWebDriver).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# The builds read the model cache that setup.sh filled, under the real HOME.
export QUORVANE_MODEL_CACHE=${QUORVANE_MODEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-models}

# Every run gets fresh HOME and XDG directories.
export QUORVANE_TEST_ROOT=$(mktemp -d /tmp/quorvane-tests.XXXXXX)
trap 'rm -rf "$QUORVANE_TEST_ROOT"' EXIT
export HOME=$QUORVANE_TEST_ROOT/home XDG_DATA_HOME=$QUORVANE_TEST_ROOT/data \
  XDG_CACHE_HOME=$QUORVANE_TEST_ROOT/cache XDG_CONFIG_HOME=$QUORVANE_TEST_ROOT/config
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
jobs=$(nproc)

echo "== local account service tests"
node --test "$root"/tests/tools/*.test.mjs

echo "== web unit tests"
# Vitest leaves a core free by default: on a small machine that halves its workers.
(cd "$root/web" && npx vitest run --maxWorkers="$jobs")

echo "== C++ tests (ASan/UBSan)"
"$root/scripts/build.sh" build-asan -DQUORVANE_SANITIZE=ON -DQUORVANE_WITH_STUDIO=OFF \
  -DQUORVANE_WITH_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

echo "== end-to-end tests"
# The C++ tests ran above; the end-to-end tests need only the programs.
BUILD_TARGETS="quorvane-studio quorvane-tracker fake_tracker" "$root/scripts/build.sh" build
if [ -d "$root/tests/e2e" ] && ls "$root"/tests/e2e/*.test.mjs >/dev/null 2>&1; then
  QUORVANE_STUDIO_BIN="$root/build/quorvane-studio" \
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    node --test --test-concurrency=1 "$root"/tests/e2e/*.test.mjs
fi
echo "All tests passed."
