#!/usr/bin/env bash
# The host package under a burst of parallel calls: 200 stampLink calls at
# once, each for its own reminder of a store of 10,000 (one list), against
# the built linkstamp. Prints, per round, the wall time, the host's peak of
# open descriptors and how the calls ended.
#   bench/host/run.sh [BIN_DIR [CALLS [ROUNDS [CONCURRENCY]]]]
# (defaults: build/bin 200 5, and the package's own limit of runs at once)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(realpath "${1:-$root/build/bin}")
calls=${2:-200}
rounds=${3:-5}
limit=(${4:+"$4"})
[ -x "$bin/linkstamp" ] || { echo "run.sh: no $bin/linkstamp (scripts/build builds it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((round = 1; round <= rounds; round++)); do
  # A fresh store each round, so that every round writes the same links.
  "$root/bench/linkstamp/make_store.sh" "$work" 10000
  node "$here/parallel.js" "$root/host" "$bin" "$work" "$calls" "${limit[@]}"
done
