#!/usr/bin/env bash
# Peak memory and time of a whole run that stamps one large item: a reminder
# whose notes run to SIZE_MB megabytes (default 100), folded at 75 octets as
# writers do. For each build given, the peak resident set size from
# /usr/bin/time -v, and how many times the item's size that is: the item's
# bytes and the new bytes are what a save must hold, so about 2 is the floor.
# Usage: bench/linkstamp/memory.sh [SIZE_MB] LINKSTAMP [LINKSTAMP...]
set -euo pipefail
size_mb=100
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  size_mb=$1
  shift
fi
(($#)) || { echo "usage: memory.sh [SIZE_MB] LINKSTAMP [LINKSTAMP...]" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "memory.sh: /usr/bin/time missing (scripts/install-deps)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v limit=$((size_mb * 1024 * 1024)) 'BEGIN {
  printf "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VTODO\r\nUID:big\r\nSUMMARY:big\r\n"
  line = "DESCRIPTION:first line"
  note = "\\nline of a long note, written into the item by a bench, which is long"
  total = 0
  while (total < limit) {
    line = line note
    while (length(line) > 75) {
      printf "%s\r\n ", substr(line, 1, 75)
      total += 78
      line = substr(line, 76)
    }
  }
  printf "%s\r\nEND:VTODO\r\nEND:VCALENDAR\r\n", line
}' >"$work/item.ics"
bytes=$(stat -c %s "$work/item.ics")
printf '{"id":"big","marker":"","url":"https://e.com/new"}' >"$work/request.json"
echo "item: $bytes bytes"
for linkstamp in "$@"; do
  rm -rf "$work/data"
  mkdir -p "$work/data/reminders/list"
  cp "$work/item.ics" "$work/data/reminders/list/big.ics"
  XDG_DATA_HOME="$work/data" /usr/bin/time -v "$linkstamp" <"$work/request.json" >"$work/reply" 2>"$work/time" ||
    { echo "memory.sh: $linkstamp failed: $(tail -1 "$work/time")" >&2; exit 1; }
  grep -q '"applied":true' "$work/reply" || { echo "memory.sh: no save: $(cat "$work/reply")" >&2; exit 1; }
  peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
  elapsed=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time")
  awk -v kb="$peak_kb" -v b="$bytes" -v t="$elapsed" -v p="$linkstamp" \
    'BEGIN { printf "%s\n  peak %.0f MB, %.2f times the item; %s wall clock\n", p, kb / 1024, kb * 1024 / b, t }'
done
