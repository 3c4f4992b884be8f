#!/usr/bin/env bash
# scripts/run.sh builds the two programs and what they carry, not the tests and benchmarks:
# a copy of it runs against stand-ins that write down what they were asked to do.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$root/scripts/run.sh" "$work/scripts/"
for stub in setup.sh start-studio.sh; do
  printf '#!/usr/bin/env bash\necho "%s $*" >> "%s/asked"\n' "$stub" "$work" > "$work/scripts/$stub"
done
printf '#!/usr/bin/env bash\necho "build.sh $* targets=${BUILD_TARGETS:-all}" >> "%s/asked"\n' \
  "$work" > "$work/scripts/build.sh"
chmod +x "$work/scripts/"*.sh
BUILD_TARGETS="" "$work/scripts/run.sh" --backend-url http://127.0.0.1:1
expected="setup.sh 
build.sh build targets=quorvane-studio quorvane-tracker
start-studio.sh --backend-url http://127.0.0.1:1"
if [ "$(cat "$work/asked")" != "$expected" ]; then
  echo "run.sh asked for:"; cat "$work/asked"
  echo "expected:"; echo "$expected"
  exit 1
fi
