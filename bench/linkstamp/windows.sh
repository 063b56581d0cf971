#!/usr/bin/env bash
# How wide the windows that the store's README lists are: runs of linkstamp
# that each save one item (flipping its link), with a preloaded shim
# (trace_shim.c) noting when the save's last calls start and end. Prints, in
# microseconds (median, 90th and 99th percentile, largest), for each build:
#   check-to-swap   from the last check of the item's identity to the end of
#                   the swap: another program's save landing here is kept,
#                   but the swap shows the new file until it is undone
#   swap-to-check   from the swap to the end of the check of which file came
#                   out: how long an undone swap shows the new file, but for
#                   the swap back
#   swap-to-final   from the swap to the end of the final check of the item:
#                   a move of the item here carries the new link while the
#                   run answers that it failed
#   check-to-remove from the check of the old file's bytes to its removal: an
#                   in-place write into the old file here is lost with it
# Usage: bench/linkstamp/windows.sh RUNS LINKSTAMP [LINKSTAMP...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=${1:?usage: windows.sh RUNS LINKSTAMP [LINKSTAMP...]}
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -shared -fPIC -o "$work/trace_shim.so" "$here/trace_shim.c"

# The widths of one run's trace, one line: the four figures in nanoseconds.
widths() {
  awk '
    { name[NR] = $1; start[NR] = $2; stop[NR] = $3; what[NR] = $4 }
    END {
      for (i = 1; i <= NR; i++) if (name[i] == "renameat2" && what[i] ~ /:2$/) { x = i; break }
      if (!x) exit
      split(what[x], parts, ">"); temp = parts[1]; sub(/:2$/, "", parts[2]); item = parts[2]
      for (i = x - 1; i >= 1; i--) if (name[i] == "fstatat" && what[i] == item) { check = i; break }
      for (i = x + 1; i <= NR; i++) if (name[i] == "fstatat" && what[i] == temp) { out = i; break }
      for (i = x + 1; i <= NR; i++) if (name[i] == "unlinkat" && what[i] == temp) { gone = i; break }
      for (i = NR; i > x; i--) if (name[i] == "fstatat" && what[i] == item) { final = i; break }
      for (i = gone - 1; i > x; i--) if (name[i] == "pread") { read = i; break }
      if (!check || !out || !gone || !final || !read) exit
      print stop[x] - start[check], stop[out] - start[x], stop[final] - start[x], stop[gone] - stop[read]
    }' "$1"
}

# Median, 90th and 99th percentile and largest of a column, in microseconds.
summary() {  # FILE COLUMN
  cut -d' ' -f"$2" "$1" | sort -n | awk '
    { v[NR] = $1 }
    END {
      printf "%9.1f %9.1f %9.1f %9.1f", v[int((NR + 1) * 0.5)] / 1000, v[int(NR * 0.9)] / 1000,
        v[int(NR * 0.99)] / 1000, v[NR] / 1000
    }'
}

# Each build its own store; the builds take turns run by run, so that all
# of them meet the same load.
builds=("$@")
for b in "${!builds[@]}"; do
  mkdir -p "$work/$b/reminders/list"
  printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VTODO\r\nUID:w\r\nDESCRIPTION:windows\r\nEND:VTODO\r\nEND:VCALENDAR\r\n' \
    >"$work/$b/reminders/list/item.ics"
  : >"$work/$b/widths"
done
for ((i = 0; i < runs; i++)); do
  from=$((i % 2)) to=$(((i + 1) % 2))
  for b in "${!builds[@]}"; do
    printf '{"id":"item","marker":"","url":"https://e.com/%s","previousUrl":"https://e.com/%s"}' "$to" "$from" |
      LD_PRELOAD="$work/trace_shim.so" LINKSTAMP_TRACE="$work/trace" XDG_DATA_HOME="$work/$b" "${builds[$b]}" \
        >/dev/null || { echo "windows.sh: a run of ${builds[$b]} failed" >&2; exit 1; }
    widths "$work/trace" >>"$work/$b/widths"
  done
done
for b in "${!builds[@]}"; do
  echo "${builds[$b]}: $(wc -l <"$work/$b/widths") saves traced, widths in microseconds"
  printf '  %-16s %9s %9s %9s %9s\n' window median p90 p99 largest
  column=1
  for window in check-to-swap swap-to-check swap-to-final check-to-remove; do
    printf '  %-16s %s\n' "$window" "$(summary "$work/$b/widths" "$column")"
    column=$((column + 1))
  done
done
