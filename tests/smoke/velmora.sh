#!/usr/bin/env bash
# Smoke test of the real binary in a terminal: start, menu bar and status line, the notice
# of a too small terminal (keys blocked behind it), F7 opens
# "Taster-Status", Esc closes it, F10 quits, the terminal is left clean and
# POSITION.DAT is written.
# Usage: velmora.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/lib/velmora_binary.bash"
bin=$(velmora_binary "$build") || exit 1
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }

# Plain shell in an 80x25 window; the program is started from it so that the screen it
# leaves behind can be checked afterwards.
source "$(dirname "$0")/lib/shell_session.bash"
shell_session smoke 80 25

wait_for 'smoke$' 10
keys "'$bin' --audio=none --sound=none --joystick=none --arm-state '$work/arm-state'; echo EXIT=\$?" Enter

wait_for 'Beenden' 10
wait_for 'Teach-In' 10
screen | head -1 | grep -qF 'Überwachung' || { echo "menu bar missing"; screen; exit 1; }
screen | tail -1 | grep -qF 'F10 Beenden' || { echo "status line missing"; screen; exit 1; }

keys F7
wait_for 'Taster-Status' 10
wait_for 'E1' 5
keys Escape
wait_gone 'E1 │ E2' 5
screen | grep -qF 'E1 │ E2' && { echo "Taster-Status did not close"; screen; exit 1; }

# A terminal below 80 x 25 gets the framework's notice instead of a cut screen, and
# what is typed meanwhile does not reach the program: F7 opens nothing blind.
tmux -L "$sock" resize-window -t smoke -x 60 -y 20
wait_for 'Das Terminal ist zu klein' 10
keys F7
sleep 0.5
tmux -L "$sock" resize-window -t smoke -x 80 -y 25
wait_for 'F10 Beenden' 10
sleep 0.3
screen | grep -qF 'Taster-Status' && { echo "a key reached the program behind the notice"; screen; exit 1; }
keys F10
wait_for 'EXIT=0' 10

# The terminal is back: shell prompt, no framework remains on screen.
after=$(screen)
if grep -qF 'F10 Beenden' <<<"$after"; then
    echo "screen not restored"
    echo "$after"
    exit 1
fi
# Line discipline restored: canonical input and echo are on again.
cat >"$work/modes.sh" <<'M'
n=$(stty -a | tr ' ;' '\n\n' | grep -cx -e icanon -e echo)
echo "MODES=$n"
M
keys "clear; bash modes.sh" Enter
wait_for 'MODES=' 10
screen | grep -qF 'MODES=2' || { echo "terminal modes not restored"; screen; exit 1; }
[ -f "$work/POSITION.DAT" ] || { echo "POSITION.DAT not written"; ls -la "$work"; exit 1; }
size=$(stat -c %s "$work/POSITION.DAT")
[ "$size" -eq 21 ] || { echo "POSITION.DAT has $size bytes"; exit 1; }
echo "smoke test passed"
