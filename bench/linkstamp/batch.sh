#!/usr/bin/env bash
# Prints what a batch saves over one run per request, on stores of 10,000,
# each figure beside its baseline measured in the same run (alternate runs,
# medians, alternate.c):
#   search   a batch of 100 requests that each need the search (their ids
#            name nothing; each marker names one reminder) vs the same 100
#            requests as 100 runs of their own
#   parts    the same batch vs one run whose search finds a reminder (and
#            whose save has nothing to do) plus 100 saves in process
#            (BM_SaveOneItem, list of 10,000): a batch should cost one
#            search and its saves and nothing more
#   direct   a batch of 100 requests found by identifier vs 100 runs
# Every timed batch and run really writes: each round flips the links
# between two values through previousUrl.
# Usage: bench/linkstamp/batch.sh [path/to/linkstamp [path/to/linkstamp_store_bench]]
# (defaults: build/bin/linkstamp and the bench beside it); ROUNDS sets the
# rounds of the batch against one run, a fifth of them (at least 3) time the
# 100 runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linkstamp=$(realpath "${1:-$here/../../build/bin/linkstamp}")
bench=${2:-$(dirname "$linkstamp")/linkstamp_store_bench}
for program in "$linkstamp" "$bench"; do
  [ -x "$program" ] || { echo "batch.sh: $program not built" >&2; exit 1; }
done
command -v cc >/dev/null || { echo "batch.sh: cc missing (scripts/install-deps)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/alternate" "$here/alternate.c"
rounds=${ROUNDS:-15}
few=$((rounds / 5 > 3 ? rounds / 5 : 3))

# requests KIND FLIP: the 100 requests, one file each and all in one file.
# Reminders r00050, r00150, ... r09950; KIND search names them by marker
# alone, direct by identifier.
requests() {
  local kind=$1 flip=$2 url=https://e.com/a previous=https://e.com/b i id n
  [ "$flip" = b ] && { url=https://e.com/b; previous=https://e.com/a; }
  mkdir -p "$work/$kind-$flip"
  : >"$work/$kind-$flip.jsonl"
  for i in $(seq 0 99); do
    n=$(printf '%05d' $((i * 100 + 50)))
    id=r$n
    [ "$kind" = search ] && id=x-apple-reminder://missing-$n
    printf '{"id":"%s","marker":"linkstamp-bench-marker-%s","url":"%s","previousUrl":"%s"}' \
      "$id" "$n" "$url" "$previous" >"$work/$kind-$flip/$i.json"
    { cat "$work/$kind-$flip/$i.json"; echo; } >>"$work/$kind-$flip.jsonl"
  done
}
for kind in search direct; do for flip in a b; do requests "$kind" "$flip"; done; done
# A reminder no batch touches, found by the search; its link stays the same.
printf '{"id":"missing","marker":"linkstamp-bench-marker-09999","url":"https://e.com/one"}' >"$work/one.json"

# Each command flips its store's links: the batch, or the runs one by one.
cat >"$work/flip.sh" <<'SH'
how=$1 kind=$2 data=$3 bin=$4 work=$5
if [ -e "$data/flip" ]; then rm "$data/flip"; flip=a; else : >"$data/flip"; flip=b; fi
if [ "$how" = batch ]; then
  XDG_DATA_HOME=$data exec "$bin" --batch <"$work/$kind-$flip.jsonl"
fi
for request in "$work/$kind-$flip"/*.json; do
  XDG_DATA_HOME=$data "$bin" <"$request" || exit 1
done
SH
for store in batch alone; do "$here/make_store.sh" "$work/$store" 10000; done

# Fails loudly rather than timing lines that are errors.
check() {  # check KIND: one batch that must answer every request
  XDG_DATA_HOME=$work/check "$linkstamp" --batch <"$work/$1-a.jsonl" >"$work/lines"
  if [ "$(grep -c '"applied":true' "$work/lines")" != 100 ]; then
    echo "batch.sh: the $1 batch did not apply all 100: $(grep -m1 -v '"applied":true' "$work/lines")" >&2
    exit 1
  fi
}
"$here/make_store.sh" "$work/check" 10000
check search
check direct

flip() {  # flip HOW KIND STORE
  printf '%s\n' /bin/sh "$work/flip.sh" "$1" "$2" "$work/$3" "$linkstamp" "$work"
}
mapfile -t batch_search < <(flip batch search batch)
mapfile -t alone_search < <(flip alone search alone)
mapfile -t batch_direct < <(flip batch direct batch)
mapfile -t alone_direct < <(flip alone direct alone)
env=$(command -v env)

read -r t_batch t_alone < <("$work/alternate" "$few" 1 /dev/null "${batch_search[@]}" -- /dev/null "${alone_search[@]}")
read -r t_batch2 t_one < <("$work/alternate" "$rounds" 2 /dev/null "${batch_search[@]}" -- \
  "$work/one.json" "$env" XDG_DATA_HOME="$work/alone" "$linkstamp")
save=$("$bench" --benchmark_filter='BM_SaveOneItem/10000' --benchmark_min_time=2 --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_SaveOneItem\/10000/ { gsub(/"/, "", $0); print $3 / 1e6; exit }')  # real time, us -> s
read -r d_batch d_alone < <("$work/alternate" "$few" 1 /dev/null "${batch_direct[@]}" -- /dev/null "${alone_direct[@]}")

ms() { awk -v s="$1" 'BEGIN { printf "%9.1f ms", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
parts=$(awk -v one="$t_one" -v save="$save" 'BEGIN { print one + 100 * save }')
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "100 requests that need the search, store of 10,000 (medians of $few alternate rounds):"
echo "  one batch               $(ms "$t_batch")"
echo "  100 runs                $(ms "$t_alone")"
echo "  ratio runs / batch: $(ratio "$t_alone" "$t_batch")   (goal: at least 10)"
echo "the same batch against its parts (medians of $rounds alternate rounds):"
echo "  one batch               $(ms "$t_batch2")"
echo "  one run with a search   $(ms "$t_one")"
echo "  one save in process     $(ms "$save")   (BM_SaveOneItem/10000)"
echo "  one run + 100 saves     $(ms "$parts")"
echo "  ratio batch / parts: $(ratio "$t_batch2" "$parts")   (goal: at most 1.3)"
echo "100 requests found by identifier, store of 10,000 (medians of $few alternate rounds):"
echo "  one batch               $(ms "$d_batch")"
echo "  100 runs                $(ms "$d_alone")"
echo "  ratio runs / batch: $(ratio "$d_alone" "$d_batch")"
