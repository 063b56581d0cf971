#!/usr/bin/env bash
# Prints nudger's speed and memory figures, each beside a baseline measured
# in the same run on the same machine:
#   throughput  cue loop on a million mixed lines vs `wc -l` on the same file
#   latency     line written -> cue played, vs a plain pipe round trip
#   memory      peak RSS on one 1 GiB line vs on empty input
# Usage: bench/nudger/run.sh [build-dir]   (default: build)
# The build dir must hold bin/nudger and bin/nudger_bench, e.g. from
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build}
nudger=$build/bin/nudger
bench=$build/bin/nudger_bench
for tool in "$nudger" "$bench"; do
  [ -x "$tool" ] || { echo "run.sh: $tool not built" >&2; exit 1; }
done
for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool missing (scripts/install-deps)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# --- throughput ------------------------------------------------------------
# A million lines: cue lines with either terminator, near misses, empty lines
# and ordinary text of a few lengths.
awk 'BEGIN {
  split("selection|Selection|selection \r|hello world||selectio|" \
        "the quick brown fox jumps over the lazy dog|selection\r|" \
        "a somewhat longer line of text that the host would never send to the helper", kind, "|")
  for (i = 0; i < 1000000; i++) print kind[i % 9 + 1]
}' >"$work/lines"
bytes=$(stat -c %s "$work/lines")

hyperfine --style none --warmup 3 --min-runs 20 --export-csv "$work/throughput.csv" \
  -n nudger "$nudger <'$work/lines'" -n "wc -l" "wc -l <'$work/lines'" \
  -n "nudger empty" "$nudger </dev/null" -n "wc -l empty" "wc -l </dev/null" >/dev/null 2>"$work/hyperfine.err" ||
  { cat "$work/hyperfine.err" >&2; exit 1; }
# Medians: other work on the machine shows up as outliers, not as shifts.
median_of() { awk -F, -v n="$1" '$1 == n { print $4 }' "$work/throughput.csv"; }
nudger_s=$(median_of nudger)
wc_s=$(median_of "wc -l")
# Process start-up (nudger loads the X libraries) is measured on empty input
# and taken off to compare the line handling alone.
nudger_net=$(awk -v a="$nudger_s" -v b="$(median_of "nudger empty")" 'BEGIN { print a - b }')
wc_net=$(awk -v a="$wc_s" -v b="$(median_of "wc -l empty")" 'BEGIN { print a - b }')
mb=$(awk -v b="$bytes" 'BEGIN { print b / 1048576 }')

echo "throughput (1,000,000 mixed lines, $(ratio "$bytes" 1048576) MiB):"
printf '  nudger  %8.2f ms  %8.0f MiB/s\n' "$(ratio "$nudger_s" 0.001)" "$(ratio "$mb" "$nudger_s")"
printf '  wc -l   %8.2f ms  %8.0f MiB/s\n' "$(ratio "$wc_s" 0.001)" "$(ratio "$mb" "$wc_s")"
echo "  ratio nudger / wc -l (time): $(ratio "$nudger_s" "$wc_s")"
echo "  ratio without start-up:      $(ratio "$nudger_net" "$wc_net")"

# --- latency ---------------------------------------------------------------
"$bench" --benchmark_format=csv 2>/dev/null >"$work/latency.csv"
real_ns() { awk -F, -v n="$1" 'index($1, n) { print $3 }' "$work/latency.csv"; }
plain_ns=$(real_ns BM_PlainPipeRoundTrip)
cue_ns=$(real_ns BM_CueLoopRoundTrip)
echo "latency (line written -> cue played, as a round trip):"
printf '  cue loop         %8.2f us\n' "$(ratio "$cue_ns" 1000)"
printf '  plain pipe       %8.2f us\n' "$(ratio "$plain_ns" 1000)"
echo "  ratio cue loop / plain pipe: $(ratio "$cue_ns" "$plain_ns")"

# --- memory ----------------------------------------------------------------
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
empty_kib=$(peak_kib "$nudger" </dev/null)
# One line of 1 GiB that ends in the cue word, so it must not match.
long_kib=$( { head -c 1073741824 /dev/zero | tr '\0' x; printf 'selection\n'; } |
  /usr/bin/time -f %M "$nudger" 2>&1 >/dev/null | tail -n 1)
echo "peak memory (max RSS):"
printf '  one 1 GiB line  %6d KiB\n' "$long_kib"
printf '  empty input     %6d KiB\n' "$empty_kib"
