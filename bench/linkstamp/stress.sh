#!/usr/bin/env bash
# Runs the store's stress rounds (parallel runs with different links, then
# runs beside a client saving edits) ROUNDS times over the built program and
# prints how many rounds lost a change or gave a false reply; the goal is 0.
# Usage: bench/linkstamp/stress.sh [ROUNDS [path/to/linkstamp [path/to/linkstamp_store_stress]]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=${1:-10000}
linkstamp=$(realpath "${2:-$here/../../build/bin/linkstamp}")
stress=${3:-$(dirname "$linkstamp")/linkstamp_store_stress}
[ -x "$linkstamp" ] || { echo "stress.sh: $linkstamp not built" >&2; exit 1; }
[ -x "$stress" ] || { echo "stress.sh: $stress not built (HELPERS_BUILD_BENCH)" >&2; exit 1; }
start=$(date +%s)
status=0
"$stress" "$linkstamp" "$rounds" || status=$?
echo "time: $(($(date +%s) - start)) s for $rounds rounds"
exit "$status"
