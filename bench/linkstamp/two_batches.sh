#!/usr/bin/env bash
# Two batches at once over disjoint halves of one list of 2 * COUNT
# reminders (default COUNT 50000), each request found by identifier and
# saved: no reminder is wanted by both, so neither should answer
# reminders_timeout. Prints, per batch, how many lines it answered, how many
# of them were reminders_timeout, and its wall-clock time.
# With HOLD_S set, instead holds the list's lock that long (as a stopped run
# would) while one batch of COUNT saves runs, and prints how long the batch
# took: about the save lock's limit, 25 s, however long the hold.
# Usage: [COUNT=50000] [HOLD_S=60] bench/linkstamp/two_batches.sh [path/to/linkstamp]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linkstamp=$(realpath "${1:-$here/../../build/bin/linkstamp}")
[ -x "$linkstamp" ] || { echo "two_batches.sh: $linkstamp not built" >&2; exit 1; }
command -v flock >/dev/null || { echo "two_batches.sh: flock missing (util-linux)" >&2; exit 1; }
count=${COUNT:-50000}
work=$(mktemp -d)
holder=
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# requests FIRST: COUNT requests for r<FIRST> onwards, each with a new link.
requests() {
  awk -v first="$1" -v n="$count" 'BEGIN {
    for (i = first; i < first + n; i++)
      printf "{\"id\":\"r%05d\",\"marker\":\"\",\"url\":\"https://e.com/two/%d\"}\n", i, i
  }'
}
"$here/make_store.sh" "$work/data" $((2 * count))
requests 0 >"$work/a.jsonl"
requests "$count" >"$work/b.jsonl"

# batch NAME: runs the batch of NAME.jsonl, its lines to NAME.out, its time to NAME.time.
batch() {
  local start end
  start=$(date +%s.%N)
  XDG_DATA_HOME=$work/data "$linkstamp" --batch <"$work/$1.jsonl" >"$work/$1.out" || true
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }' >"$work/$1.time"
}
report() {
  echo "  batch $1: $(wc -l <"$work/$1.out") lines, $(grep -c reminders_timeout "$work/$1.out" || true)" \
    "reminders_timeout, $(cat "$work/$1.time") s"
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "${HOLD_S:-}" ]; then
  flock "$work/data/reminders/bench" sleep "$HOLD_S" &
  holder=$!
  sleep 0.5  # the lock is taken
  batch a
  echo "$count saves in a list held for $HOLD_S s ($linkstamp):"
  report a
  exit 0
fi
batch a &
first=$!
batch b
wait "$first"
echo "two batches of $count saves over disjoint halves of one list ($linkstamp):"
report a
report b
