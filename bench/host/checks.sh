#!/usr/bin/env bash
# check(), accessStatus() and shutdown() while many stamps wait on a held
# lock (checks.js): one round over a fresh store of COUNT reminders.
#   bench/host/checks.sh [PACKAGE_DIR [BIN_DIR [COUNT [CAP_MS]]]]
# (defaults: host, build/bin, 200, 30000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
package=$(realpath "${1:-$root/host}")
bin=$(realpath "${2:-$root/build/bin}")
count=${3:-200}
cap=${4:-30000}
[ -x "$bin/linkstamp" ] || { echo "checks.sh: no $bin/linkstamp (scripts/build builds it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/bench/linkstamp/make_store.sh" "$work" "$count"
node "$here/checks.js" "$package" "$bin" "$work" "$count" "$cap"
