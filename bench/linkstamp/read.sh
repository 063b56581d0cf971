#!/usr/bin/env bash
# Prints what --read costs on stores of 10,000 reminders, each figure beside
# its baseline measured in the same run (alternate runs, medians,
# alternate.c):
#   direct   --read of 10,000 requests found by identifier vs --batch of the
#            same requests, whose every reminder keeps a link of the user's
#            (so the batch only resolves and replies: no save); goal: at
#            most 1 s, and at most 1.5 times the batch
#   search   --read of 100 requests that need the search (their ids name
#            nothing; each marker names one reminder) vs --batch of the
#            same, again without a save; goal: at most 1.3 times the batch,
#            and one pass: under strace, no item file is opened twice
#   memory   the peak resident set of --read of all 10,000 on a store whose
#            notes hold NOTE_KB kilobytes each (default 10), against the
#            bytes of the store's files plus the input; goal: at most twice
#            the bytes read plus the input. Also the peak of a run with no
#            input, the program's own floor
# Usage: bench/linkstamp/read.sh [path/to/linkstamp]   (default: build/bin/linkstamp)
# ROUNDS sets the alternate rounds (default 11).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linkstamp=$(realpath "${1:-$here/../../build/bin/linkstamp}")
[ -x "$linkstamp" ] || { echo "read.sh: $linkstamp not built" >&2; exit 1; }
for tool in cc awk strace /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "read.sh: $tool missing (scripts/install-deps)" >&2; exit 1; }
done
rounds=${ROUNDS:-11}
note_kb=${NOTE_KB:-10}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/alternate" "$here/alternate.c"

# store DATA COUNT NOTE_BYTES: reminders r00000... in one list "bench" with
# a title, a due date and time, a completion, a last change and a link of
# the user's, their notes ending with linkstamp-bench-marker-NNNNN.
store() {
  local list=$1/reminders/bench
  mkdir -p "$list"
  printf 'Bench\n' >"$list/displayname"
  awk -v dir="$list" -v n="$2" -v pad="$3" 'BEGIN {
    filler = ""
    for (k = 0; k < pad; k++) filler = filler "x"
    for (i = 0; i < n; i++) {
      id = sprintf("%05d", i)
      file = dir "/r" id ".ics"
      printf "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//linkstamp bench//EN\r\n" > file
      printf "BEGIN:VTODO\r\nUID:uid-%s\r\nDTSTAMP:20240101T000000Z\r\n", id > file
      printf "SUMMARY:Reminder %s\r\nDUE;TZID=Europe/Paris:20270105T093000\r\n", id > file
      printf "STATUS:COMPLETED\r\nCOMPLETED:20270104T132656Z\r\nLAST-MODIFIED:20270104T132656Z\r\n" > file
      printf "URL:https://user.example/mine-%s\r\n", id > file
      printf "DESCRIPTION:Sticky note %s%s\\nlinkstamp-bench-marker-%s\r\n", id, filler, id > file
      printf "END:VTODO\r\nEND:VCALENDAR\r\n" > file
      close(file)
    }
  }'
}
store "$work/small" 10000 0
store "$work/big" 10000 $((note_kb * 1024))

awk 'BEGIN { for (i = 0; i < 10000; i++)
  printf "{\"id\":\"r%05d\",\"marker\":\"\",\"url\":\"https://e.com/note-%05d\"}\n", i, i }' >"$work/direct.jsonl"
awk 'BEGIN { for (i = 0; i < 100; i++) { n = sprintf("%05d", i * 100 + 50)
  printf "{\"id\":\"x-apple-reminder://missing-%s\",\"marker\":\"linkstamp-bench-marker-%s\",\"url\":\"https://e.com/note-%s\"}\n", n, n, n } }' \
  >"$work/search.jsonl"

