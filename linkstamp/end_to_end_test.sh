#!/usr/bin/env bash
# End to end on the built program: a store in a temporary directory, the
# request on stdin, and the whole contract checked byte for byte: stdout,
# stderr, exit status, and what the store holds afterwards.
set -u
linkstamp=$(realpath "${1:?usage: end_to_end_test.sh path/to/linkstamp}")
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0
passes=0

item() {  # item LIST NAME UID DESCRIPTION [URL]
  mkdir -p "$work/data/reminders/$1"
  {
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\nBEGIN:VTODO\r\n'
    printf 'UID:%s\r\nSUMMARY:item %s\r\nDESCRIPTION:%s\r\n' "$3" "$2" "$4"
    [ -n "${5:-}" ] && printf 'URL:%s\r\n' "$5"
    printf 'END:VTODO\r\nEND:VCALENDAR\r\n'
  } >"$work/data/reminders/$1/$2.ics"
}

fresh_store() {
  rm -rf "$work/data"
  mkdir -p "$work/data/reminders"
  item Home R1 uid-1 'groceries\nnote-1'
  item Home R2 uid-2 'note-2' 'https://user.example/mine'
  item Work W1 uid-3 'first\nnote-3' 'https://e.com/old'
}

# check NAME REQUEST EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR
check() {
  local name=$1 request=$2 status=$3 out=$4 err=$5
  printf '%s' "$request" | XDG_DATA_HOME="$work/data" "$linkstamp" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" != "$status" ] || [ "$(cat "$work/out")" != "$out" ] || [ "$(cat "$work/err")" != "$err" ]; then
    echo "FAIL $name: status $got, stdout '$(cat "$work/out")', stderr '$(cat "$work/err")'"
    failures=$((failures + 1))
  else
    passes=$((passes + 1))
  fi
}

expect_file_has() {  # NAME FILE TEXT
  if grep -qF -- "$3" "$2"; then passes=$((passes + 1)); else
    echo "FAIL $1: $2 lacks '$3'"; failures=$((failures + 1)); fi
}

expect_same() {  # NAME FILE1 FILE2
  if cmp -s "$2" "$3"; then passes=$((passes + 1)); else
    echo "FAIL $1: $2 changed"; failures=$((failures + 1)); fi
}

fresh_store
check "prefixed id writes the link" \
  '{"id":"x-apple-reminder://R1","marker":"note-1","url":"https://e.com/n/1"}' 0 \
  '{"applied":true,"id":"x-apple-reminder:\/\/R1","nativeId":"R1","url":"https:\/\/e.com\/n\/1"}' ''
expect_file_has "link saved" "$work/data/reminders/Home/R1.ics" 'URL:https://e.com/n/1'
expect_file_has "other properties kept" "$work/data/reminders/Home/R1.ics" 'SUMMARY:item R1'

check "marker search in a list" \
  '{"id":"unknown","listId":"Work","marker":"note-3","url":"https://e.com/n/3","previousUrl":"https://e.com/old"}' 0 \
  '{"applied":true,"id":"unknown","nativeId":"W1","url":"https:\/\/e.com\/n\/3"}' ''
expect_file_has "previous link replaced" "$work/data/reminders/Work/W1.ics" 'URL:https://e.com/n/3'

cp "$work/data/reminders/Home/R2.ics" "$work/R2.before"
check "user's own link stays" \
  '{"id":"R2","marker":"x","url":"https://e.com/n/2"}' 0 \
  '{"applied":false,"id":"R2","nativeId":"R2","url":"https:\/\/user.example\/mine"}' ''
expect_same "untouched item" "$work/data/reminders/Home/R2.ics" "$work/R2.before"

check "external identifier" \
  '{"id":"x-apple-reminder://uid-2","nativeId":"","marker":"","url":"https://e.com/n/2"}' 0 \
  '{"applied":false,"id":"x-apple-reminder:\/\/uid-2","nativeId":"R2","url":"https:\/\/user.example\/mine"}' ''

check "nothing found" '{"id":"nope","marker":"nope","url":"https://e.com/x"}' 1 '' 'reminders_receipt_missing'
check "empty input" '' 1 '' 'invalid_linkstamp_input'
check "not an object" '[{"id":"R1","marker":"m","url":"https://e.com/"}]' 1 '' 'invalid_linkstamp_input'
check "ftp link" '{"id":"R1","marker":"m","url":"ftp://e.com/"}' 1 '' 'invalid_linkstamp'
check "link without scheme" '{"id":"R1","marker":"m","url":"e.com/a"}' 1 '' 'invalid_linkstamp'

# A root that exists but is no directory is refused.
rm -rf "$work/data/reminders" && : >"$work/data/reminders"
check "refused store" '{"id":"R1","marker":"m","url":"https://e.com/"}' 1 '' 'reminders_access_denied'

# A missing root is an empty store, and is not created.
rm -rf "$work/data"
check "missing store" '{"id":"R1","marker":"m","url":"https://e.com/"}' 1 '' 'reminders_receipt_missing'
if [ -e "$work/data/reminders" ]; then echo "FAIL missing store was created"; failures=$((failures + 1)); else passes=$((passes + 1)); fi

# Neither an absolute XDG_DATA_HOME nor an absolute HOME: no store to reach.
# The run's environment is emptied but for the sanitizers' settings, which a
# sanitizer build of the program must keep.
kept=()
for name in ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
  if [ -n "${!name:-}" ]; then kept+=("$name=${!name}"); fi
done
for env_case in "" "HOME=relative/home" "XDG_DATA_HOME=relative HOME=./home"; do
  # shellcheck disable=SC2086 # the case is a list of NAME=value words
  printf '%s' '{"id":"R1","marker":"m","url":"https://e.com/"}' |
    (cd "$work" && env -i "${kept[@]}" $env_case "$linkstamp") >"$work/out" 2>"$work/err"
  if [ $? = 1 ] && [ ! -s "$work/out" ] && [ "$(cat "$work/err")" = reminders_access_denied ]; then
    passes=$((passes + 1)); else echo "FAIL no store location ($env_case): $(cat "$work/err")"; failures=$((failures + 1)); fi
done

# Standard input closed at once.
XDG_DATA_HOME="$work/data" "$linkstamp" </dev/null >"$work/out" 2>"$work/err"
if [ $? = 1 ] && [ ! -s "$work/out" ] && [ "$(cat "$work/err")" = invalid_linkstamp_input ]; then
  passes=$((passes + 1)); else echo "FAIL closed stdin"; failures=$((failures + 1)); fi

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
