#!/usr/bin/env bash
# Prints linkstamp's speed figures on the Linux store, each beside a
# baseline measured in the same run on the same machine:
#   direct    a whole run found by identifier, store of 10 vs of 10,000,
#             run alternately as below; both save into the reminder's list,
#             whose flushes cost more in a directory of 10,000 files
#   search    a whole run whose search finds the last of 10,000 by its
#             marker line vs `grep -rlF MARKER` over the same files, the two
#             run alternately round after round (alternate.c) and compared
#             by their medians, so that both meet the same load
#   startup   a whole run (store of 10) vs a program that only starts and exits
# and then the store's in-process benchmark when it is built.
# Usage: bench/linkstamp/run.sh [path/to/linkstamp [path/to/linkstamp_store_bench]]
# (defaults: build/bin/linkstamp and the bench beside it)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linkstamp=$(realpath "${1:-$here/../../build/bin/linkstamp}")
bench=${2:-$(dirname "$linkstamp")/linkstamp_store_bench}
[ -x "$linkstamp" ] || { echo "run.sh: $linkstamp not built" >&2; exit 1; }
for tool in hyperfine cc grep awk; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool missing (scripts/install-deps)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%8.2f ms", s * 1000 }'; }

"$here/make_store.sh" "$work/small" 10
"$here/make_store.sh" "$work/large" 10000

# Each run saves the same link again, so every run does the same work.
request() {  # request FILE ID MARKER
  printf '{"id":"x-apple-reminder://%s","marker":"%s","url":"https://example.com/a"}' "$2" "$3" >"$1"
}
request "$work/direct-small.json" r00009 linkstamp-bench-marker-00009
request "$work/direct-large.json" r09999 linkstamp-bench-marker-09999
# An identifier that names nothing sends the run to the search.
request "$work/search-large.json" missing linkstamp-bench-marker-09999

printf 'int main(void) { return 0; }\n' >"$work/noop.c"
cc -O2 -o "$work/noop" "$work/noop.c"
cc -O2 -o "$work/alternate" "$here/alternate.c"

# Fails loudly rather than timing a run that ends in an error.
for case in small:direct-small large:direct-large large:search-large; do
  XDG_DATA_HOME="$work/${case%%:*}" "$linkstamp" <"$work/${case#*:}.json" >"$work/reply" ||
    { echo "run.sh: ${case#*:} failed: $(cat "$work/reply")" >&2; exit 1; }
done

run() {  # run STORE REQUEST
  printf 'XDG_DATA_HOME=%q %q <%q' "$work/$1" "$linkstamp" "$work/$2.json"
}
hyperfine --style none --warmup 3 --min-runs 20 --export-csv "$work/times.csv" \
  -n direct-10 "$(run small direct-small)" \
  -n start-and-exit "$work/noop" >/dev/null
# Means: hyperfine takes its shell's start off each run, which leaves the
# median of a program that does next to nothing at 0.
mean_of() { awk -F, -v n="$1" '$1 == n { print $2 }' "$work/times.csv"; }
whole_small=$(mean_of direct-10)
noop=$(mean_of start-and-exit)
# The target figures: medians of alternate runs, both over warm caches.
rounds=${ROUNDS:-41}
read -r search grep_s < <(XDG_DATA_HOME="$work/large" "$work/alternate" "$rounds" 3 \
  "$work/search-large.json" "$linkstamp" -- /dev/null "$(command -v grep)" -rlF linkstamp-bench-marker-09999 \
  "$work/large/reminders")
env=$(command -v env)
read -r large small < <("$work/alternate" "$rounds" 3 \
  "$work/direct-large.json" "$env" XDG_DATA_HOME="$work/large" "$linkstamp" -- \
  "$work/direct-small.json" "$env" XDG_DATA_HOME="$work/small" "$linkstamp")

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "direct lookup, whole run (medians, alternate runs):"
echo "  store of 10       $(ms "$small")"
echo "  store of 10,000   $(ms "$large")"
echo "  ratio 10,000 / 10: $(ratio "$large" "$small")"
echo "search finding the last of 10,000, whole run (medians, alternate runs):"
echo "  linkstamp         $(ms "$search")"
echo "  grep -rlF         $(ms "$grep_s")"
echo "  ratio linkstamp / grep: $(ratio "$search" "$grep_s")"
echo "startup:"
echo "  whole run (10)    $(ms "$whole_small")"
echo "  start and exit    $(ms "$noop")"
echo "  ratio run / start and exit: $(ratio "$whole_small" "$noop")"

if [ -x "$bench" ]; then
  echo "store in-process:"
  "$bench" --benchmark_min_time=1 2>/dev/null | awk '/^BM_/ { printf "  %-34s %10s %s\n", $1, $2, $3 }'
fi
