#!/usr/bin/env bash
# The program started from an interactive bash (not exec'd), the way a user runs it, is
# ended by what such a pane meets: the pane is closed (the shell passes its hang-up on,
# then the kernel sends its own), two hang-ups in a row, SIGTERM with a SIGHUP 1 ms
# behind it. Each run first homes the displaced simulated arm. Then: the program has
# ended within 2 s, POSITION.DAT holds the homed counts, the arm-state file has the arm
# at its switches (the two agree), and no temporary file is left beside either. The
# closed pane is tried 20 times: the two hang-ups race with the shutdown's writes.
# Last, at 80 x 24 (tmux's default size) the too-small notice offers F10 and Ctrl-C, and
# each ends the run in order: status 0, POSITION.DAT and the arm state written.
# Usage: velmora_shell_ends.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib/velmora_binary.bash"
bin=$(velmora_binary "$1") || exit 1
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }

source "$(dirname "$0")/lib/shell_session.bash"
shell_session shellends 80 25
wait_for 'smoke$' 10
case=start
fail() { echo "FAIL ($case): $*"; exit 1; }

# 21 bytes: S1..S4 = 1500, the default calibration, no stick. The arm stands a little off
# its switches, so the homing run is short.
start_position() {
    printf '\xdc\x05\xdc\x05\xdc\x05\xdc\x05\x37\x00\x42\x00\x03\x00\x03\x00\x70\x00\x7c\x00\x00' >"$1/POSITION.DAT"
    printf 'velmora-arm-state 1\n40 40 40 10\n' >"$1/arm"
}
counts() { od -An -tx1 -N8 "$1/POSITION.DAT" | tr -d ' \n'; }
seconds_now() { date +%s.%N; }
elapsed_ms() { awk -v a="$1" -v b="$(seconds_now)" 'BEGIN { printf "%d", (b - a) * 1000 }'; }
pane() { tmux -L "$sock" capture-pane -p -t "$1" 2>/dev/null; }

# A window of its own with an interactive bash in DIR; the program is typed at its prompt.
open_shell() { # NAME DIR
    tmux -L "$sock" new-window -d -n "$1" "cd '$2' && PS1='smoke\$ ' exec bash --norc --noprofile -i"
    local i
    for ((i = 0; i < 50; i++)); do
        pane "$session:$1" | grep -q 'smoke\$' && return 0
        sleep 0.1
    done
    fail "no shell prompt"
}

start_program() { # TARGET DIR
    tmux -L "$sock" send-keys -t "$1" \
        "sh -c 'echo \$\$ >pid; exec \"\$0\" \"\$@\"' '$bin' --sound=none --audio=none --joystick=none --arm-state '$2/arm'; echo EXIT=\$?" Enter
    local i
    for ((i = 0; i < 100; i++)); do
        pane "$1" | grep -qF 'F10 Beenden' && break
        sleep 0.1
    done
    pane "$1" | grep -qF 'F10 Beenden' || fail "the program did not start"
}

# Homes the arm and waits until the run is over.
home() { # TARGET
    local i
    tmux -L "$sock" send-keys -t "$1" F9
    for ((i = 0; i < 30; i++)); do
        pane "$1" | grep -qF 'Heim-Position wird' && break
        sleep 0.05
    done
    for ((i = 0; i < 100; i++)); do
        pane "$1" | grep -qF 'Heim-Position wird' || break
        sleep 0.1
    done
    pane "$1" | grep -qF 'Heim-Position wird' && fail "homing did not end"
    sleep 0.2
}

