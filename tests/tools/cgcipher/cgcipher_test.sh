#!/bin/sh
# Runs the cgcipher tool: binary round trip, printable scrambled form, and usage errors.
set -u
tool=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Every byte value three times over, so each one falls on each position of a group, and a
# trailing pair of codes 0 and 255.
i=0
while [ $i -lt 256 ]; do
    printf "\\$(printf %03o $i)"
    i=$((i + 1))
done >"$work/bytes"
cat "$work/bytes" "$work/bytes" "$work/bytes" >"$work/plain"
printf '\000\377' >>"$work/plain"

"$tool" scramble "pack key" <"$work/plain" >"$work/scrambled" || fail "scramble exited $?"
"$tool" unscramble "pack key" <"$work/scrambled" >"$work/restored" || fail "unscramble exited $?"
cmp -s "$work/plain" "$work/restored" || fail "round trip changed the bytes"

size=$(wc -c <"$work/scrambled")
[ "$size" -eq 1027 ] || fail "scrambled size $size, expected 1027"
[ "$(LC_ALL=C tr -d ';-z' <"$work/scrambled" | wc -c)" -eq 0 ] || fail "scrambled text is not printable"

"$tool" unscramble "other key" <"$work/scrambled" >"$work/wrong"
cmp -s "$work/plain" "$work/wrong" && fail "a different key restored the text"

golden=$(printf 'Brasmoor character group\n' | "$tool" scramble pack)
[ "$golden" = 'hBqBmjRAp`>YCd@?GtY[fXNEWmk[hhnb_;' ] || fail "scrambled golden text is $golden"

: | "$tool" scramble pack >"$work/empty" || fail "empty input exited $?"
[ ! -s "$work/empty" ] || fail "empty input gave output"

for usage in "" "scramble" "unscramble" "encrypt key" "scramble key extra"; do
    # shellcheck disable=SC2086
    "$tool" $usage </dev/null >"$work/out" 2>"$work/err"
    status=$?
    [ $status -eq 2 ] || fail "'$usage' exited $status, expected 2"
    [ ! -s "$work/out" ] || fail "'$usage' wrote to standard output"
    grep -q '^usage: cgcipher' "$work/err" || fail "'$usage' printed no usage line"
done

[ $failures -eq 0 ]
