#!/usr/bin/env bash
# Measures what the arm view costs: CPU of the real program (all threads, utime + stime from
# /proc) in a 130 x 30 tmux window, with the panel and with --arm-view=off, first with the
# arm at rest on the main screen, then during a homing run (F9) from a far pose. A
# measurement, not a test.
#   bash tools/bench/armview_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail
bin=$(realpath "$1/src/velmora")
secs=${2:-10}
work=$(mktemp -d)
sock="velmora-armview-cpu-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
T() { tmux -L "$sock" "$@"; }
hz=$(getconf CLK_TCK)

ticks() { # PID: CPU ticks of every thread of the process
    local sum=0 t
    for t in /proc/"$1"/task/*/stat; do sum=$((sum + $(awk '{print $14 + $15}' "$t"))); done
    echo "$sum"
}
measure() { # LABEL VIEW HOMING
    local dir="$work/$2-$3"
    mkdir -p "$dir"
    printf 'velmora-arm-state 1\n3400 1050 1050 95\n' >"$dir/arm"
    T -f /dev/null new-session -d -s m -x 130 -y 30 \
        "cd '$dir' && exec '$bin' --audio=none --sound=none --joystick=none --arm-state '$dir/arm' --arm-view=$2"
    T set-option -t m status off >/dev/null
    until T capture-pane -p -t m | grep -qF 'F10 Beenden'; do sleep 0.05; done
    sleep 1
    [ "$3" = homing ] && { T send-keys -t m F9; sleep 0.5; }
    local pid a b
    pid=$(T list-panes -t m -F '#{pane_pid}')
    a=$(ticks "$pid")
    sleep "$secs"
    b=$(ticks "$pid")
    awk -v d=$((b - a)) -v hz="$hz" -v s="$secs" -v l="$1" 'BEGIN { printf "%-34s %6.2f %% of one core\n", l, 100 * d / hz / s }'
    T kill-server
    sleep 0.3
}
measure "at rest, panel shown:" auto rest
measure "at rest, --arm-view=off:" off rest
measure "homing, panel shown:" auto homing
measure "homing, --arm-view=off:" off homing
