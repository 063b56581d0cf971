#!/usr/bin/env bash
# The host package beside a list whose lock another process holds: COUNT
# stampLink calls to that list, then one to another list; prints, per
# round, how long that one took to answer (see held_list.js).
#   bench/host/held_list.sh [BIN_DIR [COUNT [ROUNDS]]]   (defaults: build/bin 200 5)
# WITH_LIST=0 sends the calls without listId.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(realpath "${1:-$root/build/bin}")
count=${2:-200}
rounds=${3:-5}
[ -x "$bin/linkstamp" ] || { echo "held_list.sh: no $bin/linkstamp (scripts/build builds it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((round = 1; round <= rounds; round++)); do
  "$root/bench/linkstamp/make_store.sh" "$work" "$count"
  node "$here/held_list.js" "$root/host" "$bin" "$work" "$count"
done