# Whether the process still runs: a process whose shell is gone is reaped by whoever
# inherits it, perhaps much later; a zombie has ended.
running() { # PID
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# Waits up to 2 s for the process to end; prints the time it took.
await_end() { # PID T0
    local i
    for ((i = 0; i < 40; i++)); do
        running "$1" || break
        sleep 0.05
    done
    if running "$1"; then
        kill -KILL "$1" 2>/dev/null || true
        fail "still running 2 s after the end began"
    fi
    local ms
    ms=$(elapsed_ms "$2")
    [ "$ms" -le 2000 ] || fail "took $ms ms"
    echo "$ms"
}

# The files of the end: homed counts, the arm at its switches, no temporary.
check_files() { # DIR
    [ "$(counts "$1")" = e803e803e803e803 ] || fail "POSITION.DAT holds $(counts "$1")"
    awk 'NR == 2 { for (i = 1; i <= 4; i++) if ($i >= 0) exit 1; ok = 1 } END { exit !ok }' "$1/arm" ||
        fail "the arm state does not agree with the counts: $(tail -n 1 "$1/arm")"
    local left
    left=$(cd "$1" && ls -A | grep -vx -e POSITION.DAT -e arm -e pid || true)
    [ -z "$left" ] || fail "left behind: $left"
}

# --- the pane is closed, 20 times ------------------------------------------------------
total=0
for ((n = 1; n <= 20; n++)); do
    case="closed pane, run $n"
    dir="$work/pane$n"
    mkdir -p "$dir"
    start_position "$dir"
    open_shell "p$n" "$dir"
    start_program "$session:p$n" "$dir"
    pid=$(cat "$dir/pid")
    home "$session:p$n"
    t0=$(seconds_now)
    tmux -L "$sock" kill-pane -t "$session:p$n"
    ms=$(await_end "$pid" "$t0")
    check_files "$dir"
    total=$((total + ms))
done
echo "ok: closed pane of an interactive shell, 20 runs, on average $((total / 20)) ms to the end"

# --- signals in a row, the terminal still there ------------------------------------------
for pair in "HUP HUP" "TERM HUP"; do
    set -- $pair
    case="SIG$1 then SIG$2"
    dir="$work/$1-$2"
    mkdir -p "$dir"
    start_position "$dir"
    keys "clear; cd '$dir'" Enter
    start_program "$session" "$dir"
    pid=$(cat "$dir/pid")
    home "$session"
    t0=$(seconds_now)
    kill -s "$1" "$pid"
    [ "$1" = TERM ] && sleep 0.001
    kill -s "$2" "$pid" 2>/dev/null || true # it may be gone already
    ms=$(await_end "$pid" "$t0")
    check_files "$dir"
    want=$((128 + $(kill -l "$1")))
    wait_re '^EXIT=[0-9]' 5
    screen | grep -qx "EXIT=$want" || { screen; fail "exit status is not $want"; }
    flags=$(tmux -L "$sock" display -p -t "$session" '#{alternate_on}#{mouse_any_flag}#{keypad_flag}')
    [ "$flags" = 000 ] || fail "terminal modes left on (alternate, mouse, keypad: $flags)"
    echo "ok: $case ended in $ms ms with $want, the terminal restored"
done

# --- the too-small notice: F10 and Ctrl-C end in order ----------------------------------
tmux -L "$sock" resize-window -t "$session" -x 80 -y 24
for key in F10 C-c; do
    case="$key behind the notice"
    dir="$work/small-$key"
    mkdir -p "$dir"
    keys "clear; cd '$dir'" Enter
    keys "'$bin' --sound=none --audio=none --joystick=none --arm-state '$dir/arm'; echo EXIT=\$?" Enter
    wait_for 'F10 oder Strg+C beendet das Programm.' 10
    keys "$key"
    wait_re '^EXIT=[0-9]' 5
    screen | grep -qx 'EXIT=0' || { screen; fail "exit status is not 0"; }
    [ "$(stat -c %s "$dir/POSITION.DAT" 2>/dev/null)" = 21 ] || fail "POSITION.DAT not written"
    [ -s "$dir/arm" ] || fail "the arm state not written"
    echo "ok: $case"
done

echo "shell-ends smoke test passed"
