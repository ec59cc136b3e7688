#!/usr/bin/env bash
# Measures s3mrender's speed (song time / wall time) at 44100 Hz, 16-bit stereo, on the
# program's three songs and on the modules of S3M_DIR, if given. A measurement, not a test.
#
#   [S3M_DIR=folder] tools/bench/s3m_render_speed.sh [BUILD_DIR]
#   (BUILD_DIR default build/bench-release, built here)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench-release}
if [ ! -x "$build/tools/s3mrender/s3mrender" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
    cmake --build "$build" --target s3mrender velmora-s3mcompose >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/s3mcompose/velmora-s3mcompose" "$work/snd"
printf '%-40s %s\n' module result
shopt -s nullglob
for f in "$work"/snd/*.s3m ${S3M_DIR:+"$S3M_DIR"/*.s3m}; do
    line=$("$build/tools/s3mrender/s3mrender" "$f" "$work/out.wav" --rate 44100 --bits 16 --max 600 2>&1 | tail -n 1) || true
    printf '%-40s %s\n' "$(basename "$f")" "$line"
done
