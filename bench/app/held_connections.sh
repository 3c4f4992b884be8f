#!/usr/bin/env bash
# The local file server holding 200 slow or idle connections for 30 s (or $1 seconds)
# while the page's requests go on: prints the slowest answer. Goal: under 1 s.
# Runs the server test of the same name with the full hold.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_TARGETS=test_app "$root/scripts/build.sh" build
QUORVANE_HOLD_SECONDS="${1:-30}" "$root/build/tests/test_app" \
  --gtest_filter='Server.HeldConnectionsNeverDelayOtherRequests' | grep -E 'held|OK|FAILED'
