#!/usr/bin/env bash
# compose_check.sh COMPOSE S3MRENDER: the program's three songs are written, have the
# orders the program starts them at (cronolog: order 15, space: order 5), and each loads
# and ends by itself.
set -uo pipefail
compose=$1
render=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$compose" "$out/snd" || { echo "compose failed"; exit 1; }
ordnum() { od -An -tu2 -j32 -N2 "$1" | tr -d ' '; }
[ "$(ordnum "$out/snd/cronolog.s3m")" -ge 17 ] || { echo "cronolog: fewer than 16 orders"; exit 1; }
[ "$(ordnum "$out/snd/space.s3m")" -ge 7 ] || { echo "space: fewer than 6 orders"; exit 1; }
for song in tales06 cronolog space; do
    line=$("$render" "$out/snd/$song.s3m" "$out/$song.wav" --rate 11025 --max 300) || { echo "$song: exit $?"; exit 1; }
    echo "$song: $line"
    case "$line" in
        *cut*) echo "$song does not end"; exit 1 ;;
        duration*) ;;
        *) echo "$song: no duration line"; exit 1 ;;
    esac
done
# The same bytes on every run.
"$compose" "$out/again" && cmp -s "$out/snd/space.s3m" "$out/again/space.s3m" || { echo "not deterministic"; exit 1; }
