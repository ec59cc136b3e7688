#!/usr/bin/env bash
# Every way out of the real binary is an orderly end: SIGTERM, SIGINT, SIGHUP and a closed
# pane whose shell ignores SIGHUP, each with the SDL joystick (--joystick=auto) and
# without it, and with a sound card whose output goes somewhere. Each run first homes the
# displaced simulated arm, so the counts differ from those the run started with. Then:
# the run has ended within 2 s, with the stated exit status, the terminal is restored
# (modes, mouse, keypad, alternate screen), POSITION.DAT holds the counts of that moment,
# and the idle program did not spin on a core before. Last, a burst of 5,000 Down keys
# into the six-item "Teach-In" menu arrives whole.
# Usage: velmora_ways_out.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib/velmora_binary.bash"
bin=$(velmora_binary "$1") || exit 1
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }

source "$(dirname "$0")/lib/shell_session.bash"
shell_session waysout 80 25
wait_for 'smoke$' 10
fail() { echo "FAIL ($case): $*"; exit 1; }

# 21 bytes: S1..S4 = 1500, the default calibration, no stick.
start_position() {
    printf '\xdc\x05\xdc\x05\xdc\x05\xdc\x05\x37\x00\x42\x00\x03\x00\x03\x00\x70\x00\x7c\x00\x00' >"$1/POSITION.DAT"
    printf 'velmora-arm-state 1\n300 300 300 50\n' >"$1/arm"
}
counts() { od -An -tx1 -N8 "$1/POSITION.DAT" | tr -d ' \n'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
seconds_now() { date +%s.%N; }
elapsed_ms() { awk -v a="$1" -v b="$(seconds_now)" 'BEGIN { printf "%d", (b - a) * 1000 }'; }

# Homes the arm in the given pane, waits until the run is over, checks the idle CPU.
home_and_idle() { # TARGET PID
    local target=$1 pid=$2 i
    tmux -L "$sock" send-keys -t "$target" F9
    # The run's window first has to appear (the key takes a moment to arrive), then go.
    for ((i = 0; i < 30; i++)); do
        tmux -L "$sock" capture-pane -p -t "$target" | grep -qF 'Heim-Position wird' && break
        sleep 0.1
    done
    for ((i = 0; i < 100; i++)); do
        tmux -L "$sock" capture-pane -p -t "$target" | grep -qF 'Heim-Position wird' || break
        sleep 0.1
    done
    tmux -L "$sock" capture-pane -p -t "$target" | grep -qF 'Heim-Position wird' && fail "homing did not end"
    sleep 0.3
    local before after
    before=$(cpu_ticks "$pid")
    sleep 1
    after=$(cpu_ticks "$pid")
    # 100 ticks a second: an idle program stays far below a third of a core.
    [ $((after - before)) -lt 30 ] || fail "idle program used $((after - before)) of 100 CPU ticks"
}

run_args() { # DIR JOYSTICK
    local audio=wav:$1/out.wav
    [ "$2" = auto ] && audio=auto
    echo "--sound=sb16 --audio=$audio --joystick=$2 --arm-state $1/arm"
}

# --- signals, sent to the program started from the shell --------------------------------
for sig in TERM INT HUP; do
    for joy in auto none; do
        case="SIG$sig --joystick=$joy"
        dir="$work/$sig-$joy"
        mkdir -p "$dir"
        start_position "$dir"
        keys "clear; cd '$dir'; sh -c 'echo \$\$ >pid; exec \"\$0\" \"\$@\"' '$bin' $(run_args "$dir" "$joy"); echo EXIT=\$?" Enter
        wait_for 'F10 Beenden' 10
        pid=$(cat "$dir/pid")
        home_and_idle "$session" "$pid"
        [ "$(counts "$dir")" = dc05dc05dc05dc05 ] || fail "POSITION.DAT written before the end"
        t0=$(seconds_now)
        kill -s "$sig" "$pid"
        for ((i = 0; i < 40; i++)); do
            screen | grep -q 'EXIT=' && break
            sleep 0.05
        done
        ms=$(elapsed_ms "$t0")
        screen | grep -q 'EXIT=' || fail "still running 2 s after the signal"
        [ "$ms" -le 2000 ] || fail "took $ms ms"
        want=$((128 + $(kill -l "$sig")))
        screen | grep -qx "EXIT=$want" || { screen; fail "exit status is not $want"; }
        [ "$(counts "$dir")" = e803e803e803e803 ] || fail "POSITION.DAT holds $(counts "$dir")"
        screen | grep -qF 'F10 Beenden' && fail "the program's screen is still shown"
        flags=$(tmux -L "$sock" display -p -t "$session" '#{alternate_on}#{mouse_any_flag}#{keypad_flag}')
        [ "$flags" = 000 ] || fail "terminal modes left on (alternate, mouse, keypad: $flags)"
        keys "clear; stty -a | tr ' ;' '\\n\\n' | grep -cx -e icanon -e echo | sed 's/^/MODES=/'" Enter
        wait_for 'MODES=' 5
        screen | grep -qx 'MODES=2' || fail "line discipline not restored"
        echo "ok: $case ended in $ms ms with $want"
    done
done

# --- the pane is closed; its shell ignores SIGHUP, so the program only loses its input ---
for joy in auto none; do
    case="closed pane --joystick=$joy"
    dir="$work/pane-$joy"
    mkdir -p "$dir"
    start_position "$dir"
    tmux -L "$sock" new-window -d -n "pane$joy" \
        "trap '' HUP; cd '$dir'; sh -c 'echo \$\$ >pid; exec \"\$0\" \"\$@\"' '$bin' $(run_args "$dir" "$joy"); echo \$? >status; sleep 5"
    target="$session:pane$joy"
    for ((i = 0; i < 100; i++)); do
        tmux -L "$sock" capture-pane -p -t "$target" 2>/dev/null | grep -qF 'F10 Beenden' && break
        sleep 0.1
    done
    pid=$(cat "$dir/pid")
    home_and_idle "$target" "$pid"
    t0=$(seconds_now)
    tmux -L "$sock" kill-pane -t "$target"
    for ((i = 0; i < 40; i++)); do
        [ -s "$dir/status" ] && break
        sleep 0.05
    done
    ms=$(elapsed_ms "$t0")
    [ -s "$dir/status" ] || { kill -KILL "$pid" 2>/dev/null || true; fail "still running 2 s after the pane closed"; }
    [ "$(cat "$dir/status")" = 1 ] || fail "exit status $(cat "$dir/status"), not 1"
    [ "$(counts "$dir")" = e803e803e803e803 ] || fail "POSITION.DAT holds $(counts "$dir")"
    echo "ok: $case ended in $ms ms with 1"
done

# --- a burst of 5,000 Down keys ----------------------------------------------------------
case="burst"
dir="$work/burst"
mkdir -p "$dir"
start_position "$dir"
keys "clear; cd '$dir'; '$bin' --sound=none --audio=none --joystick=none --arm-state '$dir/arm'; echo EXIT=\$?" Enter
wait_for 'F10 Beenden' 10
keys M-t
wait_for 'Programm neu' 5
# Six items, the first highlighted: 5,000 Down end on the third (5000 mod 6 = 2), three Up
# from there on the sixth, "Beenden". A lost key ends elsewhere and Enter does not quit.
# tmux takes at most a few hundred keys a command; they queue up behind each other at once.
downs=()
for ((i = 0; i < 250; i++)); do downs+=(Down); done
for ((i = 0; i < 20; i++)); do keys "${downs[@]}"; done
keys Up Up Up Enter
wait_for 'EXIT=0' 30
# --- messages on standard error while the screen is shown ---------------------------------
# The arm's state file is read-only: it is read at start, but the save during a long homing
# run fails. Its warning is held while the screen is shown and follows the restore.
case="held diagnostics"
dir="$work/held"
mkdir -p "$dir"
start_position "$dir"
printf 'velmora-arm-state 1\n3000 300 300 50\n' >"$dir/arm"
chmod 0444 "$dir/arm"
keys "clear; cd '$dir'; '$bin' --sound=none --audio=none --joystick=none --arm-state '$dir/arm'; echo EXIT=\$?" Enter
wait_for 'F10 Beenden' 10
keys F9
wait_for 'Heim-Position wird' 5
sleep 4 # the state is saved every 3 s while the arm moves
screen | grep -qF 'Heim-Position wird' || fail "the homing run was over too soon to test this"
screen | grep -qF 'kann nicht geschrieben' && fail "a message was printed over the screen"
wait_gone 'Heim-Position wird' 10
keys F10
wait_for 'EXIT=0' 10
[ "$(screen | grep -c 'kann nicht geschrieben')" = 1 ] || { screen; fail "the held message is not shown once after the run"; }
echo "ok: $case"

echo "ways-out smoke test passed"
