#!/usr/bin/env bash
# Builds a reminders store of COUNT reminders in one list, for benchmarks:
#   DATA/reminders/bench/r00000.ics ... with UID uid-00000 ...
# Each reminder's notes end with the line linkstamp-bench-marker-NNNNN, so
# the last reminder's marker names exactly one file.
# Usage: make_store.sh DATA COUNT   (DATA plays the part of XDG_DATA_HOME)
set -euo pipefail
data=${1:?usage: make_store.sh DATA COUNT}
count=${2:?usage: make_store.sh DATA COUNT}
list=$data/reminders/bench
rm -rf "$data/reminders"
mkdir -p "$list"
awk -v dir="$list" -v n="$count" 'BEGIN {
  for (i = 0; i < n; i++) {
    id = sprintf("%05d", i)
    file = dir "/r" id ".ics"
    printf "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//linkstamp bench//EN\r\n" > file
    printf "BEGIN:VTODO\r\nUID:uid-%s\r\nDTSTAMP:20240101T000000Z\r\n", id > file
    printf "SUMMARY:Reminder %s\r\nDESCRIPTION:Sticky note %s\\nlinkstamp-bench-marker-%s\r\n", id, id, id > file
    printf "END:VTODO\r\nEND:VCALENDAR\r\n" > file
    close(file)
  }
}'
