#!/usr/bin/env bash
# Peak memory and time of whole runs over large input, for each build given:
# the peak resident set size from /usr/bin/time -v, and how many times the
# input's size that is. The shapes (SHAPES picks some; default all):
#   folded       a save into a reminder whose notes run to SIZE_MB megabytes
#                (default 100), folded at 75 octets as writers do. The
#                item's bytes and the new bytes are what a save must hold,
#                so about 2 is the floor
#   properties   a save into an item of the same size made of short
#                properties, about 1.4 million of them (goal: at most 2.5)
#   unchanged    a run over the properties item that already carries the
#                link, so has nothing to save (goal: at most 1.5)
#   searched     a run that finds the folded item, already carrying the
#                link, by a line of its notes (the search reads the notes)
#   kept         an item of little but a SIZE_MB link of the user's own,
#                folded as writers do, which the run keeps: the reply
#                carries it back
#   replaced     the same item, whose link the request names as its
#                previousUrl, so the run replaces it by a short one (the
#                request holds the link too: input is the item and it)
#   noted        a search through an item whose notes are one SIZE_MB line
#                and then the marker's, which then saves into it
#   batch        --batch with ten lines of SIZE_MB / 10 megabytes each (a
#                link that long), each for a small reminder of its own
#                (goal: at most 2 times the input plus what its items need,
#                which here is the ten links once more). The link is a
#                path of many short segments; BATCH_LINK=query makes it one
#                long query instead
# Usage: [SHAPES="folded batch"] bench/linkstamp/memory.sh [SIZE_MB] LINKSTAMP [LINKSTAMP...]
set -euo pipefail
size_mb=100
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  size_mb=$1
  shift
fi
(($#)) || { echo "usage: memory.sh [SIZE_MB] LINKSTAMP [LINKSTAMP...]" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "memory.sh: /usr/bin/time missing (scripts/install-deps)" >&2; exit 1; }
shapes=${SHAPES:-folded properties unchanged searched kept replaced noted batch}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
limit=$((size_mb * 1024 * 1024))
head='BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VTODO\r\nUID:big\r\nSUMMARY:big\r\n'

# folded.ics; searched.ics: the same with the link already in place.
folded() {
  awk -v limit="$limit" -v head="$head" -v url="$1" 'BEGIN {
  printf head
  if (url != "") printf "URL:%s\r\n", url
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
}'
}
folded "" >"$work/folded.ics"
folded https://e.com/new >"$work/searched.ics"
# kept.ics (and replaced.ics): a link of SIZE_MB, a path of short segments,
# folded at 75 octets; its text, unfolded, in long_link.
long_link() {
  awk -v limit="$limit" 'BEGIN {
    path = "path/"
    while (length(path) < limit) path = path path
    printf "https://e.com/%s", substr(path, 1, limit)
  }'
}
long_link >"$work/long_link"
awk -v head="$head" '{
  printf head
  line = "URL:" $0
  # Walked by index: cutting the rest off each time would copy it each time.
  for (at = 1; length(line) - at >= 75; at += 75) printf "%s\r\n ", substr(line, at, 75)
  printf "%s\r\nEND:VTODO\r\nEND:VCALENDAR\r\n", substr(line, at)
}' "$work/long_link" >"$work/kept.ics"
cp "$work/kept.ics" "$work/replaced.ics"
# noted.ics: notes of one SIZE_MB line, then the marker's line.
awk -v limit="$limit" -v head="$head" 'BEGIN {
  printf head
  line = "DESCRIPTION:"
  note = "a note of one long line, written into the item by a bench, which is long "
  for (total = 0; total < limit;) {
    line = line note
    while (length(line) > 75) {
      printf "%s\r\n ", substr(line, 1, 75)
      total += 78
      line = substr(line, 76)
    }
  }
  printf "%s\\nthe marker\r\nEND:VTODO\r\nEND:VCALENDAR\r\n", line
}' >"$work/noted.ics"
# properties.ics: short lines of an unknown property, as some tools write
# many of; unchanged.ics: the same with the link already in place.
properties() {
  awk -v limit="$limit" -v head="$head" -v url="$1" 'BEGIN {
    printf head
    for (total = 0; total < limit; total += 72) printf "X-BENCH-%07d:a short property value of a bench item, kept as it was\r\n", n++
    if (url != "") printf "URL:%s\r\n", url
    printf "END:VTODO\r\nEND:VCALENDAR\r\n"
  }'
}
properties "" >"$work/properties.ics"
properties https://e.com/new >"$work/unchanged.ics"
awk -v size=$((limit / 10)) -v kind="${BATCH_LINK:-path}" 'BEGIN {
  path = kind == "query" ? "q" : "path/"
  while (length(path) < size) path = path path
  path = substr(path, 1, size)
  if (kind == "query") path = "?" path
  for (i = 0; i < 10; i++) printf "{\"id\":\"r%d\",\"marker\":\"\",\"url\":\"https://e.com/%s\"}\n", i, path
}' >"$work/batch.jsonl"
printf '{"id":"big","marker":"","url":"https://e.com/new"}' >"$work/request.json"
printf '{"id":"none","marker":"first line","url":"https://e.com/new"}' >"$work/search.json"
printf '{"id":"big","marker":"","url":"https://e.com/new","previousUrl":"https://e.com/old"}' >"$work/kept.json"
{
  printf '{"id":"big","marker":"","url":"https://e.com/new","previousUrl":"'
  sed 's|/|\\/|g' "$work/long_link"
  printf '"}'
} >"$work/replaced.json"
printf '{"id":"none","marker":"the marker","url":"https://e.com/new"}' >"$work/noted.json"

