#!/usr/bin/env bash
# tools_load_no_sdl.sh BUILD_DIR SOURCE_DIR: the offline tools, which never play through
# a sound device, load neither SDL nor ALSA (the program itself may).
set -uo pipefail
build=$1
status=0
checked=0
for tool in tools/s3mrender/s3mrender tools/s3mbare/s3mbare tools/sndgen/velmora-sndgen \
    tools/s3mcompose/velmora-s3mcompose tools/s3mcompose/velmora-s3mwide16 tools/velmoraplot/velmora-plot \
    tools/robotconsole/robotconsole; do
    [ -x "$build/$tool" ] || continue
    checked=$((checked + 1))
    if libs=$(ldd "$build/$tool" | grep -Ei 'libSDL|libasound|libpulse|libX11'); then
        echo "$tool loads: $libs"
        status=1
    fi
done
[ "$checked" -gt 0 ] || { echo "no tool built in $build"; exit 1; }
exit "$status"
