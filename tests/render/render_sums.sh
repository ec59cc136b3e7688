#!/usr/bin/env bash
# render_sums.sh S3MRENDER [SUMS] MODULE...: renders every module in each output format
# s3mrender offers (16- and 8-bit, stereo and mono) at 44100 Hz to its end (at most 400
# song seconds), and prints one line "sha256  module format" per render (a module that does
# not load gives its exit code in place of the checksum). With SUMS, compares the lines
# with that file's lines for the same modules instead and fails on any difference: the
# renders must stay byte for byte what they were when the file was recorded.
#
#   render_sums.sh build/rel/tools/s3mrender/s3mrender - MODULE_DIR/* > sums.txt
# (SUMS "-": print). Modules are named by file name in the lines. WIDE16=TOOL adds the
# module velmora-s3mwide16 writes (32 channels, 16-bit samples only) as wide16.s3m.
set -uo pipefail
render=$1
sums=$2
shift 2
[ "$sums" = - ] && sums=
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
modules=("$@")
if [ -n "${WIDE16:-}" ]; then
    "$WIDE16" "$out/wide16.s3m" || exit 1
    modules+=("$out/wide16.s3m")
fi
formats=("16s:" "8s:--bits 8" "16m:--mono" "8m:--mono --bits 8")
for m in "${modules[@]}"; do
    case $m in *.txt | *.tsv) continue ;; esac
    name=$(basename "$m")
    for f in "${formats[@]}"; do
        tag=${f%%:*}
        # shellcheck disable=SC2086
        "$render" "$m" "$out/r.wav" --max 400 ${f#*:} >/dev/null 2>&1
        rc=$?
        if [ "$rc" -eq 0 ]; then
            sum=$(sha256sum "$out/r.wav" | cut -d' ' -f1)
        else
            sum="exit-$rc"
        fi
        rm -f "$out/r.wav"
        echo "$sum  $name $tag"
    done
done >"$out/now.txt"
if [ -z "$sums" ]; then
    cat "$out/now.txt"
    exit 0
fi
# Only the recorded lines of the modules given are compared: a clone without the shared
# test modules still checks the generated one.
names=$(awk '{print $2}' "$out/now.txt" | sort -u)
awk 'NR == FNR { keep[$1] = 1; next } keep[$2]' <(echo "$names") "$sums" >"$out/recorded.txt"
if ! diff -u "$out/recorded.txt" "$out/now.txt"; then
    echo "renders differ from $sums" >&2
    exit 1
fi
