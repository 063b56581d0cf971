#!/usr/bin/env bash
# Runs the store's stress rounds over the built program ROUNDS times and
# prints, per writer, how many of its changes were lost and how many runs
# exited 1 while the file carries their link (linkstamp/store_stress_linux.h):
# parallel runs with other links, and a client saving by rename, where the
# goal is 0; and one run each beside a writer that moves the item to another
# list, one that writes in place through a descriptor it holds for up to
# 3 ms, one that writes in place at once, and a client that saves twice in
# quick succession, each acting at a random moment of the run, which meet
# the windows the store's README lists. Writers act within SPAN_MS of a
# run's start (default: a whole run's median time, measured first). Builds
# given after the stress program run in the same rounds, one after another,
# so that a build before a change and the one after it meet the same load.
# Usage: [SPAN_MS=40] bench/linkstamp/stress.sh [ROUNDS [path/to/linkstamp [path/to/linkstamp_store_stress [OTHER_LINKSTAMP...]]]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=${1:-10000}
linkstamp=$(realpath "${2:-$here/../../build/bin/linkstamp}")
stress=${3:-$(dirname "$linkstamp")/linkstamp_store_stress}
others=("${@:4}")
[ -x "$linkstamp" ] || { echo "stress.sh: $linkstamp not built" >&2; exit 1; }
[ -x "$stress" ] || { echo "stress.sh: $stress not built (HELPERS_BUILD_BENCH)" >&2; exit 1; }
start=$(date +%s)
status=0
"$stress" "$linkstamp" "$rounds" "${SPAN_MS:-0}" "${others[@]}" || status=$?
echo "time: $(($(date +%s) - start)) s for $rounds rounds"
exit "$status"
