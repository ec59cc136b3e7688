#!/usr/bin/env bash
# Measures the real program in a terminal (tmux, 80x25):
#   - time from start to the first drawn screen (the status line appears),
#   - idle CPU of the main screen, with "Roboterposition" (F8) open, and with
#     "Joystick-Steuerung" (F5) open and the simulated stick at rest (its control pass
#     runs on every idle event),
#   - CPU while a long program runs ("Programmstart": the run's busy loop waits for the
#     arm; with the sound card it plays the run's music).
# Usage: tools/bench/velmora_measure.sh BUILD_DIR [SECONDS] [SND_DIR] [AUDIO]
# With SND_DIR (the sound files) the emulated Sound Blaster runs, otherwise there is none.
# AUDIO is the --audio value (default none; auto opens the host's sound output).
# JOYSTICK (environment) is the --joystick value (default sim; auto opens SDL's sticks).
# tools/bench/velmora_startup.sh measures start and end alone, in every configuration.
set -euo pipefail
bin=$(realpath "$1/velmora")
secs=${2:-5}
work=$(mktemp -d)
sock="velmora-measure-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

sound="--sound=none"
audio=${4:-none}
joystick=${JOYSTICK:-sim}
if [ -n "${3:-}" ]; then
    cp -r "$3" "$work/snd"
    sound="--sound=sb16"
fi
tmux -L "$sock" -f /dev/null new-session -d -s m -x 80 -y 25 "cd '$work' && bash --norc --noprofile"
tmux -L "$sock" set-option -t m status off >/dev/null
sleep 0.3
screen() { tmux -L "$sock" capture-pane -p -t m; }

start=$(date +%s%N)
tmux -L "$sock" send-keys -t m "exec '$bin' --audio=$audio $sound --joystick=$joystick --arm-state '$work/arm'" Enter
until screen | grep -qF 'F10 Beenden'; do sleep 0.002; done
first=$(date +%s%N)
echo "start to first screen: $(((first - start) / 1000000)) ms (includes shell exec and tmux polling)"

pid=$(tmux -L "$sock" list-panes -t m -F '#{pane_pid}')
# Per thread: "tid run-ns switches" (schedstat's run time is exact, where /proc's tick
# counts round to 10 ms; switches are voluntary + involuntary context switches).
ticks() {
    for t in /proc/"$pid"/task/*; do
        echo "${t##*/} $(cut -d' ' -f1 "$t/schedstat") $(awk '/ctxt_switches/ { n += $2 } END { print n }' "$t/status")"
    done
}
cpu() { # label
    sleep 1
    local a b
    a=$(ticks)
    sleep "$secs"
    b=$(ticks)
    join <(sort <<<"$a") <(sort <<<"$b") | awk -v s="$secs" -v l="$1" -v pid="$pid" '
        { d = $4 - $2; w = $5 - $3; total += d; wakes += w
          printf "  %s thread: %.2f %%, %d wake-ups/s\n", ($1 == pid ? "main" : "other " $1), 100 * d / 1e9 / s, w / s }
        END { printf "%s: %.2f %% of one core in all, %d wake-ups/s\n", l, 100 * total / 1e9 / s, wakes / s }'
}
cpu "idle, main screen"
tmux -L "$sock" send-keys -t m F8
until screen | grep -qF 'Roboterposition'; do sleep 0.01; done
cpu "idle, Roboterposition open"
tmux -L "$sock" send-keys -t m Escape
sleep 0.3
tmux -L "$sock" send-keys -t m F5
until screen | grep -qF 'Joystick-Steuerung'; do sleep 0.01; done
cpu "idle, Joystick-Steuerung open, stick at rest"
tmux -L "$sock" send-keys -t m Escape
sleep 0.3

# A long program: 200 lines that swing base, arms and gripper between two poses.
prg() { # hex of the file, then xxd turns it into bytes
    le() { printf '%02x%02x' $(($1 & 255)) $(($1 >> 8)); }
    cell() { printf '%02x%s' ${#1} "$(printf '%s' "$1" | xxd -p)"; for ((k = ${#1}; k < 4; k++)); do printf '00'; done; }
    local out; out="$(le 1202)$(le 200)$(le 200)$(le 5)"
    local a b
    a="$(le 1203)$(cell 3000)$(cell 1000)$(cell 800)$(cell 100)"
    b="$(le 1203)$(cell 100)$(cell 100)$(cell 800)$(cell 0)"
    for i in $(seq 100); do out+="$a$b"; done
    printf '%s' "$out" | tr -d '\n' | xxd -r -p
}
prg >"$work/LONG.PRG"
tmux -L "$sock" send-keys -t m F1
until screen | grep -qF 'Programm laden'; do sleep 0.01; done
tmux -L "$sock" send-keys -t m LONG Enter
until screen | grep -qF 'Programmstart'; do sleep 0.01; done
tmux -L "$sock" send-keys -t m M-p
cpu "program run"
tmux -L "$sock" send-keys -t m x
until screen | grep -qF 'gestoppt'; do sleep 0.01; done
tmux -L "$sock" send-keys -t m Enter
sleep 0.3
tmux -L "$sock" send-keys -t m M-b
sleep 0.3
tmux -L "$sock" send-keys -t m F10
