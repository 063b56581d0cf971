#!/usr/bin/env bash
# Times a batch whose requests all look for identifiers that nothing has:
# every lookup by identifier comes up empty, then one search finds nothing.
# Default: 20,000 requests over 200 empty lists. The store's lists and their
# sizes are LISTS and ITEMS, the batch's size REQUESTS; each request names
# a distinct missing identifier, with a nativeId, so that each makes all
# three of its lookups. With FOUND=1 each request instead names a distinct
# item of the store (at most LISTS x ITEMS, made by make_store.sh) by its
# prefixed identifier, found by the third lookup, and saves it.
# Usage: bench/linkstamp/lookups.sh [path/to/linkstamp]
# (default: build/bin/linkstamp)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linkstamp=$(realpath "${1:-$here/../../build/bin/linkstamp}")
[ -x "$linkstamp" ] || { echo "lookups.sh: $linkstamp not built" >&2; exit 1; }
requests=${REQUESTS:-20000}
lists=${LISTS:-200}
items=${ITEMS:-0}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for l in $(seq -w 1 "$lists"); do
  if [ "$items" -gt 0 ]; then
    "$here/make_store.sh" "$work/make" "$items"
    mv "$work/make/reminders/bench" "$work/list-$l"
  else
    mkdir -p "$work/list-$l"
  fi
done
mkdir -p "$work/data/reminders"
mv "$work"/list-* "$work/data/reminders/"
found=${FOUND:-0}
awk -v n="$requests" -v found="$found" 'BEGIN {
  for (i = 0; i < n; i++)
    if (found)
      printf "{\"id\":\"x-apple-reminder://r%05d\",\"marker\":\"\",\"url\":\"https://e.com/\"}\n", i
    else
      printf "{\"id\":\"x-apple-reminder://nothing-%d\",\"nativeId\":\"native-%d\",\"marker\":\"no-such-marker-%d\",\"url\":\"https://e.com/\"}\n", i, i, i
}' >"$work/batch.jsonl"

start=$(date +%s.%N)
XDG_DATA_HOME=$work/data "$linkstamp" --batch <"$work/batch.jsonl" >"$work/lines"
end=$(date +%s.%N)
expect='"reminders_receipt_missing"'
[ "$found" = 1 ] && expect='"applied":true'
answered=$(grep -c "$expect" "$work/lines" || true)
if [ "$answered" != "$requests" ]; then
  echo "lookups.sh: $answered of $requests lines say $expect; first other: $(grep -m1 -v "$expect" "$work/lines")" >&2
  exit 1
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v r="$requests" -v l="$lists" -v i="$items" -v s="$start" -v e="$end" \
  -v what="$([ "$found" = 1 ] && echo "found by identifier" || echo "that find nothing")" \
  'BEGIN { printf "%d requests %s, %d lists of %d items: %.2f s\n", r, what, l, i, e - s }'
