#!/usr/bin/env bash
# Prints how long a change on disk takes to reach the host as a line of
# linkstamp --watch (p50, p99, worst), against its 300 ms bound: over
# CHANGES changes (default 1,000) made once the line spacing has passed,
# then over a tenth as many made right after each line, which the 100 ms
# spacing holds back.
# Usage: bench/linkstamp/watch_latency.sh [path/to/linkstamp [path/to/linkstamp_watch_latency]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linkstamp=$(realpath "${1:-$here/../../build/bin/linkstamp}")
bench=${2:-$(dirname "$linkstamp")/linkstamp_watch_latency}
for program in "$linkstamp" "$bench"; do
  [ -x "$program" ] || { echo "watch_latency.sh: $program not built" >&2; exit 1; }
done
changes=${CHANGES:-1000}
"$bench" "$linkstamp" "$changes" spaced
"$bench" "$linkstamp" $((changes / 10 > 10 ? changes / 10 : 10)) close
