#!/usr/bin/env bash
# Times a whole run that saves one item, for two builds of linkstamp side by
# side (alternate runs, medians), e.g. the build before a change of the save
# and the one after: every run really writes, flipping the reminder's link
# between two values through previousUrl. Lists of 10 and of 10,000 items.
# Usage: bench/linkstamp/save_compare.sh OLD_LINKSTAMP NEW_LINKSTAMP [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
old=$(realpath "${1:?usage: save_compare.sh OLD NEW [ROUNDS]}")
new=$(realpath "${2:?usage: save_compare.sh OLD NEW [ROUNDS]}")
rounds=${3:-41}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/alternate" "$here/alternate.c"
printf '{"id":"r00009","marker":"","url":"https://e.com/a","previousUrl":"https://e.com/b"}' >"$work/a.json"
printf '{"id":"r00009","marker":"","url":"https://e.com/b","previousUrl":"https://e.com/a"}' >"$work/b.json"
# One run of BIN over DATA, with the request that flips the link; the same
# shell around both builds.
cat >"$work/flip.sh" <<'SH'
data=$1 bin=$2 work=$3
if [ -e "$data/flip" ]; then rm "$data/flip"; req=a; else : >"$data/flip"; req=b; fi
XDG_DATA_HOME=$data exec "$bin" <"$work/$req.json"
SH
ms() { awk -v s="$1" 'BEGIN { printf "%8.2f ms", s * 1000 }'; }
for count in 10 10000; do
  for which in old new; do "$here/make_store.sh" "$work/$which-$count" "$count"; done
  read -r t_old t_new < <("$work/alternate" "$rounds" 3 \
    /dev/null /bin/sh "$work/flip.sh" "$work/old-$count" "$old" "$work" -- \
    /dev/null /bin/sh "$work/flip.sh" "$work/new-$count" "$new" "$work")
  grep -q 'URL:https://e.com/' "$work/new-$count/reminders/bench/r00009.ics" || { echo "no save" >&2; exit 1; }
  echo "save of one item, whole run, list of $count (medians of $rounds alternate runs):"
  echo "  before  $(ms "$t_old")"
  echo "  after   $(ms "$t_new")"
  echo "  ratio after / before: $(awk -v a="$t_new" -v b="$t_old" 'BEGIN { printf "%.2f", a / b }')"
done
