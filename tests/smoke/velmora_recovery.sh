#!/usr/bin/env bash
# A program taught and never saved survives every way out (F10, SIGTERM, SIGINT, SIGQUIT,
# SIGHUP, a closed pane): its ".PRG" bytes go to ungesichert.PRG beside the arm-state file
# (its folder made when missing), and one line after the screen names the file. A program that is in a file leaves none, and neither
# does a headless run without --arm-state.
# Usage: velmora_recovery.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib/velmora_binary.bash"
bin=$(velmora_binary "$1") || exit 1
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }

source "$(dirname "$0")/lib/shell_session.bash"
shell_session recovery 80 25
wait_for 'smoke$' 10
fail() { echo "FAIL ($case): $*"; exit 1; }
joined() { tmux -L "$sock" capture-pane -p -J -t "$session"; } # long lines unwrapped

# One line taught at the reference counts (no POSITION.DAT): the collection (1202, one
# line, limit 10, delta 5) and the line (1203, four times "0").
want=b20401000a000500b304$(printf '0130000000%.0s' 1 2 3 4)
bytes() { od -An -tx1 -v "$1" | tr -d ' \n'; }
copy_ok() { # FILE
    [ -f "$1" ] || fail "no $1"
    [ "$(bytes "$1")" = "$want" ] || fail "$1 holds $(bytes "$1")"
    ls -a "$(dirname "$1")" | grep -q 'velmora-.*\.tmp' && fail "a temporary was left"
    return 0
}

# --- headless: with and without --arm-state, and a program that is in a file ---------------
case="headless"
dir="$work/headless"
mkdir -p "$dir"
cd "$dir"
printf 'key F6\nuntil "Tastatur-Steuerung" 5\nkey F9\nuntil "gespeichert" 2\nkey Esc\nwait 0.1\nkey F10\n' >teach.vscript
XDG_STATE_HOME="$dir/xdg" "$bin" --headless --script teach.vscript --sound=none >/dev/null 2>err.txt ||
    fail "the script failed: $(cat err.txt)"
[ -e "$dir/xdg/velmora/ungesichert.PRG" ] && fail "a headless run without --arm-state left a copy"
rm -f POSITION.DAT
"$bin" --headless --script teach.vscript --sound=none --arm-state "$dir/state/arm" >/dev/null 2>err.txt ||
    fail "the script failed: $(cat err.txt)"
copy_ok "$dir/state/ungesichert.PRG"
grep -qx "velmora: Das ungesicherte Programm steht in $dir/state/ungesichert.PRG." err.txt || fail "line: $(cat err.txt)"
printf '\xb2\x04\x01\x00\x0a\x00\x05\x00\xb3\x04\x01\x31\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >TEST.PRG
printf 'key F1\nuntil "Programm laden" 5\ntype TEST\nkey Enter\nuntil "Programmstart" 2\nkey Alt-B\nwait 0.2\nkey F10\n' >load.vscript
"$bin" --headless --script load.vscript --sound=none --arm-state "$dir/loaded/arm" >/dev/null 2>err.txt ||
    fail "the script failed: $(cat err.txt)"
[ -e "$dir/loaded/ungesichert.PRG" ] && fail "a loaded, unchanged program left a copy"
grep -q ungesichert err.txt && fail "a line about a copy that was not written: $(cat err.txt)"
echo "ok: $case"
cd "$work"

# --- the ways out of an interactive run ----------------------------------------------------
teach() { # TARGET
    tmux -L "$sock" send-keys -t "$1" F6
    local i
    for ((i = 0; i < 50; i++)); do
        tmux -L "$sock" capture-pane -p -t "$1" | grep -qF 'Tastatur-Steuerung' && break
        sleep 0.1
    done
    tmux -L "$sock" send-keys -t "$1" F9
    for ((i = 0; i < 50; i++)); do
        tmux -L "$sock" capture-pane -p -t "$1" | grep -qF 'Aktuelle Position gespeichert.' && break
        sleep 0.1
    done
    tmux -L "$sock" capture-pane -p -t "$1" | grep -qF 'Aktuelle Position gespeichert.' || fail "nothing taught"
}
args() { echo "--sound=none --audio=none --joystick=none --arm-state $1/state/arm"; }

for way in F10 TERM INT QUIT HUP; do
    case="$way"
    dir="$work/way-$way"
    mkdir -p "$dir"
    keys "clear; cd '$dir'; sh -c 'echo \$\$ >pid; exec \"\$0\" \"\$@\"' '$bin' $(args "$dir"); echo EXIT=\$?" Enter
    wait_for 'F10 Beenden' 10
    teach "$session"
    if [ "$way" = F10 ]; then
        keys Escape
        sleep 0.5
        keys F10
    else
        kill -s "$way" "$(cat "$dir/pid")"
    fi
    wait_for 'EXIT=' 5
    copy_ok "$dir/state/ungesichert.PRG"
    [ "$(joined | grep -cxF "velmora: Das ungesicherte Programm steht in $dir/state/ungesichert.PRG.")" = 1 ] ||
        { joined | grep -v "^$"; fail "the line naming the copy is not shown once"; }
    screen | grep -qF 'F10 Beenden' && fail "the program's screen is still shown"
    echo "ok: $case"
done

# The pane is closed; its shell ignores SIGHUP, so the program only loses its terminal.
case="closed pane"
dir="$work/pane"
mkdir -p "$dir"
tmux -L "$sock" new-window -d -n pane \
    "trap '' HUP; cd '$dir'; sh -c 'echo \$\$ >pid; exec \"\$0\" \"\$@\"' '$bin' $(args "$dir") 2>err.txt; echo \$? >status; sleep 5"
for ((i = 0; i < 100; i++)); do
    tmux -L "$sock" capture-pane -p -t "$session:pane" 2>/dev/null | grep -qF 'F10 Beenden' && break
    sleep 0.1
done
teach "$session:pane"
tmux -L "$sock" kill-pane -t "$session:pane"
for ((i = 0; i < 50; i++)); do
    [ -s "$dir/status" ] && break
    sleep 0.1
done
[ -s "$dir/status" ] || { kill -KILL "$(cat "$dir/pid")" 2>/dev/null || true; fail "still running after the pane closed"; }
copy_ok "$dir/state/ungesichert.PRG"
grep -qF "velmora: Das ungesicherte Programm steht in $dir/state/ungesichert.PRG." "$dir/err.txt" ||
    fail "no line on standard error: $(cat "$dir/err.txt")"
echo "ok: $case"

echo "recovery smoke test passed"