# Fails loudly rather than timing lines that are errors.
check() {  # check MODE INPUT DATA COUNT PATTERN
  XDG_DATA_HOME=$3 "$linkstamp" "$1" <"$2" >"$work/lines"
  if [ "$(grep -c "$5" "$work/lines")" != "$4" ]; then
    echo "read.sh: $1 over $2 did not answer $4 lines $5: $(grep -m1 -v "$5" "$work/lines")" >&2
    exit 1
  fi
}
check --read "$work/direct.jsonl" "$work/small" 10000 '"nativeId"'
check --batch "$work/direct.jsonl" "$work/small" 10000 '"applied":false'
check --read "$work/search.jsonl" "$work/small" 100 '"nativeId"'
check --batch "$work/search.jsonl" "$work/small" 100 '"applied":false'
before=$(find "$work/small" -type f -printf '%p %s %T@\n' | sort | md5sum)

env=$(command -v env)
run() { printf '%s\n' "$env" XDG_DATA_HOME="$work/small" "$linkstamp" "$1"; }
mapfile -t read_cmd < <(run --read)
mapfile -t batch_cmd < <(run --batch)
read -r d_read d_batch < <("$work/alternate" "$rounds" 1 "$work/direct.jsonl" "${read_cmd[@]}" -- \
  "$work/direct.jsonl" "${batch_cmd[@]}")
read -r s_read s_batch < <("$work/alternate" "$rounds" 1 "$work/search.jsonl" "${read_cmd[@]}" -- \
  "$work/search.jsonl" "${batch_cmd[@]}")
after=$(find "$work/small" -type f -printf '%p %s %T@\n' | sort | md5sum)
[ "$before" = "$after" ] || { echo "read.sh: the store changed under the runs" >&2; exit 1; }

# One pass: the most times any one item file was opened by a search run.
XDG_DATA_HOME=$work/small strace -f -qq -e trace=openat -o "$work/trace" "$linkstamp" --read \
  <"$work/search.jsonl" >/dev/null
opened=$(grep -o '"[^"]*\.ics"' "$work/trace" | sort | uniq -c | sort -rn | awk 'NR == 1 { print $1 } END { if (NR == 0) print 0 }')
files=$(grep -o '"[^"]*\.ics"' "$work/trace" | sort -u | wc -l)

check --read "$work/direct.jsonl" "$work/big" 10000 '"nativeId"'
peak_kb=$(XDG_DATA_HOME=$work/big /usr/bin/time -f %M "$linkstamp" --read <"$work/direct.jsonl" 2>&1 >/dev/null | tail -1)
floor_kb=$(XDG_DATA_HOME=$work/big /usr/bin/time -f %M "$linkstamp" --read </dev/null 2>&1 >/dev/null | tail -1)
store_bytes=$(find "$work/big/reminders" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
input_bytes=$(stat -c %s "$work/direct.jsonl")

ms() { awk -v s="$1" 'BEGIN { printf "%9.1f ms", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { awk -v b="$1" 'BEGIN { printf "%7.1f MB", b / 1048576 }'; }
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "10,000 requests found by identifier, store of 10,000 (medians of $rounds alternate rounds):"
echo "  --read                  $(ms "$d_read")   (goal: at most 1 s)"
echo "  --batch, no save        $(ms "$d_batch")"
echo "  ratio read / batch: $(ratio "$d_read" "$d_batch")   (goal: at most 1.5)"
echo "100 requests that need the search, store of 10,000 (medians of $rounds alternate rounds):"
echo "  --read                  $(ms "$s_read")"
echo "  --batch, no save        $(ms "$s_batch")"
echo "  ratio read / batch: $(ratio "$s_read" "$s_batch")   (goal: at most 1.3)"
echo "  item files opened: $files, the most opens of one: $opened   (goal: 1, one pass)"
echo "peak memory of --read of 10,000, notes of $note_kb KB:"
echo "  store's files           $(mb "$store_bytes")"
echo "  input                   $(mb "$input_bytes")"
echo "  peak resident           $(mb $((peak_kb * 1024)))"
echo "  floor (no input)        $(mb $((floor_kb * 1024)))"
echo "  ratio peak / (files + input): $(ratio $((peak_kb * 1024)) $((store_bytes + input_bytes)))   (goal: at most 2)"
