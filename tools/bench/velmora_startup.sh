#!/usr/bin/env bash
# Start and end of the real program in a terminal (tmux, 80x25), in every configuration of
# sound card, host audio and joystick: the time from start to the first drawn screen (the
# status line appears), and the time from the end request to the shell's prompt, for F10
# and for SIGTERM (alternating runs). Medians and worst of RUNS runs each.
# Usage: tools/bench/velmora_startup.sh BINARY SND_DIR [RUNS]
# SND_DIR holds the sound files the card plays (./run makes them in runtime/snd).
# Environment: SOUNDS, AUDIOS, JOYSTICKS narrow the matrix (space-separated values;
# "wav" stands for wav:FILE in the run's directory); END_AFTER is the time in seconds
# between the first screen and the end request (default 0.5).
set -euo pipefail
bin=$(realpath "$1")
snd=$(realpath "$2")
runs=${3:-5}
work=$(mktemp -d)
sock="velmora-startup-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$snd" "$work/snd"

tmux -L "$sock" -f /dev/null new-session -d -s m -x 80 -y 25 "cd '$work' && bash --norc --noprofile"
tmux -L "$sock" set-option -t m status off >/dev/null
sleep 0.3
screen() { tmux -L "$sock" capture-pane -p -t m; }
now() { date +%s%N; }
# median and worst of the numbers on stdin
stats() { sort -n | awk '{ v[NR] = $1 } END { printf "median %3d ms, worst %3d ms", v[int((NR + 1) / 2)], v[NR] }'; }

printf '%-12s %-8s %-8s | %-30s | %-30s | %s\n' sound audio joystick "start to first screen" "F10 to exit" "SIGTERM to exit"
for sound in ${SOUNDS:-none sb16}; do
    for audio in ${AUDIOS:-none auto wav}; do
        for joy in ${JOYSTICKS:-auto sim none}; do
            a=$audio
            [ "$audio" = wav ] && a="wav:$work/out.wav"
            starts=() f10=() term=()
            for ((k = 0; k < runs; k++)); do
                rm -f "$work/pid"
                tmux -L "$sock" send-keys -t m "clear; sh -c 'echo \$\$ >pid; exec \"\$0\" \"\$@\"' '$bin' --sound=$sound --audio=$a --joystick=$joy --arm-state '$work/arm'; echo EXIT=\$?" Enter
                t0=$(now)
                until screen | grep -qF 'F10 Beenden'; do sleep 0.002; done
                starts+=($((($(now) - t0) / 1000000)))
                sleep "${END_AFTER:-0.5}"
                t0=$(now)
                if ((k % 2 == 0)); then
                    tmux -L "$sock" send-keys -t m F10
                else
                    kill -TERM "$(cat "$work/pid")"
                fi
                until screen | grep -q '^EXIT='; do sleep 0.002; done
                ms=$((($(now) - t0) / 1000000))
                if ((k % 2 == 0)); then f10+=("$ms"); else term+=("$ms"); fi
                status=$(screen | sed -n 's/^EXIT=//p')
                want=0
                ((k % 2 == 0)) || want=143
                [ "$status" = "$want" ] || echo "  (run $k ended with status $status, not $want)"
            done
            printf '%-12s %-8s %-8s | %-30s | %-30s | %s\n' "$sound" "$audio" "$joy" \
                "$(printf '%s\n' "${starts[@]}" | stats)" "$(printf '%s\n' "${f10[@]}" | stats)" \
                "$(printf '%s\n' "${term[@]:-0}" | stats)"
        done
    done
done
echo "(times include the shell's exec and tmux polling every 2 ms)"
