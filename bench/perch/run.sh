#!/usr/bin/env bash
# Runs the setBounds benchmark against a build tree (default: build/).
#   bench/perch/run.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
cmake --build "$build" --target perch perch_sim perch_bench_baselines >/dev/null
node "$root/bench/perch/setbounds.js" \
  "$build/bin/perch.node" "$build/perch/perch_sim.node" "$build/bench/perch/perch_bench_baselines.node"