# store SHAPE: a fresh store for the shape; prints the input's size in bytes.
store() {
  rm -rf "$work/data"
  mkdir -p "$work/data/reminders/list"
  if [ "$1" = batch ]; then
    for i in $(seq 0 9); do
      printf 'BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:u%d\r\nEND:VTODO\r\nEND:VCALENDAR\r\n' "$i" \
        >"$work/data/reminders/list/r$i.ics"
    done
    stat -c %s "$work/batch.jsonl"
  else
    cp "$work/$1.ics" "$work/data/reminders/list/big.ics"
    stat -c %s "$work/$1.ics"
  fi
}

for shape in $shapes; do
  echo "$shape: $(store "$shape") bytes of input"
  for linkstamp in "$@"; do
    bytes=$(store "$shape")
    args=() input=$work/request.json
    [ "$shape" = batch ] && { args=(--batch); input=$work/batch.jsonl; }
    [ "$shape" = searched ] && input=$work/search.json
    [ "$shape" = kept ] && input=$work/kept.json
    [ "$shape" = replaced ] && input=$work/replaced.json
    [ "$shape" = noted ] && input=$work/noted.json
    XDG_DATA_HOME="$work/data" /usr/bin/time -v "$linkstamp" "${args[@]}" <"$input" >"$work/reply" 2>"$work/time" ||
      { echo "memory.sh: $linkstamp failed: $(tail -1 "$work/time")" >&2; exit 1; }
    # Every request answered, and saved unless there is nothing to save.
    lines=$(wc -l <"$work/reply")
    [ "$shape" = batch ] || lines=1
    want='"applied":true'
    [ "$shape" = unchanged ] || [ "$shape" = searched ] && want='"applied":'
    [ "$shape" = kept ] && want='"applied":false'
    if [ "$(grep -c "$want" "$work/reply")" != "$lines" ]; then
      echo "memory.sh: not answered as it should be: $(head -c 300 "$work/reply")" >&2
      exit 1
    fi
    peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    elapsed=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time")
    awk -v kb="$peak_kb" -v b="$bytes" -v t="$elapsed" -v p="$linkstamp" \
      'BEGIN { printf "  %s\n    peak %.0f MB, %.2f times the input; %s wall clock\n", p, kb / 1024, kb * 1024 / b, t }'
  done
done
