#!/usr/bin/env bash
# Idle CPU of one state of the program, of several builds and of the curses floor side by
# side: every command runs pinned to one core, in turn, ROUNDS times, in a fresh tmux
# terminal (80x25) each time, and its CPU (all threads, from schedstat) and wake-ups are
# taken over SECONDS once the state shows. Prints every run and the median per command.
# Usage: tools/bench/velmora_paired.sh STATE ROUNDS SECONDS CMD [CMD...]
#   STATE: main (the still main screen), f8 ("Roboterposition"), f5 ("Joystick-Steuerung")
#   CMD:   a velmora binary, or "floor ARGS" for build/.../ncurses-floor ARGS (the floor
#          waits for nothing: the state is ignored)
# Environment: CORE (default 3), VELMORA_ARGS (default: --audio=none --joystick=sim
# --sound=none), SND_DIR (copied beside the run as snd/, for --sound=sb16), FLOOR (the
# ncurses-floor binary, default: ncurses-floor on PATH).
set -euo pipefail
state=$1 rounds=$2 secs=$3
shift 3
core=${CORE:-3}
floor=${FLOOR:-ncurses-floor}
vargs=${VELMORA_ARGS:---audio=none --joystick=sim --sound=none}
work=$(mktemp -d)
sock="velmora-paired-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
[ -n "${SND_DIR:-}" ] && cp -r "$SND_DIR" "$work/snd"

screen() { tmux -L "$sock" capture-pane -p -t m; }
waitfor() { local n=0; until screen | grep -qF "$1"; do sleep 0.01; n=$((n + 1)); [ $n -lt 1000 ] || { echo "no '$1'" >&2; return 1; }; done; }
# "run-ns switches" summed over the threads of pid
usage() {
    local t run=0 sw=0 r s
    for t in /proc/"$1"/task/*; do
        r=$(cut -d' ' -f1 "$t/schedstat" 2>/dev/null) || continue
        s=$(awk '/ctxt_switches/ { n += $2 } END { print n }' "$t/status" 2>/dev/null) || continue
        run=$((run + r)) sw=$((sw + s))
    done
    echo "$run $sw"
}
one() { # label cmd...
    local label=$1
    shift
    tmux -L "$sock" -f /dev/null new-session -d -s m -x 80 -y 25 "cd '$work' && exec taskset -c $core $*"
    tmux -L "$sock" set-option -t m status off >/dev/null
    waitfor 'F10 Beenden' || return 1
    if [ "$label" != floor ]; then
        case $state in
        f8) tmux -L "$sock" send-keys -t m F8; waitfor 'Roboterposition' || return 1 ;;
        f5) tmux -L "$sock" send-keys -t m F5; waitfor 'Joystick-Steuerung' || return 1 ;;
        esac
    fi
    local pid a b
    pid=$(tmux -L "$sock" list-panes -t m -F '#{pane_pid}')
    sleep 1
    a=$(usage "$pid")
    sleep "$secs"
    b=$(usage "$pid")
    tmux -L "$sock" kill-server 2>/dev/null || true
    sleep 0.2
    awk -v a="$a" -v b="$b" -v s="$secs" 'BEGIN { split(a, x); split(b, y);
        printf "%.3f %d\n", 100 * (y[1] - x[1]) / 1e9 / s, (y[2] - x[2]) / s }'
}
declare -A results
for ((r = 1; r <= rounds; r++)); do
    i=0
    for cmd in "$@"; do
        if [[ $cmd == floor* ]]; then
            out=$(one floor "$floor ${cmd#floor}") || { echo "$cmd did not start" >&2; exit 1; }
        else
            # The run starts in its own folder: the binary is named by its absolute path.
            out=$(one velmora "$(realpath "$cmd") $vargs --arm-state $work/arm") || { echo "$cmd did not start" >&2; exit 1; }
        fi
        echo "round $r  [$i] $cmd: $out"
        results[$i]+="$out"$'\n'
        i=$((i + 1))
    done
done
i=0
for cmd in "$@"; do
    printf '%s' "${results[$i]}" | sort -n | awk -v c="$cmd" '{ v[NR] = $1; w[NR] = $2 }
        END { m = int((NR + 1) / 2); printf "median [%s]: %.3f %% of one core, %d wake-ups/s\n", c, v[m], w[m] }'
    i=$((i + 1))
done
