#!/usr/bin/env bash
# render_check.sh S3MRENDER MODULE: renders MODULE twice at a low rate and checks that it
# either renders without a fault with the same duration both times, or fails to load with
# exit code 2 and the sound system's error message.
set -uo pipefail
render=$1
module=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() {
    "$render" "$module" "$out/$1.wav" --rate 11025 --max 120 >"$out/$1.txt" 2>&1
}
run a; rc_a=$?
run b; rc_b=$?
cat "$out/a.txt"
if [ "$rc_a" -eq 2 ]; then
    grep -q "SSS-Error: " "$out/a.txt" || { echo "exit 2 without an error message"; exit 1; }
    [ "$rc_b" -eq 2 ] || { echo "second run exit $rc_b"; exit 1; }
    exit 0
fi
[ "$rc_a" -eq 0 ] && [ "$rc_b" -eq 0 ] || { echo "exit codes $rc_a $rc_b"; exit 1; }
dur_a=$(grep -o '^duration [0-9.]* s\( cut\)\?' "$out/a.txt")
dur_b=$(grep -o '^duration [0-9.]* s\( cut\)\?' "$out/b.txt")
[ -n "$dur_a" ] || { echo "no duration line"; exit 1; }
[ "$dur_a" = "$dur_b" ] || { echo "unstable: '$dur_a' then '$dur_b'"; exit 1; }
[ -s "$out/a.wav" ] || { echo "no WAV written"; exit 1; }
cmp -s "$out/a.wav" "$out/b.wav" || { echo "the two WAV files differ"; exit 1; }
