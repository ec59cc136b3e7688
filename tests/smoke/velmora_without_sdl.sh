#!/usr/bin/env bash
# Smoke test of the real binary on a host without SDL2 (the library is hidden from the
# run in a mount namespace of its own): the binary does not link SDL, the program starts
# with the default sound card, audio and joystick, F5 finds the game port empty as without
# a stick, F10 ends it with status 0 and the end line says why nothing is heard.
# Skipped (77) where SDL2 is not installed or no mount namespace can be made.
# Usage: velmora_without_sdl.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/lib/velmora_binary.bash"
bin=$(velmora_binary "$build") || exit 1
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }

if ldd "$bin" | grep -qi -e libSDL2 -e libasound; then
    echo "velmora links SDL or ALSA:"
    ldd "$bin"
    exit 1
fi

sdl=$(ldconfig -p | awk '$1 == "libSDL2-2.0.so.0" { print $NF; exit }')
[ -n "$sdl" ] || { echo "SDL2 is not installed here: nothing to hide"; exit 77; }
hide="mount --bind /dev/null '$(realpath "$sdl")'"
namespace=
for u in "unshare -m" "unshare -rm"; do
    if $u sh -c "$hide" 2>/dev/null; then
        namespace=$u
        break
    fi
done
[ -n "$namespace" ] || { echo "no mount namespace can be made here"; exit 77; }

source "$(dirname "$0")/lib/shell_session.bash"
shell_session nosdl 80 25

wait_for 'smoke$' 10
keys "$namespace sh -c \"$hide && exec '$bin' --arm-state '$work/arm-state'\"; echo EXIT=\$?" Enter
wait_for 'F10 Beenden' 10

keys F5
wait_for 'Es ist kein Joystick angeschlossen.' 10
keys Enter
wait_gone 'kein Joystick' 5
keys F10
wait_for 'EXIT=0' 10
screen | grep -qF 'velmora: keine Tonausgabe (libSDL2-2.0.so.0 lässt sich nicht laden: ' || {
    echo "no end line for the missing SDL"
    screen
    exit 1
}
echo "smoke test passed"
